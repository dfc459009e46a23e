/*
 * Turns the saved settings, the power readings and the helper's registration into holds that are
 * taken, renewed and released through the helper. turnOn(), turnOff(), extend() and update() save
 * new settings and then ask for an evaluation or a repair; evaluate() reads the registration and
 * decide() plans and starts at most one operation through perform(). A decision that falls while
 * an operation runs is put off until that operation ends. The coroutines can resume after the
 * controller is gone, so they hold a QPointer and test it after a wait before touching any member.
 */
#include "AwakeControl/AwakeController.h"

#include "Analytics/MacAnalytics.h"
#include "AwakeShared/BootSession.h"
#include "Defaults/UserDefaults.h"
#include "Logging/Logging.h"

#include <algorithm>
#include <cmath>

namespace marl {

using namespace std::chrono_literals;

namespace {

QString approvalSentence()
{
    return QStringLiteral("Allow the Marl helper when your system asks for it to keep your computer awake.");
}

QString notRegisteredSentence()
{
    return QStringLiteral("Turn on the Marl helper to keep your computer awake with the lid closed.");
}

QDateTime afterSeconds(const QDateTime &time, double seconds)
{
    return time.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

} // namespace

// Both functions hold the analytics weakly. Once it is destroyed, context gives a null id and
// capture does nothing, so the reporting may outlive its target.
AwakeAnalytics AwakeAnalytics::of(MacAnalytics &analytics)
{
    QPointer<MacAnalytics> target(&analytics);
    AwakeAnalytics reporting;
    reporting.context = [target] { return target ? target->context() : QUuid(); };
    reporting.capture = [target](const MacAnalyticsValue &action, const MacAnalyticsValue &outcome) {
        if (target)
            target->capture(MacAnalyticsEvent::awakeResult,
                            {{MacAnalyticsProperty::action, action}, {MacAnalyticsProperty::outcome, outcome}});
    };
    return reporting;
}

// The pointers in the dependencies are dereferenced here and kept as references, so each must be
// set and must outlive the controller. The two monitors are children and go with it. Nothing is
// watched or planned until start().
AwakeController::AwakeController(AwakeControllerDependencies dependencies, QObject *parent)
    : AppModelAwake(parent), m_defaults(*dependencies.defaults), m_clock(*dependencies.clock),
      m_helper(*dependencies.helper), m_displays(*dependencies.displays), m_activity(*dependencies.activity),
      m_analytics(std::move(dependencies.analytics)), m_bootSession(std::move(dependencies.bootSession)),
      m_lid(new LidMonitor(*dependencies.lid, m_clock, this)), m_power(new PowerMonitor(*dependencies.power, this)),
      m_lastTick(m_clock.now())
{
    // Fills in the functions the caller may leave empty, so that later code can call both without
    // testing them. The capture function is not filled in and has to be tested before use.
    if (!m_bootSession)
        m_bootSession = [] { return BootSession::current(); };
    if (!m_analytics.context)
        m_analytics.context = [] { return QUuid(); };

    // Stored settings that cannot be read give the defaults; the stored bytes stay as they are.
    AwakeSettings loaded;
    if (const auto data = m_defaults.data(settingsKey)) {
        if (const auto decoded = AwakeSettings::decode(*data))
            loaded = *decoded;
    }
    const QString boot = m_bootSession();
    // An unreadable boot id is passed on as no id, so that the placeholder text is not compared
    // with a stored id as if it named a boot.
    const std::optional<QString> current = boot == BootSession::unknown() ? std::nullopt : std::optional<QString>(boot);
    const AwakeSettings::Resumed resumed = loaded.resumed(current);
    m_settings = resumed.settings;
    if (resumed.restarted) {
        const AwakeEnd end = endNow(AwakeEndReason::restartRecovery);
        // Set directly, without the setter, since nothing can be connected to the signals during
        // construction. The copy in m_restartEnd waits for start(), because the model sets
        // onHoldEnded after the controller exists.
        m_lastEnd = end;
        m_restartEnd = end;
        qCInfo(logAwake, "lid-closed mode off after a restart");
    }
    // m_settings already has this value, so the setter inside save() stays silent and the call
    // serves for its write. Without a difference nothing is written, which is what leaves
    // unreadable stored bytes in place.
    if (m_settings != loaded)
        save(m_settings);

    // power() and lidClosed() read straight from the monitors and have no setter here, so the
    // monitors' own signals are passed on as stateChanged.
    connect(m_power, &PowerMonitor::changed, this, &AppModelAwake::stateChanged);
    connect(m_lid, &LidMonitor::closedChanged, this, &AppModelAwake::stateChanged);
    QPointer<AwakeController> self(this);
    m_helper.onStateMayHaveChanged = [self] {
        if (self)
            self->refreshHelperState();
    };
    m_helper.onHelperLeft = [self] {
        if (self)
            self->helperLeft();
    };
}

AwakeController::~AwakeController()
{
    // The helper is not owned and may live on, so its callbacks are taken back. Cancelling the
    // token ends the loop, which holds no owning reference to the controller.
    m_helper.onStateMayHaveChanged = nullptr;
    m_helper.onHelperLeft = nullptr;
    if (m_timer)
        m_timer->cancel();
}

AwakeEnd AwakeController::endNow(AwakeEndReason reason) const
{
    return AwakeEnd{reason, awakeDate(m_clock.now())};
}

// ---- observed setters ----

void AwakeController::setSettings(const AwakeSettings &value)
{
    // The pattern of all the setters below: an equal value is silent, and the new value is stored
    // before the signals go out, so a slot that reads the controller back sees it. The property's
    // own signal comes first, then stateChanged for those who watch the whole.
    if (value == m_settings)
        return;
    m_settings = value;
    emit settingsChanged();
    emit stateChanged();
}

void AwakeController::setHelperState(const HelperState &value)
{
    if (value == m_helperState)
        return;
    m_helperState = value;
    emit helperStateChanged();
    emit stateChanged();
}

void AwakeController::setHelperStatus(const std::optional<AwakeHelperStatus> &value)
{
    if (value == m_helperStatus)
        return;
    m_helperStatus = value;
    emit helperStatusChanged();
    emit stateChanged();
}

void AwakeController::setPlan(const AwakePlanState &value)
{
    if (value == m_plan)
        return;
    m_plan = value;
    emit planChanged();
    emit stateChanged();
}

void AwakeController::setHolding(bool value)
{
    if (value == m_holding)
        return;
    m_holding = value;
    emit holdingChanged();
    emit stateChanged();
}

void AwakeController::setWorking(bool value)
{
    if (value == m_working)
        return;
    m_working = value;
    emit workingChanged();
    emit stateChanged();
}

void AwakeController::setLastError(const std::optional<QString> &value)
{
    if (value == m_lastError)
        return;
    m_lastError = value;
    emit lastErrorChanged();
    emit stateChanged();
}

void AwakeController::setLastEnd(const std::optional<AwakeEnd> &value)
{
    if (value == m_lastEnd)
        return;
    m_lastEnd = value;
    emit lastEndChanged();
    emit stateChanged();
}

void AwakeController::setHeldSince(const std::optional<QDateTime> &value)
{
    if (value == m_heldSince)
        return;
    m_heldSince = value;
    emit heldSinceChanged();
    emit stateChanged();
}

void AwakeController::setHelperNeedsRepair(bool value)
{
    if (value == m_helperNeedsRepair)
        return;
    m_helperNeedsRepair = value;
    emit helperNeedsRepairChanged();
    emit stateChanged();
}

// ---- start, the loop and the one operation ----

void AwakeController::start()
{
    // A second call would start a second loop beside the first.
    if (m_started)
        return;
    m_started = true;
    refreshHelperState();
    QPointer<AwakeController> self(this);
    m_lid->onChange = [self](bool closed) {
        if (self)
            self->lidChanged(closed);
    };
    m_power->onChange = [self] {
        if (self)
            self->evaluate();
    };
    m_lid->start();
    m_power->start();
    m_timer = std::make_unique<CancelSource>();
    runLoop(self, &m_clock, m_timer->token());
    // Reported once: the stored end is cleared before the callback runs, so nothing the callback
    // does can bring it up again.
    if (m_restartEnd) {
        const AwakeEnd end = *m_restartEnd;
        m_restartEnd.reset();
        if (onHoldEnded)
            onHoldEnded(end);
    }
}

// Static, with the clock passed apart from the controller, because the coroutine may still be
// suspended when the controller goes. It reads the helper's status once before the first
// evaluation, then evaluates every 15 seconds until the token is cancelled.
QCoro::Task<void> AwakeController::runLoop(QPointer<AwakeController> self, Clock *clock, CancelToken token)
{
    if (self) {
        // The local shared pointer keeps the waker alive during the wait, since runOperation()
        // drops the controller's own reference before it fires.
        if (const std::shared_ptr<Waker> running = self->m_operation)
            co_await wait(running);
        if (self) {
            if (const std::shared_ptr<Waker> read = self->performStatusRead())
                co_await wait(read);
        }
    }
    while (!token.isCancelled()) {
        if (self)
            self->evaluate();
        co_await sleepFor(*clock, loopInterval, token);
    }
}

void AwakeController::save(const AwakeSettings &settings)
{
    // Storing does not plan. Callers ask for an evaluation themselves, and decide() can save from
    // within one without starting another.
    setSettings(settings);
    // A confirmed hold is renewed with the new settings at the next evaluation.
    m_lastRenewal.reset();
    m_defaults.setValue(settingsKey, settings.encode());
}

// Admits one operation at a time. Null means that nothing was started, because one is running or
// the application is quitting; otherwise the waker fires when the operation has ended.
std::shared_ptr<Waker> AwakeController::perform(Operation operation)
{
    if (m_quitting || m_operation)
        return nullptr;
    setWorking(true);
    auto done = Waker::make();
    // Must be set before runOperation(), which starts running at once and may finish before it
    // returns. Set afterwards, the finished waker would stay here and block every later operation.
    m_operation = done;
    runOperation(QPointer<AwakeController>(this), std::move(operation), done);
    return done;
}

// Owns the operation by value, so the function and what it captured last for the whole wait.
QCoro::Task<void> AwakeController::runOperation(QPointer<AwakeController> self, Operation operation,
                                                std::shared_ptr<Waker> done)
{
    co_await operation();
    if (self) {
        // The slot is freed before the postponed evaluation is asked for, because that evaluation
        // may need to start an operation of its own. However many decisions were put off
        // meanwhile, one evaluation makes up for them, as it reads everything afresh.
        self->m_operation.reset();
        self->setWorking(false);
        if (self->m_evaluationPending) {
            self->m_evaluationPending = false;
            self->evaluate();
        }
    }
    // Fires even when the controller is gone, or those waiting on this operation would stay
    // suspended.
    done->fire(1);
}

std::shared_ptr<Waker> AwakeController::performStatusRead()
{
    // The captured pointer is used before runOperation() first suspends, while the controller
    // still exists.
    return perform([this] { return readHelperStatus(); });
}

std::shared_ptr<Waker> AwakeController::performRepair(QUuid context)
{
    return perform([this, context] { return repairRegistration(context); });
}

std::shared_ptr<Waker> AwakeController::performRelease(QString reason)
{
    return perform([this, reason] { return release(reason); });
}

void AwakeController::refreshHelperState()
{
    // Shows the state the helper connection has at hand right away; the read that follows corrects
    // it when the answer arrives.
    setHelperState(m_helper.state());
    readHelperState(QPointer<AwakeController>(this), ++m_helperRead);
}

QCoro::Task<void> AwakeController::readHelperState(QPointer<AwakeController> self, quint64 read)
{
    if (!self)
        co_return;
    const HelperState state = co_await self->m_helper.readState();
    // Answers can arrive out of order. If read 5 starts while read 4 is waiting, the answer to 4
    // finds m_helperRead at 5 and is dropped, so an older state does not overwrite a newer one.
    if (self && self->m_helperRead == read)
        self->setHelperState(state);
}

QString AwakeController::helperLostSentence()
{
    return QStringLiteral("The Marl helper stopped, so your computer may sleep with the lid closed.");
}

QString AwakeController::helperRestartedSentence()
{
    return QStringLiteral("The Marl helper stopped and was started again. Your computer stays awake with the lid closed.");
}

void AwakeController::helperLeft()
{
    // Outside a hold no lock is lost, and the helper leaving the bus needs no action.
    if (!m_holding || m_quitting)
        return;
    qCWarning(logAwake, "the helper left the bus during a hold");
    // Its lock on logind died with it: renew at once, through the helper the bus starts next.
    m_helperLost = true;
    // Without this, decide() would take the last renewal as still fresh and could do nothing for
    // up to a minute. m_holding stays true meanwhile; m_helperLost makes decide() keep the message
    // about the loss if the helper cannot be used.
    m_lastRenewal.reset();
    setLastError(helperLostSentence());
    evaluate();
}

void AwakeController::evaluate()
{
    if (m_quitting)
        return;
    evaluateWhenRead(QPointer<AwakeController>(this), ++m_evaluation);
}

// Two counters do different work: m_evaluation settles who decides, m_helperRead whose answer is
// stored. If refreshHelperState() starts a later read during the wait, this evaluation still
// decides, but with the state known by then and without storing its own older answer.
QCoro::Task<void> AwakeController::evaluateWhenRead(QPointer<AwakeController> self, quint64 evaluation)
{
    if (!self)
        co_return;
    const quint64 read = ++self->m_helperRead;
    const HelperState helper = co_await self->m_helper.readState();
    if (!self || self->m_evaluation != evaluation)
        co_return;
    if (self->m_helperRead == read)
        self->setHelperState(helper);
    self->decide();
}

// Takes the readings and plans first, even when it cannot act, so the views see a current plan.
// Then come the reasons to wait, then the release or the hold that the plan asks for. It expects
// m_helperState to have just been read, so call evaluate() instead.
void AwakeController::decide()
{
    // Tested again because quitting may have begun while the registration was being read.
    if (m_quitting)
        return;
    const QDateTime now = m_clock.now();
    const bool running = tasksRunning && tasksRunning();
    if (running)
        m_lastTaskActivity = now;
    // Counts the time since the previous decision, within 0 to 60 seconds. A usual round reports
    // 15; a clock set back reports 0; ten minutes asleep report 60, so time the computer spent
    // suspended is mostly left out.
    if (m_holding && onAwakeSeconds)
        onAwakeSeconds(std::clamp(double(m_lastTick.msecsTo(now)) / 1000.0, 0.0, 60.0));
    // Moved on even without a hold, so that the first decision of a new hold does not count the
    // time before it.
    m_lastTick = now;
    // Heat has no change notice here: it is read at every evaluation.
    m_power->refresh();
    setPlan(AwakePlanner::plan(m_settings, AwakeInputs{now, m_power->onExternalPower(), running, m_lastTaskActivity}));

    // runOperation() sees this flag when the operation ends and evaluates again.
    if (m_working) {
        m_evaluationPending = true;
        return;
    }
    // An outstanding release goes before the plan, even when the plan now asks for a hold; a later
    // evaluation can take a new one.
    if (m_releasePending && m_holding) {
        performRelease(QStringLiteral("pending recovery"));
        return;
    }
    switch (m_plan.kind) {
    case AwakePlanState::Kind::waiting:
    case AwakePlanState::Kind::idle:
        // Here the hold goes but the settings stay, so a waiting mode can be held again when its
        // condition is met.
        if (m_holding)
            performRelease(QStringLiteral("plan"));
        return;
    case AwakePlanState::Kind::expired: {
        // An expired time turns the mode off for good. This is saved whether or not a hold exists,
        // so that the passed end is not found again at the next evaluation.
        AwakeSettings ended = m_settings;
        ended.mode = AwakeMode::off;
        ended.until.reset();
        save(ended);
        if (m_holding)
            performRelease(QStringLiteral("expired"));
        return;
    }
    case AwakePlanState::Kind::hold:
        break;
    }
    // Keeps the loop from trying a broken helper every 15 seconds. An existing hold goes on to its
    // renewal, and a successful repair clears the flag.
    if (!m_holding && m_helperNeedsRepair)
        return;
    const QUuid context = m_analytics.context();
    switch (m_helperState.kind) {
    case HelperState::Kind::enabled: {
        // With a renewal at 12:00:00, the rounds at :15, :30 and :45 return here and the one at
        // 12:01:00 renews. A last renewal that lies in the future, after the clock was set back,
        // does not count as fresh.
        if (m_holding && m_lastRenewal && now >= *m_lastRenewal && m_lastRenewal->msecsTo(now) < renewalInterval.count())
            return;
        // Copied, because m_plan can be replaced by another decision while the operation is
        // waiting.
        const AwakePlan plan = m_plan.plan;
        perform([this, plan, context] { return hold(plan, context); });
        return;
    }
    case HelperState::Kind::requiresApproval:
        // Approval still to come is recorded as pending, not failed. Without a hold the settings
        // are left alone, so a later evaluation can take one once the helper is enabled.
        recordHold(MacAnalyticsValue::pending, context);
        setLastError(m_holding && m_helperLost ? helperLostSentence() : approvalSentence());
        if (m_holding)
            finishHold(endNow(AwakeEndReason::failed), true);
        return;
    case HelperState::Kind::notRegistered:
    case HelperState::Kind::unavailable:
        // Neither state lets a hold be taken, and nothing is registered from here: the user is
        // told to turn the helper on.
        recordHold(MacAnalyticsValue::failed, context);
        setLastError(m_holding && m_helperLost ? helperLostSentence() : notRegisteredSentence());
        if (m_holding)
            finishHold(endNow(AwakeEndReason::failed), true);
        return;
    }
}

QCoro::Task<void> AwakeController::refreshHelperStatus()
{
    QPointer<AwakeController> self(this);
    if (const std::shared_ptr<Waker> running = m_operation)
        co_await wait(running);
    // The wait may have outlasted the controller, so no member is touched before this test.
    if (!self)
        co_return;
    if (const std::shared_ptr<Waker> read = performStatusRead())
        co_await wait(read);
}

QCoro::Task<void> AwakeController::repairHelper()
{
    QPointer<AwakeController> self(this);
    // A repair asked for while another operation runs waits for it instead of being dropped.
    if (const std::shared_ptr<Waker> running = m_operation)
        co_await wait(running);
    if (!self)
        co_return;
    // The analytics context is taken when the repair starts, for recordRepair() to compare at the
    // end.
    if (const std::shared_ptr<Waker> repair = performRepair(m_analytics.context()))
        co_await wait(repair);
}

// ---- the page's and the panel's operations ----

void AwakeController::turnOn(AwakeMode mode, std::optional<double> duration)
{
    if (!m_holding)
        m_lastHoldOutcome.reset();
    AwakeSettings next = m_settings;
    next.mode = mode;
    if (mode == AwakeMode::timed) {
        // Without a duration the hold lasts an hour. At 14:00, 7200 seconds give an end of 16:00.
        // The chosen length is kept apart from the end, because extend() moves the end alone.
        const double seconds = duration.value_or(3600);
        next.until = afterSeconds(m_clock.now(), seconds);
        next.chosenDuration = seconds;
    } else {
        next.until.reset();
        next.chosenDuration.reset();
    }
    if (mode == AwakeMode::off)
        next.bootSession.reset();
    else
        next.bootSession = m_bootSession();
    save(next);
    // decide() takes no new hold while a repair is due, so an evaluation alone would do nothing
    // here. A repair that leaves the helper enabled asks for the evaluation itself.
    if (m_helperNeedsRepair)
        repairHelper();
    else
        evaluate();
}

void AwakeController::turnOff()
{
    // Taken at the moment of the request, since the release ends later, when the context may have
    // changed.
    if (m_holding && !m_holdAnalyticsContext)
        m_holdAnalyticsContext = m_analytics.context();
    AwakeSettings next = m_settings;
    // Unlike turnOn() with the off mode, this leaves the chosen duration in the settings.
    next.mode = AwakeMode::off;
    next.until.reset();
    next.bootSession.reset();
    // During a hold the message stays, because the release has yet to succeed.
    if (!m_holding)
        setLastError(std::nullopt);
    save(next);
    evaluate();
}

void AwakeController::extend(double seconds)
{
    if (m_settings.mode != AwakeMode::timed)
        return;
    const QDateTime now = m_clock.now();
    // Adds to the later of now and the present end. At 14:00 with an end of 14:30, an hour gives
    // 15:30; with an end already past at 13:50 it gives 15:00.
    const QDateTime base = m_settings.until ? std::max(now, *m_settings.until) : now;
    QDateTime until = afterSeconds(base, seconds);
    const QDateTime limit = now.addSecs(extensionLimitSeconds);
    // The limit counts from now, not from the old end, so repeated extensions cannot add up beyond
    // it.
    if (until > limit)
        until = limit;
    AwakeSettings next = m_settings;
    next.until = until;
    save(next);
    evaluate();
}

std::optional<double> AwakeController::remaining() const
{
    if (m_settings.mode != AwakeMode::timed || !m_settings.until)
        return std::nullopt;
    // 0 means the end has come but no evaluation has turned the mode off yet; no value means there
    // is no end at all.
    return std::max(0.0, double(m_clock.now().msecsTo(*m_settings.until)) / 1000.0);
}

AppModelAwake::Power AwakeController::power() const
{
    return Power{m_power->batteryPercent(), m_power->hasBattery(), m_power->onExternalPower(), m_power->thermal()};
}

void AwakeController::update(const std::function<void(AwakeSettings &)> &change)
{
    // The change works on a copy, so observers see one update with the floor already in range.
    // Even a change that alters nothing is saved and makes a present hold due for renewal.
    AwakeSettings next = m_settings;
    if (change)
        change(next);
    next.batteryFloor = AwakeSettings::clampedBatteryFloor(next.batteryFloor);
    save(next);
    evaluate();
}

void AwakeController::installHelper()
{
    // The task is not awaited: a QCoro task starts at once and runs on when its handle is dropped.
    install();
}

// Kept apart from perform(), so a prompt left open does not hold up holds and releases. A second
// caller waits for the attempt in progress and returns without a result; the outcome is in
// helperState() and lastError().
QCoro::Task<void> AwakeController::install()
{
    QPointer<AwakeController> self(this);
    // One registration at a time: the system's prompt shows once.
    if (const std::shared_ptr<Waker> registering = m_installing) {
        co_await wait(registering);
        co_return;
    }
    auto done = Waker::make();
    m_installing = done;
    co_await runInstall(self);
    if (self)
        self->m_installing.reset();
    done->fire(1);
}

QCoro::Task<void> AwakeController::runInstall(QPointer<AwakeController> self)
{
    if (!self)
        co_return;
    const HelperResult<HelperState> registered = co_await self->m_helper.registerHelper();
    if (!self)
        co_return;
    if (!registered) {
        // A cancelled registration is the user's choice and leaves no message, but the state is
        // read again in either case, since it may have changed.
        if (!registered.error().isCancelled())
            self->setLastError(registered.error().text());
        const HelperState after = co_await self->m_helper.readState();
        if (self)
            self->setHelperState(after);
        co_return;
    }
    // Waiting for approval: the user has just dismissed the system's own prompt, which the page's
    // "Open Settings" brings back; nothing opens by itself.
    self->setHelperState(*registered);
    // Clears the message of an earlier failure. No evaluation is asked for here; the loop's next
    // one acts on the new state.
    self->setLastError(std::nullopt);
}

void AwakeController::requestApproval()
{
    install();
}

QCoro::Task<void> AwakeController::repairRegistration(QUuid context)
{
    QPointer<AwakeController> self(this);
    // The hold has to end before the registration is touched, and a failed release stops the
    // repair.
    if (m_holding) {
        const HelperResult<AwakeHelperStatus> released = co_await m_helper.release(m_holdId);
        if (!self)
            co_return;
        if (!released) {
            failRepair(released.error(), context);
            co_return;
        }
        // A reply without an error is not enough: while the helper still reports activity or a
        // hold, the repair stops and stays due.
        if (released->active || released->holdId) {
            failRepair(HelperFailure::user(QStringLiteral("The helper is still restoring normal sleep. Try again after it finishes.")),
                       context);
            co_return;
        }
        finishHold(endNow(AwakeEndReason::released), false);
    }
    const HelperResult<HelperState> repaired = co_await m_helper.repair();
    if (!self)
        co_return;
    if (!repaired) {
        failRepair(repaired.error(), context);
        co_return;
    }
    setHelperState(*repaired);
    switch (repaired->kind) {
    // Waiting for approval is not a failure. The repair flag is cleared so that decide() goes past
    // its repair check and asks for the approval.
    case HelperState::Kind::requiresApproval:
        recordRepair(MacAnalyticsValue::pending, context);
        setLastError(std::nullopt);
        setHelperNeedsRepair(false);
        co_return;
    case HelperState::Kind::enabled: {
        // Being enabled does not show that the helper answers, so the repair counts as completed
        // once a status has come back.
        const HelperResult<AwakeHelperStatus> status = co_await m_helper.statusAfterRepair();
        if (!self)
            co_return;
        if (!status) {
            failRepair(status.error(), context);
            co_return;
        }
        setHelperStatus(*status);
        // Must be cleared before the evaluation below, or decide() would stop at the repair check.
        setHelperNeedsRepair(false);
        setLastError(std::nullopt);
        recordRepair(MacAnalyticsValue::completed, context);
        // Runs once this operation has ended.
        evaluate();
        co_return;
    }
    case HelperState::Kind::notRegistered:
    case HelperState::Kind::unavailable:
        break;
    }
    failRepair(HelperFailure::user(QStringLiteral("The helper is not available on this computer. Install Marl again, then try again.")),
               context);
}

// The common end of every failed repair. A cancelled one shows no message, yet the repair stays
// due and is recorded as failed.
void AwakeController::failRepair(const HelperFailure &failure, const QUuid &context)
{
    if (!failure.isCancelled())
        setLastError(failure.text());
    refreshHelperState();
    setHelperNeedsRepair(true);
    recordRepair(MacAnalyticsValue::failed, context);
}

void AwakeController::recordRepair(const MacAnalyticsValue &outcome, const QUuid &context)
{
    // An outcome is dropped when the context has changed since the repair began, so it is not
    // reported under another one.
    if (context == m_analytics.context() && m_analytics.capture)
        m_analytics.capture(MacAnalyticsValue::retry, outcome);
}

} // namespace marl
