/*
 * Drives a LidMonitor and a PowerMonitor with fake sensors and, for the lid, a virtual clock, so
 * that no real time has to pass. A test changes a fake either through set() or setClosed(), which
 * also gives the monitor a sign, or by assigning to its reading, which goes unnoticed until
 * refresh(). Signs from the lid are gathered for 1.5 s before one read, while signs from the power
 * sensor take effect at once. The tests then compare the monitor's values and the number of
 * onChange calls.
 */
#include "AwakeControl/LidMonitor.h"
#include "AwakeControl/PowerMonitor.h"
#include "Power/FakeLidSensor.h"
#include "Power/FakePowerSensor.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace marl;
using namespace std::chrono_literals;

TEST(LidMonitor, ReadsOnceAfterABurstAndTellsOnlyRealChanges)
{
    VirtualClock clock;
    FakeLidSensor sensor;
    LidMonitor lid(sensor, clock);
    QList<bool> told;
    lid.onChange = [&told](bool closed) { told.append(closed); };
    lid.start();
    // A second start() must do no harm: the count below is still one read.
    lid.start();
    EXPECT_TRUE(sensor.started);
    EXPECT_FALSE(lid.closed());
    const int readsAfterStart = sensor.reads;
    EXPECT_EQ(readsAfterStart, 1);

    // Three signs within 1.5 s: one read, 1.5 s after the last, with the final state.
    sensor.setClosed(true);
    // The signs come at 0, 1000 and 2000 ms. At 3400 ms nothing has been read yet; at 3500 ms, 1.5
    // s after the last sign, the one read happens.
    clock.advance(1000ms);
    sensor.setClosed(false);
    clock.advance(1000ms);
    sensor.setClosed(true);
    clock.advance(1400ms);
    EXPECT_EQ(sensor.reads, readsAfterStart);
    clock.advance(100ms);
    EXPECT_EQ(sensor.reads, readsAfterStart + 1);
    EXPECT_EQ(told, QList<bool>{true});
    EXPECT_TRUE(lid.closed());

    // A sign without a change of the lid (a wake, say) reads and tells nothing.
    sensor.setClosed(true);
    clock.advance(2s);
    EXPECT_EQ(told, QList<bool>{true});
    // A change of "causes sleep" alone tells nothing either.
    sensor.set(LidReading{true, false});
    clock.advance(2s);
    EXPECT_EQ(told, QList<bool>{true});
    EXPECT_FALSE(lid.lidCausesSleep());
}

// Neither start() nor the clock is used, as refresh() reads by itself. The first reading is the
// opposite of both fallbacks, so the second check cannot pass on values left over.
TEST(LidMonitor, UnreadableValuesCountAsOpenAndSleeping)
{
    VirtualClock clock;
    FakeLidSensor sensor;
    sensor.reading = LidReading{true, false};
    LidMonitor lid(sensor, clock);
    lid.refresh();
    EXPECT_TRUE(lid.closed());
    EXPECT_FALSE(lid.lidCausesSleep());
    sensor.reading = LidReading{std::nullopt, std::nullopt};
    lid.refresh();
    EXPECT_FALSE(lid.closed());
    EXPECT_TRUE(lid.lidCausesSleep());
}

TEST(PowerMonitor, ReadsBatteryPowerAndHeatKeepingAnUnreadableLevel)
{
    FakePowerSensor sensor;
    // Set before the monitor is made, because its constructor already reads.
    sensor.sample = PowerSample{PowerReading::Percent{82}, true, ThermalState::fair};
    PowerMonitor power(sensor);
    EXPECT_EQ(power.thermal(), ThermalState::fair); // read when it is made
    int told = 0;
    power.onChange = [&told] { ++told; };
    power.start();
    EXPECT_TRUE(sensor.started);
    EXPECT_TRUE(power.hasBattery());
    EXPECT_EQ(power.batteryPercent(), 82);
    EXPECT_TRUE(power.onExternalPower());

    struct Row {
        const char *name;
        PowerSample sample;
        bool hasBattery;
        std::optional<qint64> percent;
        bool external;
        bool tells;
    };
    // The rows build on each other, so their order matters. "level unreadable" keeps the 81 of the
    // row before and tells nothing; 104 is passed on without a cap; "no battery" clears the level
    // and counts as external power although the sample says false.
    const QList<Row> table{
        {"on battery", {PowerReading::Percent{81}, false, ThermalState::fair}, true, 81, false, true},
        {"same again", {PowerReading::Percent{81}, false, ThermalState::fair}, true, 81, false, false},
        {"level unreadable", {PowerReading::Unreadable{}, false, ThermalState::fair}, true, 81, false, false},
        {"over full", {PowerReading::Percent{104}, true, ThermalState::fair}, true, 104, true, true},
        {"hot", {PowerReading::Percent{104}, true, ThermalState::critical}, true, 104, true, true},
        {"no battery", {PowerReading::None{}, false, ThermalState::critical}, false, std::nullopt, true, true},
    };
    for (const Row &row : table) {
        const int before = told;
        sensor.set(row.sample);
        EXPECT_EQ(power.hasBattery(), row.hasBattery) << row.name;
        EXPECT_EQ(power.batteryPercent(), row.percent) << row.name;
        EXPECT_EQ(power.onExternalPower(), row.external) << row.name;
        EXPECT_EQ(told - before, row.tells ? 1 : 0) << row.name;
    }
    // refresh() reads without telling.
    sensor.sample = PowerSample{PowerReading::Percent{50}, false, ThermalState::nominal};
    // The sample was assigned and not passed to set(), so the monitor got no sign and only
    // refresh() can pick it up.
    const int before = told;
    EXPECT_TRUE(power.refresh());
    EXPECT_EQ(told, before);
    EXPECT_EQ(power.thermal(), ThermalState::nominal);
}

// The lid's answers come later: a newer read replaces one still waiting (its late answer is
// dropped), and a debounced change is told even when a refresh answers in its place.
TEST(LidMonitor, ANewerReadReplacesOneStillWaiting)
{
    VirtualClock clock;
    FakeLidSensor sensor;
    LidMonitor lid(sensor, clock);
    QList<bool> told;
    lid.onChange = [&told](bool closed) { told.append(closed); };
    lid.start();
    int changes = 0;
    // Connected after start(), so the first read is not counted.
    QObject::connect(&lid, &LidMonitor::closedChanged, [&changes] { ++changes; });

    // From here the sensor keeps its answers back until release(). The readings are assigned
    // directly, which starts no debounce.
    sensor.holding = true;
    sensor.reading.closed = true;
    lid.refresh();
    sensor.reading.closed = false;
    lid.refresh();
    EXPECT_EQ(sensor.waiting, 2);
    // The event loop is turned a few times after the release so that what it queued can reach the
    // monitor before the checks.
    const auto answer = [&sensor] {
        sensor.release();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    answer();
    EXPECT_EQ(sensor.waiting, 0);
    EXPECT_FALSE(lid.closed()) << "the older answer came first and was dropped";
    EXPECT_EQ(changes, 0);

    // The lid closes; while the debounced read waits, a renewal's refresh asks again.
    sensor.setClosed(true);
    // Ends the debounce, so its read is asked for and waits. The refresh that follows takes its
    // place, and the change must still reach onChange.
    clock.advance(LidMonitor::debounceDelay);
    EXPECT_EQ(sensor.waiting, 1);
    lid.refresh();
    answer();
    EXPECT_TRUE(lid.closed());
    EXPECT_EQ(told, QList<bool>{true});
    EXPECT_EQ(changes, 1);
}
