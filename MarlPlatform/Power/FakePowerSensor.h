#pragma once

#include "Power/PowerSensor.h"

namespace marl {

// Power and heat on a script: set() changes the reading and announces it.
class FakePowerSensor final : public PowerSensor {
    Q_OBJECT
public:
    using PowerSensor::PowerSensor;

    PowerSample sample;
    int reads = 0;
    bool started = false;

    PowerSample read() override
    {
        ++reads;
        return sample;
    }
    void start() override { started = true; }
    void set(PowerSample next)
    {
        sample = next;
        emit changed();
    }
};

} // namespace marl
