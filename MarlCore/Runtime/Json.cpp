#include "Runtime/Json.h"

#include <cmath>

namespace marl::json {

std::optional<double> number(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<qint64> integer(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    constexpr double limit = 9007199254740992.0; // 2^53
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= limit)
        return std::nullopt;
    return qint64(d);
}

std::optional<QString> string(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolean(const QJsonValue &value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<QJsonObject> object(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QJsonArray> array(const QJsonValue &value, qsizetype limit)
{
    if (!value.isArray())
        return std::nullopt;
    QJsonArray all = value.toArray();
    if (all.size() <= limit)
        return all;
    QJsonArray cut;
    for (qsizetype i = 0; i < limit; ++i)
        cut.append(all.at(i));
    return cut;
}

} // namespace marl::json
