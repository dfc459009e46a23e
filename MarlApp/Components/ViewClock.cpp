/*
 * Hands out the installed clock, which stays the caller's, or the system's.
 */
#include "Components/ViewClock.h"

namespace marl {

namespace {
Clock *s_clock = nullptr;
}

Clock &ViewClock::current()
{
    return s_clock ? *s_clock : Clock::system();
}

void ViewClock::use(Clock *clock)
{
    s_clock = clock;
}

} // namespace marl
