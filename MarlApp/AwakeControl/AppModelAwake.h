#pragma once

#include "Awake/AwakePlanner.h"
#include "Awake/AwakeSettings.h"
#include "AwakeControl/AwakeHelperControl.h"
#include "AwakeShared/AwakeEnd.h"
#include "AwakeShared/ThermalState.h"
#include "ModelKit/AppModelCompanion.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace marl {

// Lid-closed mode as the model and its views use it: the keep-awake controller's observable
// state and its operations. This base answers like a build without keep-awake (off, helper not
// registered, nothing held) and does nothing; the application installs the controller.
class AppModelAwake : public AwakeHelperControl, public AppModelCompanion {
    Q_OBJECT
public:
    using AwakeHelperControl::AwakeHelperControl;

    // Set by the model before start().
    std::function<bool()> tasksRunning;
    std::function<void(const AwakeEnd &)> onHoldEnded;
    std::function<void(double)> onAwakeSeconds;

    // The power readings the page shows.
    struct Power {
        std::optional<qint64> batteryPercent;
        bool hasBattery = false;
        bool onExternalPower = true;
        ThermalState thermal = ThermalState::nominal;
        bool operator==(const Power &) const = default;
    };

    virtual AwakeSettings settings() const { return {}; }
    HelperState helperState() const override { return HelperState::notRegistered(); }
    // The helper confirmed a hold.
    virtual bool holding() const { return false; }
    // A helper operation is in flight.
    virtual bool working() const { return false; }
    virtual std::optional<QString> lastError() const { return std::nullopt; }
    virtual AwakePlanState plan() const { return AwakePlanState::idle(); }
    // Seconds left of a timed hold, never below 0.
    virtual std::optional<double> remaining() const { return std::nullopt; }
    virtual Power power() const { return {}; }
    virtual bool lidClosed() const { return false; }
    // The displays can be turned off when the lid closes in this session.
    virtual bool canDarkenDisplays() const { return true; }

    virtual void turnOn(AwakeMode, std::optional<double>) {}
    virtual void turnOff() {}
    virtual void extend(double) {}
    // Edits a copy of the settings, keeps the battery floor within 10...50, saves and evaluates.
    virtual void update(const std::function<void(AwakeSettings &)> &) {}
    void installHelper() override {}
    // installHelper() as a task that ends once the registration attempt has.
    virtual QCoro::Task<void> install() { co_return; }
    QCoro::Task<void> refreshHelperStatus() override { co_return; }
    virtual QCoro::Task<void> repairHelper() { co_return; }
    // "Open Settings" while the helper waits for the user's approval: asks again.
    virtual void requestApproval() {}
    // Ends lid-closed mode and confirms normal sleep; false (with lastError) when it could not.
    virtual QCoro::Task<bool> prepareToQuit() { co_return true; }

signals:
    // Any of the values above changed.
    void stateChanged();
};

} // namespace marl
