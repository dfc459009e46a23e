/*
 * Turns a count of seconds into short text, cutting off leftover seconds instead of rounding them.
 */
#include "Analytics/DurationPhrases.h"

#include <cmath>

namespace marl {

QString spokenDuration(double seconds)
{
    const qint64 m = qint64(std::trunc(seconds / 60));
    if (m < 1)
        return QStringLiteral("under a minute");
    if (m < 60)
        return QString::number(m) + QStringLiteral(" min");
    // Hours run up to two days, so the plural "days" always fits: 2879 minutes give "47 h 59 min",
    // 2880 give "2 days".
    if (m < 2880) {
        if (m % 60 == 0)
            return QString::number(m / 60) + QStringLiteral(" h");
        return QString::number(m / 60) + QStringLiteral(" h ") + QString::number(m % 60) + QStringLiteral(" min");
    }
    return QString::number(m / 1440) + QStringLiteral(" days");
}

QString compactHours(double seconds)
{
    const double h = seconds / 3600;
    if (h < 1)
        return QString::number(qint64(std::trunc(seconds / 60))) + QLatin1Char('m');
    // 5400 seconds are 1.5 hours and give "1.5h".
    if (h < 10)
        return QString::asprintf("%.1fh", h); // C locale: always a point
    return QString::number(qint64(std::trunc(h))) + QLatin1Char('h');
}

} // namespace marl
