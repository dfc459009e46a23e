#pragma once

#include "Power/LidSensor.h"

#include <QCoroSignal>

namespace marl {

// The lid on a script: set() changes the reading and announces it, like the system would.
class FakeLidSensor final : public LidSensor {
    Q_OBJECT
public:
    using LidSensor::LidSensor;

    LidReading reading{false, true};
    int reads = 0;
    bool started = false;

    // Answers at once, unless holding: then every read answers with the reading it was asked
    // at, only on release() (a slow system).
    bool holding = false;
    int waiting = 0;

    QCoro::Task<LidReading> read() override
    {
        ++reads;
        const LidReading asked = reading;
        if (holding) {
            ++waiting;
            co_await qCoro(this, &FakeLidSensor::released);
            --waiting;
        }
        co_return asked;
    }
    void release() { emit released(); }
    void start() override { started = true; }
    void set(LidReading next)
    {
        reading = next;
        emit changed();
    }
    void setClosed(bool closed) { set(LidReading{closed, reading.causesSleep}); }

signals:
    void released();
};

} // namespace marl
