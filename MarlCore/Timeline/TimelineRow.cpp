#include "Timeline/TimelineRow.h"

#include "Timeline/TimelineActivityState.h"

#include <algorithm>
#include <numeric>

namespace marl {

QList<TimelineRow> TimelineRow::build(const QList<TimelineActivity> &activities, const QList<LogGroup> &logs,
                                      const GregorianCalendar &)
{
    // Every time is read once: a day has hundreds of rows and each reading parses text.
    const auto instant = [](const QString &text) -> std::optional<qint64> {
        const auto date = text.isEmpty() ? std::nullopt : TimelineTime::date(text);
        return date ? std::optional<qint64>(date->toMSecsSinceEpoch()) : std::nullopt;
    };
    QList<std::optional<qint64>> logTimes;
    logTimes.reserve(logs.size());
    for (const auto &g : logs)
        logTimes.append(instant(g.at));

    QList<TimelineRow> placed;
    QList<std::optional<qint64>> times;
    placed.reserve(activities.size() + logs.size());
    times.reserve(activities.size() + logs.size());
    for (const auto &a : TimelineActivityState::sorted(activities)) {
        if (!logs.isEmpty() && DayLogs::hides(a, logs, logTimes))
            continue;
        times.append(instant(a.firstHeardAt));
        placed.append({QStringLiteral("activity:") + a.id, a, false, false});
    }
    for (qsizetype i = 0; i < logs.size(); ++i) {
        times.append(logTimes.at(i));
        placed.append({QStringLiteral("log:") + logs.at(i).id, logs.at(i), false, false});
    }

    // A row without a readable time sinks to the end of the feed. Positions are sorted, not rows.
    QList<qsizetype> order(placed.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&times](qsizetype a, qsizetype b) {
        const auto &ta = times.at(a);
        const auto &tb = times.at(b);
        if (!ta || !tb)
            return ta && !tb;
        return *ta < *tb;
    });
    QList<TimelineRow> rows;
    rows.reserve(placed.size());
    for (qsizetype i : order)
        rows.append(std::move(placed[i]));
    if (!rows.isEmpty()) {
        rows.first().first = true;
        rows.last().last = true;
    }
    return rows;
}

} // namespace marl
