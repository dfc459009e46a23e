/*
 * Builds one power reading from the kernel's text files: heat, whether external power is present,
 * and the battery's level. read() takes the heat first, then asks externalPower() about the
 * adapters, then walks the supplies for the first internal battery. The small readers turn a
 * missing or malformed file into an empty word or no value, so an absent attribute falls through
 * to the next choice. Nothing is cached: each call reads the files again.
 */
#include "AwakeShared/SystemPowerSource.h"

#include "AwakeShared/ThermalState.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace marl {

namespace {

QByteArray readWord(const QDir &dir, const char *name)
{
    QFile file(dir.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(256).trimmed();
}

std::optional<qint64> readInteger(const QDir &dir, const char *name)
{
    bool ok = false;
    const qint64 value = readWord(dir, name).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A battery of the computer itself; the batteries of mice and headsets have the scope "Device".
bool isInternalBattery(const QDir &dir)
{
    // A battery without a scope file reads as an empty word here and so counts as internal.
    return readWord(dir, "type") == "Battery" && readWord(dir, "scope") != "Device";
}

PowerReading::Battery batteryLevel(const QDir &dir)
{
    // The kernel's own percentage wins. A missing or negative one falls through to the pairs
    // below.
    if (const auto capacity = readInteger(dir, "capacity"); capacity && *capacity >= 0)
        return PowerReading::Percent{*capacity};
    const std::pair<const char *, const char *> pairs[] = {{"energy_now", "energy_full"}, {"charge_now", "charge_full"}};
    for (const auto &[nowName, fullName] : pairs) {
        const auto current = readInteger(dir, nowName);
        const auto maximum = readInteger(dir, fullName);
        // A full value of 0 would divide by zero, so such a pair is passed over. With 2500000 of
        // 4000000 the ratio is 62.5 and rounds to 63.
        if (current && maximum && *maximum > 0)
            return PowerReading::Percent{qint64(std::round(double(*current) / double(*maximum) * 100.0))};
    }
    return PowerReading::Unreadable{};
}

} // namespace

SystemPowerSource::SystemPowerSource(QString sysRoot) : m_root(std::move(sysRoot)) {}

std::optional<bool> SystemPowerSource::externalPower() const
{
    const QDir supplies(m_root + QStringLiteral("/class/power_supply"));
    if (!supplies.exists())
        return std::nullopt;
    bool online = false;
    for (const QString &name : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(supplies.filePath(name));
        if (readWord(dir, "type") != "Battery" && readWord(dir, "online") == "1")
            online = true;
    }
    return online;
}

PowerReading SystemPowerSource::read()
{
    PowerReading reading;
    // Set before any return, so a computer without batteries still reports its heat.
    reading.thermalCritical = readThermalState(m_root) == ThermalState::critical;

    const QDir supplies(m_root + QStringLiteral("/class/power_supply"));
    const auto adapter = externalPower();
    if (!adapter) {
        // No list of supplies at all: a computer without batteries as far as the kernel tells.
        reading.battery = PowerReading::None{};
        reading.onExternalPower = false;
        return reading;
    }
    for (const QString &name : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(supplies.filePath(name));
        if (!isInternalBattery(dir))
            continue;
        // A charging battery proves external power even when no adapter reports itself online.
        reading.onExternalPower = *adapter || readWord(dir, "status") == "Charging";
        reading.battery = batteryLevel(dir);
        return reading;
    }
    reading.battery = PowerReading::None{};
    // Supplies are listed but none is an internal battery, so the computer counts as externally
    // powered whatever the adapters report.
    reading.onExternalPower = true;
    return reading;
}

} // namespace marl
