#include "Timeline/TimelineTime.h"

#include "Runtime/IsoDate.h"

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
    // Internet date-time: the zone offset carries its colon.
    static const QRegularExpression offsetWithoutColon(QStringLiteral(R"([+-]\d{4}\z)"));
    if (offsetWithoutColon.match(*text).hasMatch())
        return std::nullopt;
    return iso8601::parse(*text);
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
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !generator)
        return {};
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return {};
    return fromIcu(pattern);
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
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(toIcu(pattern), icuLocale(locale), status);
    if (U_FAILURE(status))
        return {};
    // The process's own zone, as Qt sees it now (TZ may change while running).
    QByteArray zoneId = zone ? zone->id() : QTimeZone::systemTimeZoneId();
    // Qt names fixed offsets "UTC+05:30"; ICU reads them as "GMT+05:30".
    if (zoneId.startsWith("UTC+") || zoneId.startsWith("UTC-"))
        zoneId.replace(0, 3, "GMT");
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString out;
    formatter.format(UDate(date.toMSecsSinceEpoch()), out);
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
