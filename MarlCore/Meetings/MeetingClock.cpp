#include "Meetings/MeetingClock.h"

#include <time.h>

namespace marl {

quint64 MeetingClock::monotonicNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return quint64(ts.tv_sec) * 1000000000ull + quint64(ts.tv_nsec);
}

MeetingClock MeetingClock::startNow(std::function<quint64()> ticks)
{
    MeetingClock clock;
    clock.ticks = std::move(ticks);
    clock.started = clock.now();
    return clock;
}

} // namespace marl
