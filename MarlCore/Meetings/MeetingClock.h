#pragma once

#include <QtGlobal>

#include <functional>

namespace marl {

// Time zero of a meeting capture on the monotonic clock (CLOCK_MONOTONIC, nanoseconds); every
// time in the capture counts from it. `ticks` reads the clock (tests give their own).
struct MeetingClock {
    quint64 started = 0;
    std::function<quint64()> ticks;

    static quint64 monotonicNs();
    // A clock started now.
    static MeetingClock startNow(std::function<quint64()> ticks = {});

    quint64 now() const { return ticks ? ticks() : monotonicNs(); }
    // Milliseconds from `started` to a reading of the clock (negative before the start).
    double msAt(quint64 reading) const { return (double(reading) - double(started)) / 1e6; }
    double elapsedMs() const { return msAt(now()); }
};

} // namespace marl
