#pragma once

#include "Runtime/CancelToken.h"

#include <QDateTime>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace marl {

// Wall time, monotonic time and timers. Every piece of logic that waits or reads the time takes a
// Clock, so tests run on a VirtualClock. Timers are used from the thread that owns the clock.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0; // UTC
    virtual std::chrono::milliseconds monotonic() const = 0;

    // Calls fn once after delay; returns a non-zero id for cancel().
    virtual quint64 schedule(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
    virtual void cancel(quint64 id) = 0;

    // The real clock of this process (main thread).
    static Clock &system();
    // A real clock of its own whose timers run on the thread that schedules them (a worker
    // thread with an event loop); used from that one thread.
    static std::unique_ptr<Clock> makeSystem();
};

// Sleeps on the clock: true when the time passed, false when the token was cancelled first.
QCoro::Task<bool> sleepFor(Clock &clock, std::chrono::milliseconds duration, CancelToken token = {});

// A restartable periodic timer on a Clock.
class Repeater {
public:
    Repeater(Clock &clock, std::function<void()> fn);
    ~Repeater();
    Repeater(const Repeater &) = delete;
    Repeater &operator=(const Repeater &) = delete;

    void start(std::chrono::milliseconds interval); // restarts when active
    void stop();
    bool isActive() const { return m_timer != 0; }
    std::chrono::milliseconds interval() const { return m_interval; }

private:
    void arm();

    Clock &m_clock;
    std::function<void()> m_fn;
    std::chrono::milliseconds m_interval{0};
    quint64 m_timer = 0;
};

} // namespace marl
