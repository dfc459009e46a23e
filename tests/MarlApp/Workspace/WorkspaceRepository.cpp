/*
 * Turns workspace requests into git commands run against a worktree on disk and packs their output
 * as JSON. Nothing is cached between requests except the commit receipts, so a reply follows
 * whatever a test has just done to the files. Status hands out a revision hash and a commit must
 * send the same hash back; a change to HEAD or to a tracked file in between makes the commit a
 * 409. A successful commit leaves a receipt, which later status replies report and a repeated
 * request may be given again. The git processes run synchronously, so a handler blocks until they
 * finish or time out.
 */
#include "WorkspaceRepository.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace marl::test {

// The handlers capture a bare `this`, so the object must stay alive and in place for as long as
// the service can receive these requests. None of them looks at the device, provider or session in
// the path: whatever session is asked for, the answer comes from the one worktree.
WorkspaceRepository::WorkspaceRepository(FakeService &service, WorkspaceGitLocation location)
    : m_location(std::move(location))
{
    const QString base = QStringLiteral("/v1/mac/sessions/{device}/{provider}/{session}/workspace");
    service.route("GET", base, [this](const RecordedRequest &) { return status(); });
    service.route("GET", base + QStringLiteral("/diff"), [this](const RecordedRequest &r) { return diff(r); });
    service.route("POST", base + QStringLiteral("/commit"), [this](const RecordedRequest &r) { return commit(r); });
}

// Blocks for up to 30 seconds. A non-zero exit is recorded as a non-fatal failure, so the caller
// still gets whatever was printed and carries on.
QByteArray WorkspaceRepository::git(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // The fixed identity lets commits work on a machine where git has no user configured.
    // GIT_CONFIG_NOSYSTEM shuts out the system-wide configuration; the user's own global one still
    // applies.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Ada"));
    env.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("ada@example.com"));
    env.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Ada"));
    env.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("ada@example.com"));
    env.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    // With quotepath off, non-ASCII paths come out as plain UTF-8 instead of quoted octal escapes.
    // status() needs this to match numstat paths with those from the -z listing, which are not
    // quoted. The -c option has to stand before the subcommand.
    process.start(QStringLiteral("git"), QStringList{QStringLiteral("-c"), QStringLiteral("core.quotepath=off")} + arguments);
    process.waitForFinished(30000);
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

QByteArray WorkspaceRepository::git(const QStringList &arguments) const
{
    return git(m_location.folder, arguments);
}

// Needs at least one file: with an empty list the commit has nothing to record, git exits non-zero
// and the expectation in git() fails. The first commit also gives HEAD something to point at,
// which the other methods rely on.
void WorkspaceRepository::create(const QString &folder, const QList<QPair<QString, QByteArray>> &files)
{
    QDir().mkpath(folder);
    // Naming the branch keeps it independent of the user's init.defaultBranch.
    git(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    for (const auto &[path, bytes] : files) {
        // For "src/a.ts" this makes "src"; for a top-level file the path is ".", which already
        // exists.
        QDir(folder).mkpath(QFileInfo(path).path());
        // The file is closed at the end of its loop pass, so its bytes are on disk before git add
        // reads them.
        QFile file(folder + QLatin1Char('/') + path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    git(folder, {QStringLiteral("add"), QStringLiteral("-A")});
    git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("Start")});
}

// The diff against HEAD covers staged and unstaged edits alike, so staging an edit to a tracked
// file leaves the revision as it was. Untracked files do not appear in that diff and enter by name
// through ls-files.
QString WorkspaceRepository::revision() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}));
    hash.addData(git({QStringLiteral("diff"), QStringLiteral("--binary"), QStringLiteral("HEAD")}));
    hash.addData(git({QStringLiteral("ls-files"), QStringLiteral("--others"), QStringLiteral("--exclude-standard")}));
    return QString::fromLatin1(hash.result().toHex());
}

