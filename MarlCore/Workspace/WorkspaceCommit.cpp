/*
 * Converts a commit request to JSON and back, and compares two requests. encoded() gives the
 * bytes, and the byte form of decode() parses them and hands the object to the other form, so both
 * apply the same field checks.
 */
#include "Workspace/WorkspaceCommit.h"

#include "Workspace/WorkspaceJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace marl {

QJsonObject WorkspaceCommit::toJson() const
{
    return QJsonObject{{QStringLiteral("requestId"), requestId},
                       {QStringLiteral("revision"), revision},
                       {QStringLiteral("branch"), branch},
                       {QStringLiteral("paths"), QJsonArray::fromStringList(paths)},
                       {QStringLiteral("message"), message}};
}

QByteArray WorkspaceCommit::encoded() const
{
    // QJsonObject keeps its keys sorted, so equal field values give equal bytes, whatever the
    // order of insertion in toJson().
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

Result<WorkspaceCommit> WorkspaceCommit::decode(const QJsonValue &json)
{
    workspace::Reader r = workspace::Reader::of(json);
    WorkspaceCommit commit;
    commit.requestId = r.string(QLatin1String("requestId"));
    commit.revision = r.string(QLatin1String("revision"));
    commit.branch = r.string(QLatin1String("branch"));
    commit.paths = r.strings(QLatin1String("paths"));
    commit.message = r.string(QLatin1String("message"));
    // Asked once after all five reads, so no partly filled commit is returned.
    if (!r.ok())
        return failUser(workspace::unreadableReply);
    return commit;
}

Result<WorkspaceCommit> WorkspaceCommit::decode(const QByteArray &bytes)
{
    const auto object = workspace::parseObject(bytes);
    if (!object)
        return failUser(workspace::unreadableReply);
    // The explicit QJsonValue selects the other overload.
    return decode(QJsonValue(*object));
}

bool WorkspaceCommit::operator==(const WorkspaceCommit &other) const
{
    using workspace::sameText;
    // The count is compared before the loop, which keeps other.paths.at(i) in range. The same
    // paths in another order are not equal.
    if (!sameText(requestId, other.requestId) || !sameText(revision, other.revision) || !sameText(branch, other.branch)
        || !sameText(message, other.message) || paths.size() != other.paths.size())
        return false;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (!sameText(paths.at(i), other.paths.at(i)))
            return false;
    }
    return true;
}

} // namespace marl
