#pragma once

#include "AwakeShared/PowerReading.h"
#include "AwakeShared/ThermalState.h"

#include <QObject>

namespace marl {

// One reading of the power supply and the heat.
struct PowerSample {
    PowerReading::Battery battery = PowerReading::None{};
    bool onExternalPower = true;
    ThermalState thermal = ThermalState::nominal;

    bool operator==(const PowerSample &) const = default;
};

// Where power and heat are read, and a signal that they may have changed (read again to know).
class PowerSensor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual PowerSample read() = 0;
    // Starts watching for changes; does nothing the second time.
    virtual void start() = 0;

signals:
    void changed();
};

} // namespace marl
