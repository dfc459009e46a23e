#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The stored form of the user's defaults: one JSON object
//   {"format": 1, "values": {"<key>": {"<type>": <value>}, ...}}
// where each value is tagged with its type, so types survive the round trip that plain JSON would
// merge (bytes and text, whole and fractional numbers):
//   {"boolean": true} {"integer": 3} {"number": 2.5} {"string": "x"} {"data": "<base64>"}
//   {"array": [<tagged>, ...]} {"map": {"<key>": <tagged>, ...}}
namespace marl::defaults_format {

inline constexpr int currentFormat = 1;

// A kept value (see UserDefaults::normalized) in tagged form.
QJsonValue encode(const QVariant &value);
// The value of a tagged form; none when it is malformed or of an unknown type.
std::optional<QVariant> decode(const QJsonValue &tagged);

struct Contents {
    QVariantMap values;
    // Entries this version cannot read, kept as they were so that writing does not lose them.
    QJsonObject unreadable;
};

// The whole file; none when it is not a JSON object of this shape.
std::optional<Contents> read(const QByteArray &json);
QByteArray write(const Contents &contents);

} // namespace marl::defaults_format
