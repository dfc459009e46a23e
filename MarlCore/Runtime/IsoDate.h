#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Strict ISO-8601 date-times: "YYYY-MM-DDTHH:MM:SS", optional fraction, then "Z" or an offset.
// Qt's own parser accepts far more (a date alone, no zone, a space for "T"), which our files and
// the service never write.
namespace marl::iso8601 {

std::optional<QDateTime> parse(const QString &text);
QString format(const QDateTime &dateTime);           // "2026-12-27T15:04:05Z"
QString formatFractional(const QDateTime &dateTime); // "2026-12-27T15:04:05.123Z"

} // namespace marl::iso8601

namespace marl::epoch {

inline constexpr qint64 referenceDate2001 = 978307200; // 2001-01-01T00:00:00Z in seconds since 1970

double secondsSince2001(const QDateTime &dateTime);
std::optional<QDateTime> fromSecondsSince2001(double seconds);
double secondsSince1970(const QDateTime &dateTime);
std::optional<QDateTime> fromSecondsSince1970(double seconds);
qint64 millisSince1970(const QDateTime &dateTime);
QDateTime fromMillisSince1970(qint64 millis);

} // namespace marl::epoch
