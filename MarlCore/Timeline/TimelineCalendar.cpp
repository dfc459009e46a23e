#include "Timeline/TimelineCalendar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace marl::TimelineCalendar {

const QStringList &weekdays()
{
    static const QStringList names{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                   QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                   QStringLiteral("Sun")};
    return names;
}

QDateTime startOfMonth(const QDateTime &date, const GregorianCalendar &calendar)
{
    const QDate local = date.toTimeZone(calendar.timeZone).date();
    const QDateTime start = QDate(local.year(), local.month(), 1).startOfDay(calendar.timeZone);
    return start.isValid() ? start : date;
}

QList<QList<Day>> weeks(const QDateTime &date, const GregorianCalendar &calendar)
{
    const QDateTime start = startOfMonth(date, calendar);
    const QDate startDay = start.toTimeZone(calendar.timeZone).date();
    // Qt counts Monday as 1; a month starting on Monday has no leading cells.
    const int lead = startDay.dayOfWeek() - 1;
    const int month = startDay.month();
    QList<QList<Day>> out;
    for (int r = 0; r < 6; ++r) {
        QList<Day> week;
        bool any = false;
        for (int c = 0; c < 7; ++c) {
            const QDate cellDay = startDay.addDays(7 * r + c - lead);
            QDateTime cell = cellDay.startOfDay(calendar.timeZone);
            if (!cell.isValid())
                cell = start;
            const bool inMonth = cell.toTimeZone(calendar.timeZone).date().month() == month;
            any = any || inMonth;
            week.append({cell, inMonth});
        }
        if (any)
            out.append(week);
    }
    return out;
}

std::optional<QHash<QString, bool>> decodeMarkers(const QByteArray &data, const QStringList &days)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue d = doc.object().value(QLatin1String("data"));
    if (!d.isObject())
        return std::nullopt;
    const QJsonValue list = d.toObject().value(QLatin1String("days"));
    if (!list.isArray())
        return std::nullopt;
    QSet<QString> marked;
    for (const QJsonValue &v : list.toArray()) {
        if (v.isString())
            marked.insert(v.toString());
    }
    QHash<QString, bool> out;
    for (const QString &day : days)
        out.insert(day, marked.contains(day));
    return out;
}

} // namespace marl::TimelineCalendar
