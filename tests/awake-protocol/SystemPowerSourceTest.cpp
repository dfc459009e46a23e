#include "AwakeShared/SystemPowerSource.h"
#include "AwakeShared/ThermalState.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace marl;

namespace {

// A small fake of the kernel's /sys tree.
class FakeSys {
public:
    void set(const QString &relative, const QByteArray &value)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(value + '\n');
    }
    void battery(const QString &name, const QByteArray &status, std::optional<int> capacity)
    {
        set(QStringLiteral("class/power_supply/%1/type").arg(name), "Battery");
        set(QStringLiteral("class/power_supply/%1/status").arg(name), status);
        if (capacity)
            set(QStringLiteral("class/power_supply/%1/capacity").arg(name), QByteArray::number(*capacity));
    }
    void adapter(bool online)
    {
        set(QStringLiteral("class/power_supply/AC/type"), "Mains");
        set(QStringLiteral("class/power_supply/AC/online"), online ? "1" : "0");
    }
    PowerReading read() { return SystemPowerSource(dir.path()).read(); }

    QTemporaryDir dir;
};

} // namespace

TEST(SystemPowerSource, ReadsTheInternalBattery)
{
    FakeSys sys;
    sys.adapter(false);
    sys.battery(QStringLiteral("BAT0"), "Discharging", 25);
    EXPECT_EQ(sys.read(), PowerReading(PowerReading::Percent{25}, false, false));

    sys.adapter(true);
    EXPECT_EQ(sys.read(), PowerReading(PowerReading::Percent{25}, true, false));

    sys.adapter(false);
    sys.set(QStringLiteral("class/power_supply/BAT0/status"), "Charging");
    EXPECT_TRUE(sys.read().onExternalPower);
}

TEST(SystemPowerSource, ComputesTheLevelFromEnergyWhenNoPercentIsGiven)
{
    FakeSys sys;
    sys.adapter(false);
    sys.battery(QStringLiteral("BAT0"), "Discharging", std::nullopt);
    sys.set(QStringLiteral("class/power_supply/BAT0/energy_now"), "125");
    sys.set(QStringLiteral("class/power_supply/BAT0/energy_full"), "1000");
    EXPECT_EQ(sys.read().battery, PowerReading::Battery(PowerReading::Percent{13})); // 12.5 rounds up
    sys.set(QStringLiteral("class/power_supply/BAT0/energy_now"), "1234");
    sys.set(QStringLiteral("class/power_supply/BAT0/energy_full"), "5000");
    EXPECT_EQ(sys.read().battery, PowerReading::Battery(PowerReading::Percent{25}));
    sys.set(QStringLiteral("class/power_supply/BAT0/energy_full"), "0");
    EXPECT_EQ(sys.read().battery, PowerReading::Battery(PowerReading::Unreadable{}));
}

TEST(SystemPowerSource, DesktopsAndPeripheralBatteries)
{
    FakeSys sys;
    sys.adapter(true);
    // A mouse's battery is not the computer's.
    sys.battery(QStringLiteral("hidpp_battery_0"), "Discharging", 5);
    sys.set(QStringLiteral("class/power_supply/hidpp_battery_0/scope"), "Device");
    EXPECT_EQ(sys.read(), PowerReading(PowerReading::None{}, true, false));

    FakeSys empty;
    EXPECT_EQ(empty.read(), PowerReading(PowerReading::None{}, false, false));
}

TEST(ThermalState, MapsZonesOntoLevels)
{
    EXPECT_EQ(thermalStateOfZone(50000, 80000, 0, 105000), ThermalState::nominal);
    EXPECT_EQ(thermalStateOfZone(81000, 80000, 0, 105000), ThermalState::fair);
    EXPECT_EQ(thermalStateOfZone(90000, 80000, 0, 105000), ThermalState::serious);
    EXPECT_EQ(thermalStateOfZone(100000, 80000, 0, 105000), ThermalState::critical);
    EXPECT_EQ(thermalStateOfZone(95000, 0, 95000, 105000), ThermalState::critical);
    EXPECT_EQ(thermalStateOfZone(99000, 0, 0, 0), ThermalState::serious);
    EXPECT_EQ(thermalStateOfZone(100000, 0, 0, 0), ThermalState::critical);

    FakeSys sys;
    sys.adapter(true);
    sys.set(QStringLiteral("class/thermal/thermal_zone0/temp"), "45000");
    sys.set(QStringLiteral("class/thermal/thermal_zone1/temp"), "101000");
    sys.set(QStringLiteral("class/thermal/thermal_zone1/trip_point_0_type"), "critical");
    sys.set(QStringLiteral("class/thermal/thermal_zone1/trip_point_0_temp"), "105000");
    EXPECT_EQ(readThermalState(sys.dir.path()), ThermalState::critical);
    EXPECT_TRUE(sys.read().thermalCritical);
    sys.set(QStringLiteral("class/thermal/thermal_zone1/temp"), "60000");
    EXPECT_FALSE(sys.read().thermalCritical);
}
