#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Lenient readers over parsed JSON: each answers one question about a value and gives nothing
// when the value is of another type, so decoders can skip or default element by element.
namespace marl::json {

// Any JSON number; a Boolean is never a number.
std::optional<double> number(const QJsonValue &value);
// A whole number below 2^53 in magnitude (a fraction, or anything larger, is not an integer).
std::optional<qint64> integer(const QJsonValue &value);
std::optional<QString> string(const QJsonValue &value);
std::optional<bool> boolean(const QJsonValue &value);
std::optional<QJsonObject> object(const QJsonValue &value);
// An array, cut after its first `limit` elements.
std::optional<QJsonArray> array(const QJsonValue &value, qsizetype limit);

} // namespace marl::json
