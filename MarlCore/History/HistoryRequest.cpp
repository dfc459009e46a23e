/*
 * Writes a request for the history script as a compact JSON object, with action and owner always
 * present.
 */
#include "History/HistoryRequest.h"

#include "History/ImportedSession.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace marl {

QString rawValue(HistoryRequest::Action action)
{
    // Indexed by the enum's number, so the names must stay in the order of Action and each new
    // case needs one.
    static const char *const names[] = {"scan", "list", "import", "read", "remove", "locate"};
    return QString::fromLatin1(names[int(action)]);
}

QJsonObject HistoryRequest::toJson() const
{
    QJsonObject o{{QStringLiteral("action"), rawValue(action)}, {QStringLiteral("owner"), owner}};
    // A list that is present but empty is still written, as [].
    if (projects)
        o.insert(QStringLiteral("projects"), QJsonArray::fromStringList(*projects));
    if (provider)
        o.insert(QStringLiteral("provider"), rawValue(*provider));
    if (sessionID)
        o.insert(QStringLiteral("sessionID"), ImportedSession::sessionIDText(*sessionID));
    return o;
}

QByteArray HistoryRequest::encoded() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

} // namespace marl
