#include "History/ImportedSession.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace marl {

QString ImportedSession::id() const
{
    return rawValue(provider) + u'/' + sessionID.toString(QUuid::WithoutBraces).toLower();
}

std::optional<ImportedSession> ImportedSession::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto provider = fromRaw<AssistantProvider>(o.value(QLatin1String("provider")).toString());
    const QUuid id = QUuid::fromString(o.value(QLatin1String("sessionID")).toString());
    const QJsonValue project = o.value(QLatin1String("project"));
    const QJsonValue title = o.value(QLatin1String("title"));
    const QJsonValue modified = o.value(QLatin1String("modified"));
    if (!provider || id.isNull() || !project.isString() || !title.isString() || !modified.isDouble())
        return std::nullopt;
    return ImportedSession{*provider, id, project.toString(), title.toString(), modified.toDouble()};
}

std::optional<HistoryCatalog> HistoryCatalog::decode(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue entries = o.value(QLatin1String("entries"));
    if (!entries.isArray())
        return std::nullopt;
    HistoryCatalog catalog;
    for (const QJsonValue &e : entries.toArray()) {
        if (auto s = ImportedSession::fromJson(e))
            catalog.entries.append(*s);
    }
    const auto count = [&](const char *key) -> std::optional<qint64> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isDouble() || v.toDouble() != double(qint64(v.toDouble())))
            return std::nullopt;
        return qint64(v.toDouble());
    };
    catalog.imported = count("imported");
    catalog.skipped = count("skipped");
    return catalog;
}

QString rawValue(HistoryRequest::Action action)
{
    static const char *const names[] = {"scan", "list", "import", "read", "remove", "locate"};
    return QString::fromLatin1(names[int(action)]);
}

QJsonObject HistoryRequest::toJson() const
{
    QJsonObject o{{QStringLiteral("action"), rawValue(action)}, {QStringLiteral("owner"), owner}};
    if (projects)
        o.insert(QStringLiteral("projects"), QJsonArray::fromStringList(*projects));
    if (provider)
        o.insert(QStringLiteral("provider"), rawValue(*provider));
    if (sessionID)
        o.insert(QStringLiteral("sessionID"), sessionID->toString(QUuid::WithoutBraces).toUpper());
    return o;
}

} // namespace marl
