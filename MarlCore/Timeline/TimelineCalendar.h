#pragma once

#include "Timeline/TimelineTime.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

namespace marl {

// The date picker's month grid (weeks start on Monday) and the days the service marks.
namespace TimelineCalendar {

struct Day {
    QDateTime date;
    bool inMonth = false;
    bool operator==(const Day &) const = default;
};

const QStringList &weekdays();
QDateTime startOfMonth(const QDateTime &date, const GregorianCalendar &calendar);
QList<QList<Day>> weeks(const QDateTime &date, const GregorianCalendar &calendar);
std::optional<QHash<QString, bool>> decodeMarkers(const QByteArray &data, const QStringList &days);

} // namespace TimelineCalendar

} // namespace marl
