#include "FakePowerServices.h"

#include "Power/LogindActivityInhibitor.h"
#include "Power/LogindLidSensor.h"
#include "Power/SysfsPowerSensor.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

namespace {

// A small /sys tree: batteries, adapters and thermal zones.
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
    void remove(const QString &relative) { QFile::remove(dir.filePath(relative)); }
    void battery(const QByteArray &status, std::optional<int> capacity)
    {
        set(QStringLiteral("class/power_supply/BAT0/type"), "Battery");
        set(QStringLiteral("class/power_supply/BAT0/status"), status);
        if (capacity)
            set(QStringLiteral("class/power_supply/BAT0/capacity"), QByteArray::number(*capacity));
        else
            remove(QStringLiteral("class/power_supply/BAT0/capacity"));
    }
    void adapter(bool online)
    {
        set(QStringLiteral("class/power_supply/AC/type"), "Mains");
        set(QStringLiteral("class/power_supply/AC/online"), online ? "1" : "0");
    }
    void zone(int index, qint64 temperature, qint64 critical)
    {
        const QString zone = QStringLiteral("class/thermal/thermal_zone%1/").arg(index);
        set(zone + QStringLiteral("temp"), QByteArray::number(temperature));
        set(zone + QStringLiteral("trip_point_0_type"), "critical");
        set(zone + QStringLiteral("trip_point_0_temp"), QByteArray::number(critical));
    }
    QString root() const { return dir.path(); }

    QTemporaryDir dir;
};

QDBusConnection bus()
{
    return QDBusConnection::sessionBus();
}

} // namespace

TEST(SysfsPowerSensor, ReadsBatteryAdapterAndHeat)
{
    VirtualClock clock;
    FakeSys sys;
    SysfsPowerSensor sensor(sys.root(), bus(), clock);

    // Nothing listed at all: a computer without a battery, on its supply.
    EXPECT_EQ(sensor.read(), (PowerSample{PowerReading::None{}, true, ThermalState::nominal}));

    sys.adapter(false);
    sys.battery("Discharging", 82);
    sys.zone(0, 45000, 105000);
    EXPECT_EQ(sensor.read(), (PowerSample{PowerReading::Percent{82}, false, ThermalState::nominal}));

    sys.adapter(true);
    EXPECT_TRUE(sensor.read().onExternalPower);
    sys.adapter(false);
    sys.battery("Charging", 40);
    EXPECT_TRUE(sensor.read().onExternalPower); // charging counts as external power

    sys.battery("Discharging", std::nullopt);
    EXPECT_EQ(sensor.read().battery, PowerReading::Battery(PowerReading::Unreadable{}));

    sys.zone(1, 101000, 105000);
    EXPECT_EQ(sensor.read().thermal, ThermalState::critical);
}

TEST(SysfsPowerSensor, PollsEveryFiveSecondsWithoutUPowerAndTellsOnlyChanges)
{
    VirtualClock clock;
    FakeSys sys;
    sys.adapter(true);
    sys.battery("Charging", 50);
    SysfsPowerSensor sensor(sys.root(), bus(), clock);
    QSignalSpy changed(&sensor, &PowerSensor::changed);
    sensor.start();
    EXPECT_FALSE(sensor.watchesUPower());

    clock.advance(5s);
    EXPECT_EQ(changed.count(), 0);
    sys.battery("Charging", 51);
    clock.advance(4s);
    EXPECT_EQ(changed.count(), 0);
    clock.advance(1s);
    EXPECT_EQ(changed.count(), 1);
    sys.zone(0, 100000, 104000);
    clock.advance(5s);
    EXPECT_EQ(changed.count(), 2);
    clock.advance(20s);
    EXPECT_EQ(changed.count(), 2);
}

TEST(SysfsPowerSensor, FollowsUPowerWhenItRuns)
{
    VirtualClock clock;
    FakeSys sys;
    FakeUPower upower;
    SysfsPowerSensor sensor(sys.root(), bus(), clock);
    QSignalSpy changed(&sensor, &PowerSensor::changed);
    sensor.start();
    EXPECT_TRUE(sensor.watchesUPower());
    EXPECT_EQ(clock.pendingTimers(), 0);

    upower.announce(QStringLiteral("/org/freedesktop/UPower/devices/battery_BAT0"),
                    QStringLiteral("org.freedesktop.UPower.Device"), {{QStringLiteral("Percentage"), 41.0}});
    EXPECT_TRUE(changed.wait(5000));
}

TEST(LogindLidSensor, ReadsTheLidAndWhetherClosingItSleeps)
{
    VirtualClock clock;
    FakeLoginManager logind;
    LogindLidSensor sensor(bus(), clock);
    const auto read = [&sensor] { return QCoro::waitFor(sensor.read()); };

    EXPECT_EQ(read(), (LidReading{std::nullopt, std::nullopt}));
    logind.setProperty(QStringLiteral("LidClosed"), true);
    EXPECT_EQ(read().closed, true);
    logind.setProperty(QStringLiteral("LidClosed"), false);
    EXPECT_EQ(read().closed, false);
    // Not a Boolean: unreadable.
    logind.setProperty(QStringLiteral("LidClosed"), QStringLiteral("yes"));
    EXPECT_EQ(read().closed, std::nullopt);

    const QList<std::pair<QString, bool>> handling{{QStringLiteral("suspend"), true},    {QStringLiteral("hibernate"), true},
                                                   {QStringLiteral("poweroff"), true},   {QStringLiteral("ignore"), false},
                                                   {QStringLiteral("lock"), false},      {QStringLiteral("suspend-then-hibernate"), true}};
    for (const auto &[value, sleeps] : handling) {
        logind.setProperty(QStringLiteral("HandleLidSwitch"), value);
        EXPECT_EQ(read().causesSleep, sleeps) << value.toStdString();
    }
}

