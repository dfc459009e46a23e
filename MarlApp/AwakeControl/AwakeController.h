#pragma once

#include "AwakeControl/AppModelAwake.h"
#include "Analytics/MacAnalyticsValue.h"
#include "AwakeControl/AwakeHelperConnecting.h"
#include "AwakeControl/LidMonitor.h"
#include "AwakeControl/PowerMonitor.h"
#include "Display/DisplayControl.h"
#include "Power/ActivityInhibitor.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/Waker.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marl {

class MacAnalytics;
class UserDefaults;

// How the controller reports the outcomes of lid-closed mode ("mac_awake_result").
struct AwakeAnalytics {
    std::function<QUuid()> context;
    std::function<void(const MacAnalyticsValue &action, const MacAnalyticsValue &outcome)> capture;

    static AwakeAnalytics of(MacAnalytics &analytics);
};

// What the controller is built on; none of it is owned.
struct AwakeControllerDependencies {
    UserDefaults *defaults = nullptr;
    Clock *clock = nullptr;
    AwakeHelperConnecting *helper = nullptr;
    LidSensor *lid = nullptr;
    PowerSensor *power = nullptr;
    DisplayControl *displays = nullptr;
    ActivityInhibitor *activity = nullptr;
    AwakeAnalytics analytics;
    // The current boot's id ("unknown" when it cannot be read); empty: the kernel's.
    std::function<QString()> bootSession;
};

// The one owner of lid-closed mode in the application. It keeps the settings under
// "awake.settings", plans every 15 seconds and after every change that can alter the plan, and
// drives the helper through one operation at a time: take or renew the hold, release it, read
// the helper's status, repair the helper's registration. A hold counts only once the helper
// confirms it with sleep disabled, and ends only once the helper confirms no hold is left.
// Every failure becomes state (lastError, helperNeedsRepair, a pending release); nothing is thrown.
class AwakeController final : public AppModelAwake {
    Q_OBJECT
public:
    static inline const QString settingsKey = QStringLiteral("awake.settings");
    static constexpr std::chrono::milliseconds loopInterval{15000};
    static constexpr std::chrono::milliseconds renewalInterval{60000};
    static constexpr std::chrono::milliseconds displayCheckInterval{30000};
    static constexpr qint64 leaseSeconds = 300;
    // How far extend() may push the end: seven days less a minute.
    static constexpr qint64 extensionLimitSeconds = 604740;
    static inline const QString activityReason = QStringLiteral("Marl lid-closed mode");

    explicit AwakeController(AwakeControllerDependencies dependencies, QObject *parent = nullptr);
    ~AwakeController() override;

    // ---- what the model and the views use ----
    void start() override;
    AwakeSettings settings() const override { return m_settings; }
    HelperState helperState() const override { return m_helperState; }
    bool holding() const override { return m_holding; }
    bool working() const override { return m_working; }
    std::optional<QString> lastError() const override { return m_lastError; }
    AwakePlanState plan() const override { return m_plan; }
    std::optional<double> remaining() const override;
    Power power() const override;
    bool lidClosed() const override { return m_lid->closed(); }
    bool canDarkenDisplays() const override { return m_displays.canSleepDisplays(); }

    void turnOn(AwakeMode mode, std::optional<double> duration) override;
    void turnOff() override;
    void extend(double seconds) override;
    void update(const std::function<void(AwakeSettings &)> &change) override;
    void installHelper() override;
    QCoro::Task<void> install() override;
    QCoro::Task<void> refreshHelperStatus() override;
    QCoro::Task<void> repairHelper() override;
    void requestApproval() override;
    QCoro::Task<bool> prepareToQuit() override;
    // Reads the helper's registration without blocking, then decides; a newer evaluation that
    // starts meanwhile decides instead.
    void evaluate();

    // ---- the rest of the observed state ----
    const std::optional<AwakeHelperStatus> &helperStatus() const { return m_helperStatus; }
    const std::optional<AwakeEnd> &lastEnd() const { return m_lastEnd; }
    const std::optional<QDateTime> &heldSince() const { return m_heldSince; }
    bool helperNeedsRepair() const { return m_helperNeedsRepair; }
    // Plain state, for the page's neighbours and tests.
    const QUuid &holdId() const { return m_holdId; }
    bool releasePending() const { return m_releasePending; }
    const std::optional<QUuid> &otherHoldId() const { return m_otherHoldId; }
    bool quitting() const { return m_quitting; }
    bool operationRunning() const { return bool(m_operation); }
    LidMonitor &lidMonitor() const { return *m_lid; }
    PowerMonitor &powerMonitor() const { return *m_power; }

