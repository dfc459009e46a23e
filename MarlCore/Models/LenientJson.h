#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

#include <optional>

// Member readers shared by the service's decoders: a member of another type counts as absent.
namespace marl::lenient {

inline std::optional<QString> string(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

inline std::optional<QString> string(const QJsonObject &object, QLatin1StringView key)
{
    return string(object.value(key));
}

// JSON true or false; the numbers 1 and 0 read as true and false too, since the service has sent
// both forms.
inline std::optional<bool> flag(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d == 1.0)
            return true;
        if (d == 0.0)
            return false;
    }
    return std::nullopt;
}

inline bool flag(const QJsonObject &object, QLatin1StringView key, bool fallback)
{
    return flag(object.value(key)).value_or(fallback);
}

} // namespace marl::lenient
