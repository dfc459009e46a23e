#pragma once

#include "Power/LidSensor.h"

namespace marl {

// The lid on a script: set() changes the reading and announces it, like the system would.
class FakeLidSensor final : public LidSensor {
    Q_OBJECT
public:
    using LidSensor::LidSensor;

    LidReading reading{false, true};
    int reads = 0;
    bool started = false;

    LidReading read() override
    {
        ++reads;
        return reading;
    }
    void start() override { started = true; }
    void set(LidReading next)
    {
        reading = next;
        emit changed();
    }
    void setClosed(bool closed) { set(LidReading{closed, reading.causesSleep}); }
};

} // namespace marl
