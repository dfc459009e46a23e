/*
 * Reads a commit receipt and judges it in two ways: on its own, and against the request it
 * answers. Both need a valid commit id. Matching a request ignores the order of the paths, while
 * equality of two receipts keeps it.
 */
#include "Workspace/WorkspaceCommitReceipt.h"

#include "Workspace/WorkspaceGitLocation.h"
#include "Workspace/WorkspaceJson.h"

#include <QRegularExpression>
#include <QSet>

namespace marl {

namespace {

// Paths are normalised to NFC, so "é" as one code point and as "e" plus a combining accent become
// one entry.
QSet<QString> pathSet(const QStringList &paths)
{
    QSet<QString> out;
    for (const QString &path : paths)
        out.insert(path.normalized(QString::NormalizationForm_C));
    return out;
}

bool sameList(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!workspace::sameText(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

} // namespace

Result<WorkspaceCommitReceipt> WorkspaceCommitReceipt::decode(const QJsonValue &json)
{
    workspace::Reader r = workspace::Reader::of(json);
    WorkspaceCommitReceipt receipt;
    receipt.requestId = r.string(QLatin1String("requestId"));
    receipt.revision = r.string(QLatin1String("revision"));
    receipt.branch = r.string(QLatin1String("branch"));
    receipt.paths = r.strings(QLatin1String("paths"));
    receipt.commit = r.string(QLatin1String("commit"));
    if (!r.ok())
        return failUser(workspace::unreadableReply);
    return receipt;
}

bool WorkspaceCommitReceipt::validCommit() const
{
    return isGitObjectID(commit);
}

bool WorkspaceCommitReceipt::hasReviewedFiles() const
{
    static const QRegularExpression revisionPattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    if (!validCommit() || !revisionPattern.match(revision).hasMatch() || paths.isEmpty())
        return false;
    // Duplicates shrink the set: two spellings of one path give a set of 1 against a list of 2,
    // and the receipt is refused.
    if (pathSet(paths).size() != paths.size())
        return false;
    for (const QString &path : paths) {
        // The limit of 4096 is in UTF-8 bytes, and a NUL anywhere in the path is refused.
        const QByteArray bytes = path.toUtf8();
        if (bytes.isEmpty() || bytes.size() > 4096 || bytes.contains('\0'))
            return false;
    }
    return true;
}

bool WorkspaceCommitReceipt::matches(const WorkspaceCommit &request) const
{
    using workspace::sameText;
    // The counts are compared besides the sets, because a receipt listing "a" twice has the same
    // set as a request for one "a".
    return sameText(requestId, request.requestId) && sameText(revision, request.revision)
           && sameText(branch, request.branch) && paths.size() == request.paths.size()
           && pathSet(paths) == pathSet(request.paths) && validCommit();
}

bool WorkspaceCommitReceipt::operator==(const WorkspaceCommitReceipt &other) const
{
    using workspace::sameText;
    return sameText(requestId, other.requestId) && sameText(revision, other.revision) && sameText(branch, other.branch)
           && sameList(paths, other.paths) && sameText(commit, other.commit);
}

} // namespace marl