    static MacAnalyticsValue stopOutcome(AwakeEndReason reason, bool otherHoldActive);
    static QString helperLostSentence();
    static QString helperRestartedSentence();

signals:
    void settingsChanged();
    void helperStatusChanged();
    void planChanged();
    void holdingChanged();
    void workingChanged();
    void lastErrorChanged();
    void lastEndChanged();
    void heldSinceChanged();
    void helperNeedsRepairChanged();

private:
    using Operation = std::function<QCoro::Task<void>()>;

    // ---- the loop and the one operation ----
    void save(const AwakeSettings &settings);
    std::shared_ptr<Waker> perform(Operation operation);
    std::shared_ptr<Waker> performStatusRead();
    std::shared_ptr<Waker> performRepair(QUuid context);
    std::shared_ptr<Waker> performRelease(QString reason);
    static QCoro::Task<void> runOperation(QPointer<AwakeController> self, Operation operation, std::shared_ptr<Waker> done);
    static QCoro::Task<void> runLoop(QPointer<AwakeController> self, Clock *clock, CancelToken token);
    static QCoro::Task<void> runInstall(QPointer<AwakeController> self);
    QCoro::Task<void> repairRegistration(QUuid context);
    void failRepair(const HelperFailure &failure, const QUuid &context);
    // The registration as last read now, the fresh answer once the bus gives it.
    void refreshHelperState();
    // The helper that held the hold left the bus.
    void helperLeft();
    static QCoro::Task<void> readHelperState(QPointer<AwakeController> self, quint64 read);
    static QCoro::Task<void> evaluateWhenRead(QPointer<AwakeController> self, quint64 evaluation);
    void decide();
    void recordRepair(const MacAnalyticsValue &outcome, const QUuid &context);

    // ---- holds and the helper's status ----
    QCoro::Task<void> hold(AwakePlan plan, QUuid analyticsContext);
    QCoro::Task<void> release(QString reason);
    QCoro::Task<void> readHelperStatus();
    QCoro::Task<void> releaseUnconfirmedHold(QUuid id, QUuid analyticsContext, QString message);
    QCoro::Task<void> noteHelperEnded();
    void reconcileEnded(const AwakeHelperStatus &status);
    void finishHold(const AwakeEnd &end, bool notify);
    void recordHold(const MacAnalyticsValue &outcome, const QUuid &context);
    void recordStop(const MacAnalyticsValue &outcome);
    void lidChanged(bool closed);
    void displayCheck();
    void stopDisplayChecks();
    void beginActivity();
    AwakeEnd endNow(AwakeEndReason reason) const;

    // ---- observed setters: each tells only of a real change ----
    void setSettings(const AwakeSettings &value);
    void setHelperState(const HelperState &value);
    void setHelperStatus(const std::optional<AwakeHelperStatus> &value);
    void setPlan(const AwakePlanState &value);
    void setHolding(bool value);
    void setWorking(bool value);
    void setLastError(const std::optional<QString> &value);
    void setLastEnd(const std::optional<AwakeEnd> &value);
    void setHeldSince(const std::optional<QDateTime> &value);
    void setHelperNeedsRepair(bool value);

    UserDefaults &m_defaults;
    Clock &m_clock;
    AwakeHelperConnecting &m_helper;
    DisplayControl &m_displays;
    ActivityInhibitor &m_activity;
    AwakeAnalytics m_analytics;
    std::function<QString()> m_bootSession;
    LidMonitor *m_lid;
    PowerMonitor *m_power;

    AwakeSettings m_settings;
    HelperState m_helperState = HelperState::notRegistered();
    std::optional<AwakeHelperStatus> m_helperStatus;
    AwakePlanState m_plan;
    bool m_holding = false;
    bool m_working = false;
    std::optional<QString> m_lastError;
    std::optional<AwakeEnd> m_lastEnd;
    std::optional<QDateTime> m_heldSince;
    bool m_helperNeedsRepair = false;

    std::shared_ptr<Waker> m_operation;
    std::shared_ptr<Waker> m_installing;
    bool m_evaluationPending = false;
    quint64 m_helperRead = 0;
    quint64 m_evaluation = 0;
    bool m_releasePending = false;
    // The helper that confirmed the hold left the bus, and its lock with it: the hold counts again
    // only once a helper confirms it anew.
    bool m_helperLost = false;
    std::optional<QUuid> m_otherHoldId;
    bool m_quitting = false;
    bool m_started = false;
    QUuid m_holdId = QUuid::createUuid();
    std::optional<QDateTime> m_lastRenewal;
    std::optional<QDateTime> m_lastTaskActivity;
    std::unique_ptr<CancelSource> m_timer;
    std::unique_ptr<Repeater> m_displayTimer;
    QDateTime m_lastTick;
    std::optional<AwakeEnd> m_restartEnd;
    std::optional<MacAnalyticsValue> m_lastHoldOutcome;
    std::optional<QUuid> m_holdAnalyticsContext;
    std::optional<MacAnalyticsValue> m_lastStopOutcome;
};

} // namespace marl
