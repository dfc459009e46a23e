#pragma once

#include "Timeline/TimelineActivity.h"

#include <functional>

namespace marl {

// What the timeline says about the selected day when it has nothing to show.
class TimelineDayState {
public:
    enum class Kind { building, activities, loading, archived, starting, off, quiet, unavailable, upcoming };

    struct Copy {
        QString title;
        std::optional<QString> detail;
        bool operator==(const Copy &) const = default;
    };

    TimelineDayState(Kind kind = Kind::loading, std::optional<QString> updatedAt = std::nullopt)
        : m_kind(kind), m_updatedAt(kind == Kind::building ? std::move(updatedAt) : std::nullopt)
    {
    }
    static TimelineDayState building(std::optional<QString> updatedAt)
    {
        return TimelineDayState(Kind::building, std::move(updatedAt));
    }

    static TimelineDayState of(bool loaded, bool failed, qsizetype visible, qsizetype archived, const QString &day,
                               const QString &today, bool listening, bool heardToday, const DayReview &review);

    // The default clock gives the time of day in the current locale and zone.
    std::optional<Copy> copy(const std::function<QString(const QString &)> &clock = {}) const;

    Kind kind() const { return m_kind; }
    const std::optional<QString> &updatedAt() const { return m_updatedAt; }
    bool operator==(const TimelineDayState &) const = default;

private:
    Kind m_kind;
    std::optional<QString> m_updatedAt;
};

// Timing of a day review and the rules for when it is pending and when it has landed.
namespace ReviewProgress {

inline constexpr std::chrono::seconds poll{3};
inline constexpr double timeout = 90.0;
inline constexpr double flash = 1.0;

bool landed(const std::optional<QString> &before, const DayReview &latest, const QDateTime &requestedAt);
bool pending(const QByteArray &data);

} // namespace ReviewProgress

} // namespace marl
