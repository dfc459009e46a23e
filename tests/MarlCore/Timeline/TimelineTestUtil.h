#pragma once

#include "Timeline/TimelineActivity.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <ctime>

namespace marl::test {

inline QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

// Display tests pin the process zone; ICU's narrow no-break space before AM/PM is shown as a space.
inline void useZone(const char *zone)
{
    qputenv("TZ", zone);
    tzset();
}

inline QString spaced(QString text)
{
    return text.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' '));
}

inline TimelineActivity activity(const QString &id, const QString &first, const QString &last,
                                 std::optional<QString> ended = std::nullopt)
{
    TimelineActivity a;
    a.id = id;
    a.firstHeardAt = first;
    a.lastHeardAt = last;
    a.endedAt = std::move(ended);
    a.headline = QStringLiteral("Talk ") + id;
    return a;
}

inline QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(TIMELINE_FIXTURES "/") + QString::fromLatin1(name));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace marl::test
