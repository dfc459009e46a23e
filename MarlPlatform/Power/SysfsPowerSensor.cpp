#include "Power/SysfsPowerSensor.h"

#include "AwakeShared/SystemPowerSource.h"
#include "Power/UPower.h"

namespace marl {

SysfsPowerSensor::SysfsPowerSensor(QString sysRoot, QDBusConnection bus, Clock &clock, QObject *parent)
    : PowerSensor(parent), m_root(std::move(sysRoot)), m_bus(std::move(bus)), m_clock(clock)
{
}

SysfsPowerSensor::~SysfsPowerSensor()
{
    // Any path: UPower announces the battery's level on the device objects.
    if (m_upower)
        m_bus.disconnect(UPower::service(), QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(upowerChanged(QString, QVariantMap, QStringList)));
}

PowerSample SysfsPowerSensor::read()
{
    const PowerReading reading = SystemPowerSource(m_root).read();
    PowerSample sample;
    sample.battery = reading.battery;
    // Without a battery the computer runs on its supply, whatever the adapters say.
    sample.onExternalPower = std::holds_alternative<PowerReading::None>(reading.battery) || reading.onExternalPower;
    sample.thermal = readThermalState(m_root);
    return sample;
}

void SysfsPowerSensor::start()
{
    if (m_started)
        return;
    m_started = true;
    if (UPower::available(m_bus)
        && m_bus.connect(UPower::service(), QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(upowerChanged(QString, QVariantMap, QStringList)))) {
        m_upower = true;
        return;
    }
    m_last = read();
    m_poll = std::make_unique<Repeater>(m_clock, [this] { poll(); });
    m_poll->start(pollInterval);
}

void SysfsPowerSensor::upowerChanged(const QString &, const QVariantMap &, const QStringList &)
{
    emit changed();
}

void SysfsPowerSensor::poll()
{
    const PowerSample sample = read();
    if (sample == m_last)
        return;
    m_last = sample;
    emit changed();
}

} // namespace marl
