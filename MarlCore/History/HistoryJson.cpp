/*
 * Typed readers with which the history records decode their JSON. The member readers write their
 * out parameter only on success and return false otherwise, so callers can chain them with || and
 * stop at the first failure. provider and sessionID first read a text and then parse it.
 */
#include "History/HistoryJson.h"

#include "History/ImportedSession.h"
#include "Runtime/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace marl::historyjson {

std::optional<QJsonObject> object(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A missing key reads as undefined and fails the type test, as null does; an empty text passes.
bool text(const QJsonObject &o, const QString &key, QString &out)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool boolean(const QJsonObject &o, const QString &key, bool &out)
{
    const QJsonValue v = o.value(key);
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

bool integer(const QJsonObject &o, const QString &key, qint64 &out)
{
    const auto n = json::integer(o.value(key));
    if (!n)
        return false;
    out = *n;
    return true;
}

// Absent and null both succeed and clear out, so an earlier value cannot survive. A member of
// another type is a failure and is not treated as absent.
bool optionalInteger(const QJsonObject &o, const QString &key, std::optional<qint64> &out)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    qint64 n = 0;
    if (!integer(o, key, n))
        return false;
    out = n;
    return true;
}

bool number(const QJsonObject &o, const QString &key, double &out)
{
    const auto n = json::number(o.value(key));
    if (!n)
        return false;
    out = *n;
    return true;
}

bool array(const QJsonObject &o, const QString &key, QJsonArray &out)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return false;
    out = v.toArray();
    return true;
}

bool provider(const QJsonObject &o, const QString &key, AssistantProvider &out)
{
    QString raw;
    if (!text(o, key, raw))
        return false;
    const auto p = fromRaw<AssistantProvider>(raw);
    if (!p)
        return false;
    out = *p;
    return true;
}

// Having the right type is not enough: the text must also pass the strict form check of
// parseSessionID.
bool sessionID(const QJsonObject &o, const QString &key, QUuid &out)
{
    QString raw;
    if (!text(o, key, raw))
        return false;
    const auto id = ImportedSession::parseSessionID(raw);
    if (!id)
        return false;
    out = *id;
    return true;
}

} // namespace marl::historyjson