FakeResponse WorkspaceRepository::status() const
{
    const QString head = QString::fromUtf8(git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")})).trimmed();
    // Run apart from git() because symbolic-ref exits non-zero on a detached HEAD, which git()
    // would report as a test failure. Here the empty output simply means there is no branch.
    QProcess symbolic;
    symbolic.setWorkingDirectory(m_location.folder);
    symbolic.start(QStringLiteral("git"), {QStringLiteral("symbolic-ref"), QStringLiteral("--short"), QStringLiteral("-q"), QStringLiteral("HEAD")});
    symbolic.waitForFinished(30000);
    const QString branch = QString::fromUtf8(symbolic.readAllStandardOutput()).trimmed();

    // "XY path" entries, NUL-separated.
    QJsonArray files;
    int staged = 0, unstaged = 0, untracked = 0;
    QHash<QString, QPair<QJsonValue, QJsonValue>> counts;
    QSet<QString> binary;
    // A row is additions, deletions and path between tabs: "3\t1\tsrc/a.ts" stores 3 and 1. A
    // binary file has "-" for both numbers. The empty piece after the last newline does not split
    // into three and is skipped.
    for (const QByteArray &line : git({QStringLiteral("diff"), QStringLiteral("--numstat"), QStringLiteral("HEAD")}).split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 3)
            continue;
        const QString path = QString::fromUtf8(parts[2]);
        if (parts[0] == "-")
            binary.insert(path);
        else
            counts.insert(path, {parts[0].toInt(), parts[1].toInt()});
    }
    for (const QByteArray &entry : git({QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z")}).split('\0')) {
        // The shortest entry is two state letters, a space and a one-letter path; this drops the
        // empty piece after the last NUL.
        if (entry.size() < 4)
            continue;
        // The first letter compares the index with HEAD, the second the worktree with the index. "
        // M" counts as unstaged, "M " as staged and "MM" as both.
        const char x = entry[0], y = entry[1];
        const QString path = QString::fromUtf8(entry.mid(3));
        QString state = QStringLiteral("modified");
        if (x == '?') {
            ++untracked;
            state = QStringLiteral("untracked");
        } else {
            if (x != ' ')
                ++staged;
            if (y != ' ')
                ++unstaged;
            if (x == 'A')
                state = QStringLiteral("added");
            // Tested after "added" so that deletion wins: "AD", a file staged as new and then
            // removed, is reported as deleted.
            if (x == 'D' || y == 'D')
                state = QStringLiteral("deleted");
        }
        QJsonObject file{{"path", path}, {"status", state}, {"binary", binary.contains(path)}};
        // Untracked and binary files have no line counts, so both keys are left out for them.
        if (counts.contains(path)) {
            file.insert("additions", counts[path].first);
            file.insert("deletions", counts[path].second);
        }
        files.append(file);
    }
    QJsonObject status{{"folder", m_location.folder},
                       {"project", m_location.project},
                       {"commitBranch", branch.isEmpty() ? QStringLiteral("main") : branch},
                       {"head", head},
                       {"baseCommit", head},
                       {"revision", revision()},
                       {"files", files},
                       {"truncated", false},
                       {"canCommit", !branch.isEmpty() && !files.isEmpty()},
                       {"working", QJsonObject{{"staged", staged}, {"unstaged", unstaged}, {"untracked", untracked}, {"conflicts", 0}}}};
    // On a detached HEAD the "branch" key is absent and canCommit is false, while commitBranch
    // falls back to "main".
    if (!branch.isEmpty())
        status.insert("branch", branch);
    if (!m_lastCommit.isEmpty())
        status.insert("lastCommit", m_lastCommit);
    return FakeResponse::json(status);
}

// The revision is echoed from the request, not computed again, so an outdated one is not refused
// here. An untracked path is unknown to git diff and gives an empty text.
FakeResponse WorkspaceRepository::diff(const RecordedRequest &request) const
{
    const QString path = request.queryValue(QStringLiteral("path"));
    const QByteArray numstat = git({QStringLiteral("diff"), QStringLiteral("--numstat"), QStringLiteral("HEAD"), QStringLiteral("--"), path});
    const bool isBinary = numstat.startsWith("-\t-\t");
    const QByteArray text = isBinary ? QByteArray() : git({QStringLiteral("diff"), QStringLiteral("HEAD"), QStringLiteral("--"), path});
    return FakeResponse::json(QJsonObject{{"revision", request.queryValue(QStringLiteral("revision"))},
                                          {"path", path},
                                          {"diff", QString::fromUtf8(text)},
                                          {"truncated", false},
                                          {"binary", isBinary}});
}

FakeResponse WorkspaceRepository::commit(const RecordedRequest &request) const
{
    const QJsonObject body = request.json().object();
    const QString requestId = body.value("requestId").toString();
    // Must come before the revision check: the first commit has moved HEAD, so a retry carrying
    // the old revision would otherwise get the 409.
    if (answersRepeats && m_receipts.contains(requestId)) {
        FakeResponse again = FakeResponse::json(m_receipts.value(requestId));
        again.delay = commitDelay;
        return again;
    }
    if (body.value("revision").toString() != revision())
        return FakeResponse::error(409, QStringLiteral("workspace_review_stale"), QStringLiteral("The changes moved on."));
    QStringList paths;
    for (const QJsonValue &p : body.value("paths").toArray())
        paths.append(p.toString());
    git(QStringList{QStringLiteral("add"), QStringLiteral("--")} + paths);
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), body.value("message").toString()});
    const QString commit = QString::fromUtf8(git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")})).trimmed();
    const QJsonObject receipt{{"requestId", body.value("requestId")},
                              {"revision", body.value("revision")},
                              {"branch", body.value("branch")},
                              {"paths", body.value("paths")},
                              {"commit", commit}};
    // Kept whether or not answersRepeats is set, so a test can switch it on after the first
    // commit.
    m_receipts.insert(requestId, receipt);
    m_lastCommit = receipt;
    FakeResponse response = FakeResponse::json(receipt);
    response.delay = commitDelay;
    return response;
}

} // namespace marl::test
