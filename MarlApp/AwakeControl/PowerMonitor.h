#pragma once

#include "Power/PowerSensor.h"

#include <QObject>

#include <functional>
#include <optional>

namespace marl {

// Battery, power supply and heat as lid-closed mode and its page read them. A level that cannot be
// read keeps the previous one; a computer without a battery reads as on external power with no
// percentage.
class PowerMonitor final : public QObject {
    Q_OBJECT
public:
    explicit PowerMonitor(PowerSensor &sensor, QObject *parent = nullptr);

    std::optional<qint64> batteryPercent() const { return m_batteryPercent; }
    bool hasBattery() const { return m_hasBattery; }
    bool onExternalPower() const { return m_onExternalPower; }
    ThermalState thermal() const { return m_thermal; }
    // Called after a change the sensor announced changed a reading.
    std::function<void()> onChange;

    // Reads and starts following; does nothing the second time.
    void start();
    // Reads now, without telling onChange; true when a reading changed.
    bool refresh();

signals:
    void changed();

private:
    void sensorChanged();

    PowerSensor &m_sensor;
    bool m_started = false;
    std::optional<qint64> m_batteryPercent;
    bool m_hasBattery = false;
    bool m_onExternalPower = true;
    ThermalState m_thermal = ThermalState::nominal;
};

} // namespace marl
