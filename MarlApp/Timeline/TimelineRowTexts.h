#pragma once

#include "Timeline/DayLogs.h"
#include "Timeline/TimelineActivity.h"
#include "Timeline/TimelineTime.h"

#include <QVariantMap>

namespace marl {

// What a feed row shows, as the row views read it: an activity's lines, note, facts and quotes;
// a log group's clock, title, names or nutrition figures. Outside text stays plain text.
namespace TimelineRowTexts {

QVariantMap activity(const TimelineActivity &activity, const QStringList &todoIds, const QDateTime &now,
                     const GregorianCalendar &calendar, const QLocale &locale);
// True while the activity's time range still depends on the current time (it may read "…–now").
bool movesWithTime(const TimelineActivity &activity, const QDateTime &now);

QVariantMap log(const LogGroup &group, const std::optional<QString> &total, const QLocale &locale);

// The activity's people: participants cleaned, blank ones dropped.
QStringList people(const QStringList &participants);

} // namespace TimelineRowTexts

} // namespace marl
