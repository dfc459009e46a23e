#pragma once

#include <QMutex>

#include <chrono>
#include <functional>
#include <optional>

namespace marl {

// When Marl last posted a synthetic input event. X11 events carry no marker of their sender, so
// the user-input guard (and dictation's key monitor) tell Marl's own events by this time: the
// poster stamps it before each event, the readers compare an event's arrival with it. Shared by
// reference between the broker's thread and the main thread; every access takes the lock.
class PostedInputClock {
public:
    using Time = std::chrono::milliseconds;
    // Monotonic time; the steady clock unless a test gives its own.
    explicit PostedInputClock(std::function<Time()> monotonic = {});

    Time now() const;
    void stamp();
    std::optional<Time> lastPost() const;

private:
    std::function<Time()> m_monotonic;
    mutable QMutex m_lock;
    std::optional<Time> m_last;
};

} // namespace marl
