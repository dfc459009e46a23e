#pragma once

#include "Timeline/TimelineActivity.h"

#include <QMap>

namespace marl {

// The selected day's activities as shown: the last reply plus the user's optimistic archive and
// restore changes, each kept until a reply known to include it arrives.
class TimelineActivityState {
public:
    struct Override {
        TimelineActivity activity;
        bool archived = false;
        qint64 token = 0;
        std::optional<qint64> confirmedAt;
        bool operator==(const Override &) const = default;
    };
    struct Mutation {
        QString id;
        qint64 token = 0;
        std::optional<Override> previous;
        bool operator==(const Mutation &) const = default;
    };

    void receive(const TimelineDay &day, qint64 startedAt);
    void fail();
    std::optional<Mutation> begin(const TimelineActivity &activity, bool archived);
    void finish(const Mutation &mutation, bool success);

    const QList<TimelineActivity> &activities() const { return m_activities; }
    const QList<TimelineActivity> &archived() const { return m_archived; }
    bool loaded() const { return m_loaded; }
    bool failed() const { return m_failed; }
    const DayReview &review() const { return m_review; }
    qint64 revision() const { return m_revision; }

    // Ascending by first-heard time, then id as text; stable.
    static QList<TimelineActivity> sorted(QList<TimelineActivity> list);

    bool operator==(const TimelineActivityState &) const = default;

private:
    void publish();

    QList<TimelineActivity> m_activities;
    QList<TimelineActivity> m_archived;
    bool m_loaded = false;
    bool m_failed = false;
    DayReview m_review;
    QList<TimelineActivity> m_base;
    QList<TimelineActivity> m_archivedBase;
    QMap<QString, Override> m_overrides;
    qint64 m_revision = 0;
};

} // namespace marl
