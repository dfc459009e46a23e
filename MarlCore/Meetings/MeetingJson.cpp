#include "Meetings/MeetingJson.h"

#include "Runtime/Json.h"

namespace marl::meetingjson {

namespace {

bool absent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

} // namespace

std::optional<QString> requiredString(const QJsonObject &o, QStringView key)
{
    return json::string(o.value(key));
}

std::optional<double> requiredNumber(const QJsonObject &o, QStringView key)
{
    return json::number(o.value(key));
}

std::optional<qint64> requiredInteger(const QJsonObject &o, QStringView key)
{
    return json::integer(o.value(key));
}

std::optional<bool> requiredBoolean(const QJsonObject &o, QStringView key)
{
    return json::boolean(o.value(key));
}

std::optional<QStringList> requiredStrings(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &element : v.toArray()) {
        if (!element.isString())
            return std::nullopt;
        out.append(element.toString());
    }
    return out;
}

std::optional<QString> optionalString(const QJsonObject &o, QStringView key, bool &ok)
{
    // One look-up: a meeting's lines decode these by the hundred thousand.
    const QJsonValue value = o.value(key);
    if (absent(value))
        return std::nullopt;
    auto v = json::string(value);
    if (!v)
        ok = false;
    return v;
}

std::optional<qint64> optionalInteger(const QJsonObject &o, QStringView key, bool &ok)
{
    // One look-up: a meeting's lines decode these by the hundred thousand.
    const QJsonValue value = o.value(key);
    if (absent(value))
        return std::nullopt;
    auto v = json::integer(value);
    if (!v)
        ok = false;
    return v;
}

std::optional<bool> optionalBoolean(const QJsonObject &o, QStringView key, bool &ok)
{
    // One look-up: a meeting's lines decode these by the hundred thousand.
    const QJsonValue value = o.value(key);
    if (absent(value))
        return std::nullopt;
    auto v = json::boolean(value);
    if (!v)
        ok = false;
    return v;
}

QJsonArray strings(const QStringList &list)
{
    QJsonArray out;
    for (const QString &s : list)
        out.append(s);
    return out;
}

} // namespace marl::meetingjson
