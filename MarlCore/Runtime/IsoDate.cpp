#include "Runtime/IsoDate.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace marl::iso8601 {

std::optional<QDateTime> parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(\A(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:(Z)|([+-])(\d{2}):?(\d{2}))\z)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int millis = 0;
    if (m.hasCaptured(7))
        millis = m.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (!m.hasCaptured(8)) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    QDateTime result(date, time, Qt::UTC);
    result = result.addSecs(-offsetSeconds);
    return result;
}

QString format(const QDateTime &dateTime)
{
    return dateTime.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

QString formatFractional(const QDateTime &dateTime)
{
    return dateTime.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
}

} // namespace marl::iso8601

namespace marl::epoch {

namespace {

std::optional<QDateTime> fromSeconds(double seconds, double offset)
{
    const double millis = std::round((seconds + offset) * 1000.0);
    // Beyond about ±285,000 years QDateTime cannot represent the instant.
    if (!std::isfinite(millis) || std::fabs(millis) > 8.0e15)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(millis), Qt::UTC);
}

} // namespace

double secondsSince2001(const QDateTime &dateTime)
{
    return double(dateTime.toMSecsSinceEpoch()) / 1000.0 - double(referenceDate2001);
}

std::optional<QDateTime> fromSecondsSince2001(double seconds)
{
    return fromSeconds(seconds, double(referenceDate2001));
}

double secondsSince1970(const QDateTime &dateTime)
{
    return double(dateTime.toMSecsSinceEpoch()) / 1000.0;
}

std::optional<QDateTime> fromSecondsSince1970(double seconds)
{
    return fromSeconds(seconds, 0);
}

qint64 millisSince1970(const QDateTime &dateTime)
{
    return dateTime.toMSecsSinceEpoch();
}

QDateTime fromMillisSince1970(qint64 millis)
{
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
}

} // namespace marl::epoch
