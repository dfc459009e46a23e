#pragma once

#include "Runtime/Clock.h"

namespace marl {

// The clock the views' timers run on: the system clock, or a virtual one a test installs.
struct ViewClock
{
    static Clock &current();
    static void use(Clock *clock); // nullptr: back to the system clock
};

} // namespace marl
