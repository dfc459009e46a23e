#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace marl {

// The calendar a timeline day is counted in: always Gregorian, in one time zone.
struct GregorianCalendar {
    QTimeZone timeZone = QTimeZone::systemTimeZone();

    static GregorianCalendar current() { return {}; }
    static GregorianCalendar utc() { return {QTimeZone::utc()}; }
    bool operator==(const GregorianCalendar &) const = default;
};

// Reading the service's times, naming days by their keys, and the date texts of the timeline and
// the chat views. Display patterns come from the locale's data for a skeleton (ICU).
namespace TimelineTime {

std::optional<QDateTime> date(const std::optional<QString> &text);
QString dayKey(const QDateTime &date, const GregorianCalendar &calendar);
std::optional<QDateTime> day(const QString &key, const GregorianCalendar &calendar);

QString clock(const QDateTime &date, const QLocale &locale);
QString shortDate(const QDateTime &date, const QLocale &locale);
QString dateDetail(const QDateTime &date, const QLocale &locale);
QString fullDate(const QDateTime &date);
QString relativeDay(const QDateTime &date, const QDateTime &now, const GregorianCalendar &calendar,
                    const QLocale &locale);
bool usesDayPeriod(const QLocale &locale);

// The locale's pattern for a skeleton, formatted in the system time zone (or the one given);
// shared by the texts.
QString formatSkeleton(const QDateTime &date, const QLocale &locale, const QString &skeleton,
                       const std::optional<QTimeZone> &zone = std::nullopt);
// A fixed pattern in the locale's language, in the system time zone (or the one given).
QString formatPattern(const QDateTime &date, const QLocale &locale, const QString &pattern,
                      const std::optional<QTimeZone> &zone = std::nullopt);
// The locale's pattern for a skeleton; empty when the locale data gives none.
QString patternForSkeleton(const QLocale &locale, const QString &skeleton);

} // namespace TimelineTime

} // namespace marl
