#include "Timeline/TimelineActivityState.h"

#include "Timeline/TimelineTime.h"

#include <algorithm>

namespace marl {

void TimelineActivityState::receive(const TimelineDay &day, qint64 startedAt)
{
    m_base = day.activities;
    m_archivedBase = day.archived;
    m_review = day.review;
    m_loaded = true;
    for (auto it = m_overrides.begin(); it != m_overrides.end();) {
        if (it->confirmedAt && *it->confirmedAt <= startedAt)
            it = m_overrides.erase(it);
        else
            ++it;
    }
    publish();
}

void TimelineActivityState::fail()
{
    if (!m_loaded)
        m_failed = true;
}

std::optional<TimelineActivityState::Mutation> TimelineActivityState::begin(const TimelineActivity &activity,
                                                                            bool archived)
{
    std::optional<Override> previous;
    if (auto it = m_overrides.constFind(activity.id); it != m_overrides.constEnd()) {
        if (!it->confirmedAt)
            return std::nullopt;
        previous = *it;
    }
    ++m_revision;
    m_overrides.insert(activity.id, Override{activity, archived, m_revision, std::nullopt});
    publish();
    return Mutation{activity.id, m_revision, previous};
}

void TimelineActivityState::finish(const Mutation &mutation, bool success)
{
    auto it = m_overrides.find(mutation.id);
    if (it == m_overrides.end() || it->token != mutation.token)
        return;
    if (success) {
        ++m_revision;
        it->confirmedAt = m_revision;
    } else if (mutation.previous) {
        *it = *mutation.previous;
    } else {
        m_overrides.erase(it);
    }
    publish();
}

QList<TimelineActivity> TimelineActivityState::sorted(QList<TimelineActivity> list)
{
    // Each time is read once, not at every comparison.
    QList<std::pair<std::optional<qint64>, qsizetype>> keys;
    keys.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto date = TimelineTime::date(list.at(i).firstHeardAt);
        keys.append({date ? std::optional<qint64>(date->toMSecsSinceEpoch()) : std::nullopt, i});
    }
    std::stable_sort(keys.begin(), keys.end(), [&list](const auto &a, const auto &b) {
        // An unreadable time counts as the distant past.
        if (bool(a.first) != bool(b.first))
            return !a.first;
        if (a.first && *a.first != *b.first)
            return *a.first < *b.first;
        return list.at(a.second).id < list.at(b.second).id;
    });
    QList<TimelineActivity> out;
    out.reserve(list.size());
    for (const auto &k : keys)
        out.append(std::move(list[k.second]));
    return out;
}

void TimelineActivityState::publish()
{
    // Insertion order is kept beside the maps so the first occurrence of an id wins.
    QList<QString> visibleOrder;
    QHash<QString, TimelineActivity> visible;
    for (const auto &a : std::as_const(m_base)) {
        if (!visible.contains(a.id)) {
            visible.insert(a.id, a);
            visibleOrder.append(a.id);
        }
    }
    QList<QString> archivedOrder;
    QHash<QString, TimelineActivity> archivedMap;
    for (const auto &a : std::as_const(m_archivedBase)) {
        if (!archivedMap.contains(a.id)) {
            archivedMap.insert(a.id, a);
            archivedOrder.append(a.id);
        }
    }
    for (auto it = archivedMap.cbegin(); it != archivedMap.cend(); ++it)
        visible.remove(it.key());
    for (auto it = m_overrides.cbegin(); it != m_overrides.cend(); ++it) {
        if (it->archived) {
            visible.remove(it.key());
            if (!archivedMap.contains(it.key()))
                archivedOrder.append(it.key());
            archivedMap.insert(it.key(), it->activity);
        } else {
            if (!visible.contains(it.key()))
                visibleOrder.append(it.key());
            visible.insert(it.key(), it->activity);
            archivedMap.remove(it.key());
        }
    }
    QList<TimelineActivity> visibleList;
    for (const QString &id : std::as_const(visibleOrder)) {
        if (auto it = visible.constFind(id); it != visible.constEnd()) {
            visibleList.append(*it);
            visible.erase(it);
        }
    }
    QList<TimelineActivity> archivedList;
    for (const QString &id : std::as_const(archivedOrder)) {
        if (auto it = archivedMap.constFind(id); it != archivedMap.constEnd()) {
            archivedList.append(*it);
            archivedMap.erase(it);
        }
    }
    m_activities = sorted(std::move(visibleList));
    m_archived = sorted(std::move(archivedList));
    if (m_loaded)
        m_failed = false;
}

} // namespace marl
