#include "Timeline/TimelineTime.h"

#include "Runtime/IsoDate.h"

#include <QHash>
#include <QRegularExpression>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace marl::TimelineTime {

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QLocale &locale)
{
    return icu::Locale(locale.name().toUtf8().constData());
}

} // namespace

std::optional<QDateTime> date(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // Rows, sorts and totals read the same few hundred times again and again: readings are kept
    // (per thread, dropped all at once when there are many).
    thread_local QHash<QString, std::optional<QDateTime>> readings;
    if (const auto it = readings.constFind(*text); it != readings.constEnd())
        return *it;
    // Internet date-time: the zone offset carries its colon.
    static const QRegularExpression offsetWithoutColon(QStringLiteral(R"([+-]\d{4}\z)"));
    const std::optional<QDateTime> result =
        offsetWithoutColon.match(*text).hasMatch() ? std::nullopt : iso8601::parse(*text);
    if (readings.size() >= 4096)
        readings.clear();
    readings.insert(*text, result);
    return result;
}

QString dayKey(const QDateTime &date, const GregorianCalendar &calendar)
{
    const QDate local = date.toTimeZone(calendar.timeZone).date();
    return QString::asprintf("%04d-%02d-%02d", local.year(), local.month(), local.day());
}

std::optional<QDateTime> day(const QString &key, const GregorianCalendar &calendar)
{
    static const QRegularExpression wholeNumber(QRegularExpression::anchoredPattern(QStringLiteral(R"(\+?[0-9]+)")));
    QList<int> numbers;
    for (const QString &piece : key.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        if (!wholeNumber.match(piece).hasMatch())
            continue;
        bool ok = false;
        const int n = piece.toInt(&ok);
        if (!ok)
            continue;
        numbers.append(n);
    }
    if (numbers.size() != 3)
        return std::nullopt;
    const QDate d(numbers[0], numbers[1], numbers[2]);
    if (!d.isValid())
        return std::nullopt;
    return d.startOfDay(calendar.timeZone);
}

QString patternForSkeleton(const QLocale &locale, const QString &skeleton)
{
    // Making a pattern generator costs about a millisecond: one per locale, and each answer kept.
    // The caches are per thread, as ICU's generators and formatters are not shared across threads.
    thread_local QHash<QString, QString> patterns;
    thread_local QHash<QString, std::shared_ptr<icu::DateTimePatternGenerator>> generators;
    const QString name = locale.name();
    const QString key = name + QLatin1Char('\n') + skeleton;
    if (const auto it = patterns.constFind(key); it != patterns.constEnd())
        return *it;
    auto generator = generators.value(name);
    if (!generator) {
        UErrorCode status = U_ZERO_ERROR;
        generator.reset(icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
        if (U_FAILURE(status) || !generator)
            return {};
        generators.insert(name, generator);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return {};
    const QString result = fromIcu(pattern);
    patterns.insert(key, result);
    return result;
}

QString formatSkeleton(const QDateTime &date, const QLocale &locale, const QString &skeleton,
                       const std::optional<QTimeZone> &zone)
{
    const QString pattern = patternForSkeleton(locale, skeleton);
    if (pattern.isEmpty())
        return {};
    return formatPattern(date, locale, pattern, zone);
}

QString formatPattern(const QDateTime &date, const QLocale &locale, const QString &pattern,
                      const std::optional<QTimeZone> &zone)
{
    // The process's own zone, as Qt sees it now (TZ may change while running).
    QByteArray zoneId = zone ? zone->id() : QTimeZone::systemTimeZoneId();
    // Qt names fixed offsets "UTC+05:30"; ICU reads them as "GMT+05:30".
    if (zoneId.startsWith("UTC+") || zoneId.startsWith("UTC-"))
        zoneId.replace(0, 3, "GMT");
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formatters;
    const QString key = pattern + QLatin1Char('\n') + locale.name() + QLatin1Char('\n') + QString::fromUtf8(zoneId);
    auto formatter = formatters.value(key);
    if (!formatter) {
        UErrorCode status = U_ZERO_ERROR;
        formatter = std::make_shared<icu::SimpleDateFormat>(toIcu(pattern), icuLocale(locale), status);
        if (U_FAILURE(status))
            return {};
        formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
        formatters.insert(key, formatter);
    }
    icu::UnicodeString out;
    formatter->format(UDate(date.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString clock(const QDateTime &date, const QLocale &locale)
{
    return formatSkeleton(date, locale, QStringLiteral("jmm"));
}

QString shortDate(const QDateTime &date, const QLocale &locale)
{
    return formatSkeleton(date, locale, QStringLiteral("MMMd"));
}

QString dateDetail(const QDateTime &date, const QLocale &locale)
{
    return formatSkeleton(date, locale, QStringLiteral("EEEEMMMd"));
}

QString fullDate(const QDateTime &date)
{
    return formatSkeleton(date, QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("EEEEMMMMdy"));
}

QString relativeDay(const QDateTime &date, const QDateTime &now, const GregorianCalendar &calendar,
                    const QLocale &locale)
{
    const QString key = dayKey(date, calendar);
    if (key == dayKey(now, calendar))
        return QStringLiteral("Today");
    // Calendar days, not 24 hours: a daylight-saving day still counts as one.
    const QDateTime localNow = now.toTimeZone(calendar.timeZone);
    const QDateTime back(localNow.date().addDays(-1), localNow.time(), calendar.timeZone);
    if (back.isValid() && dayKey(back, calendar) == key)
        return QStringLiteral("Yesterday");
    const QDateTime forward(localNow.date().addDays(1), localNow.time(), calendar.timeZone);
    if (forward.isValid() && dayKey(forward, calendar) == key)
        return QStringLiteral("Tomorrow");
    const bool sameYear = date.toTimeZone(calendar.timeZone).date().year() == localNow.date().year();
    return formatSkeleton(date, locale, sameYear ? QStringLiteral("EEEMMMd") : QStringLiteral("EEEMMMdy"));
}

bool usesDayPeriod(const QLocale &locale)
{
    // Quoted literal text is not a field.
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    QString pattern = patternForSkeleton(locale, QStringLiteral("j"));
    return pattern.remove(quoted).contains(QLatin1Char('a'));
}

} // namespace marl::TimelineTime
