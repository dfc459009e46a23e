/*
 * Wires one controller to fakes owned by the fixture, so a test drives it by changing the fakes
 * and reads the results from the recording lists. make() builds and connects the controller,
 * started() also starts it, and settle() lets its queued work run. Settings go through the same
 * defaults key the controller uses, so store() belongs before started(). The fakes outlive a
 * controller, so a second make() acts like a relaunch on the same stored data.
 */
#pragma once

#include "ScriptedHelper.h"

#include "AwakeControl/AwakeController.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Display/FakeDisplayControl.h"
#include "Power/FakeActivityInhibitor.h"
#include "Power/FakeLidSensor.h"
#include "Power/FakePowerSensor.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace marl::test {

// A keep-awake controller on a scripted helper, fake lid, power, displays and activity, the
// virtual clock and in-memory defaults, with its callbacks and analytics recorded.
class ControllerFixture : public ::testing::Test {
protected:
    AwakeController &make()
    {
        AwakeControllerDependencies deps;
        deps.defaults = &defaults;
        deps.clock = &clock;
        deps.helper = &helper;
        deps.lid = &lid;
        deps.power = &power;
        deps.displays = &displays;
        deps.activity = &activity;
        // Read through the fixture at each call, like boot and tasksRunning below, so a test can
        // change the field after make().
        deps.analytics.context = [this] { return context; };
        deps.analytics.capture = [this](const MacAnalyticsValue &action, const MacAnalyticsValue &outcome) {
            captured << action.rawValue() + QLatin1Char('/') + outcome.rawValue();
        };
        deps.bootSession = [this] { return boot; };
        controller = std::make_unique<AwakeController>(std::move(deps));
        controller->tasksRunning = [this] { return tasksRunning; };
        controller->onHoldEnded = [this](const AwakeEnd &end) { ended.append(end); };
        controller->onAwakeSeconds = [this](double s) { seconds.append(s); };
        return *controller;
    }
    AwakeController &started()
    {
        make().start();
        settle();
        return *controller;
    }
    static void settle()
    {
        // Handling one event may queue another, hence several rounds; none of them waits for real
        // time.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void store(const AwakeSettings &settings) { defaults.setValue(AwakeController::settingsKey, settings.encode()); }
    AwakeSettings stored() const
    {
        // Missing and undecodable data both come back as default settings.
        return AwakeSettings::decode(defaults.data(AwakeController::settingsKey).value_or(QByteArray())).value_or(AwakeSettings());
    }
    // Turns on with the safety notice acknowledged, as the page does, and lets the hold happen.
    void holdUntilTurnedOff()
    {
        // Needs a controller from make() or started(); the pointer is null before that.
        controller->turnOn(AwakeMode::untilTurnedOff, std::nullopt);
        settle();
    }
    AwakeEnd end(AwakeEndReason reason) const { return AwakeEnd{reason, awakeDate(clock.now())}; }

    VirtualClock clock;
    MemoryUserDefaults defaults;
    ScriptedHelper helper{clock};
    FakeLidSensor lid;
    FakePowerSensor power;
    FakeDisplayControl displays;
    FakeActivityInhibitor activity;
    QUuid context = QUuid::createUuid();
    QString boot = QStringLiteral("boot-A");
    bool tasksRunning = false;
    QStringList captured;
    QList<AwakeEnd> ended;
    QList<double> seconds;
    // Declared last, so it is destroyed first, while the fakes it points to still exist.
    std::unique_ptr<AwakeController> controller;
};

} // namespace marl::test