// A logind that answers late holds up nothing: the thread's events go on while the read waits,
// and the answer arrives afterwards.
TEST(LogindLidSensor, ALateLogindNeverStopsTheEventLoop)
{
    VirtualClock clock;
    FakeLoginManager logind;
    logind.setProperty(QStringLiteral("LidClosed"), true);
    logind.setProperty(QStringLiteral("HandleLidSwitch"), QStringLiteral("suspend"));
    logind.setPropertyDelayMs(700);
    LogindLidSensor sensor(bus(), clock);

    std::optional<LidReading> answer;
    int ticksWhileWaiting = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!answer)
            ++ticksWhileWaiting;
    });
    ticker.start(20);
    auto reading = [](LogindLidSensor &sensor, std::optional<LidReading> &answer) -> QCoro::Task<void> {
        answer = co_await sensor.read();
    }(sensor, answer);
    EXPECT_FALSE(answer.has_value()) << "the read returned only once logind answered";
    ASSERT_TRUE(QTest::qWaitFor([&answer] { return answer.has_value(); }, 10000));
    EXPECT_GT(ticksWhileWaiting, 0) << "the event loop kept turning while logind was slow";
    EXPECT_EQ(*answer, (LidReading{true, true}));
}

TEST(LogindLidSensor, PollsEveryTwoSecondsWithoutUPower)
{
    VirtualClock clock;
    FakeLoginManager logind;
    logind.setProperty(QStringLiteral("LidClosed"), false);
    LogindLidSensor sensor(bus(), clock);
    QSignalSpy changed(&sensor, &LidSensor::changed);
    // Each poll's answer comes through the bus.
    const auto advance = [&clock](std::chrono::milliseconds by) {
        for (auto left = by; left > 0ms; left -= 1s) {
            clock.advance(std::min(left, std::chrono::milliseconds(1s)));
            QTest::qWait(30);
        }
    };
    sensor.start();
    EXPECT_FALSE(sensor.watchesUPower());
    advance(4s);
    EXPECT_EQ(changed.count(), 0);
    logind.setProperty(QStringLiteral("LidClosed"), true);
    advance(2s);
    EXPECT_TRUE(QTest::qWaitFor([&changed] { return changed.count() == 1; }, 5000));
    advance(6s);
    EXPECT_EQ(changed.count(), 1);
    // A lid that can no longer be read is a change too (it reads as open).
    logind.removeProperty(QStringLiteral("LidClosed"));
    advance(2s);
    EXPECT_TRUE(QTest::qWaitFor([&changed] { return changed.count() == 2; }, 5000));
}

TEST(LogindLidSensor, FollowsUPowersLidProperty)
{
    VirtualClock clock;
    FakeLoginManager logind;
    FakeUPower upower;
    LogindLidSensor sensor(bus(), clock);
    QSignalSpy changed(&sensor, &LidSensor::changed);
    sensor.start();
    ASSERT_TRUE(sensor.watchesUPower());
    upower.announce(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("org.freedesktop.UPower"),
                    {{QStringLiteral("OnBattery"), true}});
    upower.announce(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("org.freedesktop.UPower"),
                    {{QStringLiteral("LidIsClosed"), true}});
    ASSERT_TRUE(changed.wait(5000));
    QTest::qWait(50);
    EXPECT_EQ(changed.count(), 1); // only the lid's own property counts
}

TEST(LogindActivityInhibitor, HoldsAnIdleLockWhileActive)
{
    FakeLoginManager logind;
    LogindActivityInhibitor activity(bus());
    QSignalSpy locked(&activity, &LogindActivityInhibitor::lockedChanged);
    activity.begin(QStringLiteral("Marl lid-closed mode"));
    EXPECT_TRUE(activity.active());
    ASSERT_TRUE(locked.wait(5000));
    ASSERT_EQ(logind.locks().size(), 1);
    const auto lock = logind.locks().constFirst();
    EXPECT_EQ(lock.what, QStringLiteral("idle"));
    EXPECT_EQ(lock.mode, QStringLiteral("block"));
    EXPECT_EQ(lock.who, QStringLiteral("Marl"));
    EXPECT_EQ(lock.why, QStringLiteral("Marl lid-closed mode"));
    activity.begin(QStringLiteral("again"));
    QTest::qWait(50);
    EXPECT_EQ(logind.locks().size(), 1);

    activity.end();
    EXPECT_FALSE(activity.active());
    EXPECT_FALSE(activity.locked());
    EXPECT_TRUE(logind.locks().isEmpty());
}

TEST(LogindActivityInhibitor, ALockThatArrivesAfterTheEndIsDropped)
{
    FakeLoginManager logind;
    logind.setInhibitDelayMs(200);
    LogindActivityInhibitor activity(bus());
    activity.begin(QStringLiteral("Marl lid-closed mode"));
    activity.end();
    // Once the late answer has arrived and been dropped, logind holds no lock of ours.
    EXPECT_TRUE(QTest::qWaitFor([&logind] { return logind.locks().isEmpty(); }, 5000));
    EXPECT_FALSE(activity.locked());
}
