#pragma once

#include "Timeline/DayLogs.h"
#include "Timeline/TimelineActivity.h"
#include "Timeline/TimelineTime.h"

#include <variant>

namespace marl {

// One entry of a day's feed: an activity or a log group, interleaved by time.
struct TimelineRow {
    using Content = std::variant<TimelineActivity, LogGroup>;

    QString id;
    Content content;
    bool first = false;
    bool last = false;

    bool operator==(const TimelineRow &) const = default;

    static QList<TimelineRow> build(const QList<TimelineActivity> &activities, const QList<LogGroup> &logs,
                                    const GregorianCalendar &calendar);
};

} // namespace marl
