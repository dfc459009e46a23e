/*
 * Keeps the latest battery, supply and heat readings and reports when one differs. Sensor signals
 * and direct callers share refresh(), which compares a sample with the stored fields; only the
 * sensor's path goes on to onChange.
 */
#include "AwakeControl/PowerMonitor.h"

namespace marl {

PowerMonitor::PowerMonitor(PowerSensor &sensor, QObject *parent) : QObject(parent), m_sensor(sensor)
{
    m_thermal = m_sensor.read().thermal;
}

void PowerMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    refresh();
    connect(&m_sensor, &PowerSensor::changed, this, &PowerMonitor::sensorChanged);
    m_sensor.start();
}

bool PowerMonitor::refresh()
{
    const PowerSample sample = m_sensor.read();
    // Starts from the old level, so a battery that is present but unreadable stays at, say, 80.
    std::optional<qint64> percent = m_batteryPercent;
    bool hasBattery = true;
    bool external = sample.onExternalPower;
    if (const auto *level = std::get_if<PowerReading::Percent>(&sample.battery)) {
        percent = level->value;
    } else if (std::holds_alternative<PowerReading::None>(sample.battery)) {
        hasBattery = false;
        external = true;
        percent.reset();
    }
    // Compared before the fields are overwritten; all four are stored before changed() goes out,
    // so slots see one consistent set.
    const bool different = percent != m_batteryPercent || hasBattery != m_hasBattery || external != m_onExternalPower
        || sample.thermal != m_thermal;
    m_batteryPercent = percent;
    m_hasBattery = hasBattery;
    m_onExternalPower = external;
    m_thermal = sample.thermal;
    if (different)
        emit changed();
    return different;
}

void PowerMonitor::sensorChanged()
{
    if (refresh() && onChange)
        onChange();
}

} // namespace marl
