#pragma once

#include "Runtime/Clock.h"

#include <map>

namespace marl {

// A clock for tests: time moves only when advance() is called, and due timers fire in order.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));

    QDateTime now() const override { return m_now; }
    std::chrono::milliseconds monotonic() const override { return m_monotonic; }
    quint64 schedule(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void cancel(quint64 id) override;

    // Moves time forward by `by`, firing every timer that falls due (timers scheduled meanwhile
    // included), each at its own deadline, and processing Qt events after each.
    void advance(std::chrono::milliseconds by);
    // Changes the wall time only (a clock change); monotonic time and timers are unaffected.
    void setNow(QDateTime now) { m_now = std::move(now); }
    int pendingTimers() const { return int(m_timers.size()); }

private:
    struct Key {
        std::chrono::milliseconds deadline;
        quint64 id;
        auto operator<=>(const Key &) const = default;
    };

    QDateTime m_now;
    std::chrono::milliseconds m_monotonic{0};
    quint64 m_nextId = 0;
    std::map<Key, std::function<void()>> m_timers;
};

} // namespace marl
