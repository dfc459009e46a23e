#pragma once

#include "AwakeShared/PowerReading.h"

namespace marl {

// Battery, external power and heat, sampled once per supervision tick and per hold request.
class PowerSampling {
public:
    virtual ~PowerSampling() = default;
    virtual PowerReading read() = 0;
};

} // namespace marl
