#include "Timeline/TimelineRow.h"

#include "Timeline/TimelineActivityState.h"

#include <algorithm>

namespace marl {

QList<TimelineRow> TimelineRow::build(const QList<TimelineActivity> &activities, const QList<LogGroup> &logs,
                                      const GregorianCalendar &)
{
    QList<TimelineRow> rows;
    for (const auto &a : TimelineActivityState::sorted(activities)) {
        if (!logs.isEmpty() && DayLogs::hides(a, logs))
            continue;
        rows.append({QStringLiteral("activity:") + a.id, a, false, false});
    }
    for (const auto &g : logs)
        rows.append({QStringLiteral("log:") + g.id, g, false, false});

    // A row without a readable time sinks to the end of the feed.
    const auto instant = [](const TimelineRow &row) {
        if (const auto *a = std::get_if<TimelineActivity>(&row.content))
            return TimelineTime::date(a->firstHeardAt);
        return TimelineTime::date(std::get<LogGroup>(row.content).at);
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const TimelineRow &a, const TimelineRow &b) {
        const auto ta = instant(a);
        const auto tb = instant(b);
        if (!ta || !tb)
            return ta && !tb;
        return *ta < *tb;
    });
    if (!rows.isEmpty()) {
        rows.first().first = true;
        rows.last().last = true;
    }
    return rows;
}

} // namespace marl
