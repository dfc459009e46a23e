// The hold-by-hold conversation of the keep-awake controller with the helper: taking and renewing
// the hold, releasing it, reading and reconciling the helper's status, ending a hold, reporting
// outcomes, following the lid while holding, and the release before quitting.
#include "AwakeControl/AwakeController.h"

#include "Logging/Logging.h"

#include <cmath>

namespace marl {

namespace {

QString unverifiedSentence()
{
    return QStringLiteral("The helper could not verify the sleep setting. Try again.");
}

QString otherSessionSentence()
{
    return QStringLiteral("Another Marl session is managing lid-closed mode.");
}

// Seconds since the epoch become milliseconds by rounding, not cutting: 1.2346 gives 1235 ms where
// a plain cast would give 1234. An empty date stays empty.
std::optional<QDateTime> dateOf(const std::optional<AwakeDate> &date)
{
    if (!date)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*date * 1000.0)), Qt::UTC);
}

// An empty list counts as all built-in, because all_of is true for no elements. lidChanged() then
// still calls sleepNow(), while displayCheck() finds no display to act on.
bool allBuiltIn(const QList<DisplayInfo> &displays)
{
    return std::all_of(displays.begin(), displays.end(), [](const DisplayInfo &d) { return d.builtIn; });
}

} // namespace

// Serves both the first request and the renewals. The arguments are copies, so they outlive each
// wait, but the controller may not: after every co_await, self is checked before another member is
// touched.
QCoro::Task<void> AwakeController::hold(AwakePlan plan, QUuid analyticsContext)
{
    QPointer<AwakeController> self(this);
    if (m_quitting || !m_plan.isHold())
        co_return;
    AwakeHoldRequest request;
    request.holdId = m_holdId;
    if (plan.until)
        request.until = awakeDate(*plan.until);
    request.leaseSeconds = leaseSeconds;
    request.batteryFloor = m_settings.batteryFloor;
    request.reason = plan.reason;
    // The id is the same for the first request and for renewals; this flag tells them apart.
    request.renew = m_holding;
    const HelperResult<AwakeHelperStatus> answer = co_await m_helper.hold(request);
    if (!self)
        co_return;

    std::optional<HelperFailure> failure;
    if (answer) {
        const AwakeHelperStatus status = *answer;
        setHelperStatus(status);
        // Only an active status carrying our own id confirms the hold. If sleepDisabled is
        // anything but true, the hold exists without proof that sleep is off, so it is released
        // instead of being shown as on.
        const bool ours = status.active && status.holdId == m_holdId;
        if (ours && status.sleepDisabled != true) {
            co_await releaseUnconfirmedHold(m_holdId, analyticsContext, unverifiedSentence());
            co_return;
        }
        if (ours) {
            const QDateTime now = m_clock.now();
            setHelperNeedsRepair(false);
            m_lastRenewal = now;
            // A hold a new helper took up after the last one left is said to be so.
            setLastError(std::exchange(m_helperLost, false) && m_holding ? std::optional(helperRestartedSentence())
                                                                         : std::nullopt);
            // Runs on the first confirmation only, so renewals keep the original start time and do
            // not record a second start. The hold is marked before the check below because
            // release() returns at once unless m_holding is set.
            if (!m_holding) {
                setHolding(true);
                setHeldSince(now);
                m_holdAnalyticsContext = analyticsContext;
                recordHold(MacAnalyticsValue::started, analyticsContext);
                qCInfo(logAwake, "lid-closed mode on");
            }
            if (!m_quitting && m_plan.isHold()) {
                beginActivity();
                m_lid->refresh();
                co_return;
            }
            // Quitting began, or the plan changed, while the request was under way.
            co_await release(QStringLiteral("cancelled start"));
            co_return;
        }
        // An answer that arrived but names no hold, or a different one, goes down the same failure
        // path as an error.
        failure = HelperFailure::user(QStringLiteral("The helper did not confirm lid-closed mode. Check its status and try again."));
    } else {
        failure = answer.error();
    }

    // The registration is read again because a missing approval may explain the failure; it is
    // then recorded as pending instead of failed, and no error is shown.
    const HelperState after = co_await m_helper.readState();
    if (!self)
        co_return;
    setHelperState(after);
    recordHold(m_helperState.kind == HelperState::Kind::requiresApproval ? MacAnalyticsValue::pending : MacAnalyticsValue::failed,
               analyticsContext);
    if (const HelperCommandRejection *rejection = failure->rejection()) {
        const HelperCommandRejection refused = *rejection;
        setHelperStatus(refused.status);
        // A rejection can still report our id. It is released unless it was already held, is
        // active and has sleep verified off: a refused renewal of such a hold leaves it standing
        // and only reports the error further down.
        if (refused.status.holdId == m_holdId
            && !(m_holding && refused.status.active && refused.status.sleepDisabled == true)) {
            co_await releaseUnconfirmedHold(m_holdId, analyticsContext, refused.message);
            co_return;
        }
        // Another id means another hold is in the way. m_otherHoldId must be set before
        // finishHold(), which reads it to record the stop as pending instead of completed.
        if (refused.status.holdId && *refused.status.holdId != m_holdId) {
            m_otherHoldId = refused.status.holdId;
            if (m_holding)
                finishHold(endNow(AwakeEndReason::released), false);
            setLastError(refused.message);
            setHelperNeedsRepair(true);
            co_return;
        }
    }
    // Applies to a first request only. After a lost reply to a renewal the hold is already known
    // as ours, and noteHelperEnded() asks whether it still stands.
    if (!m_holding && failure->isConnection(HelperConnectionError::holdReplyLost)) {
        // The helper may have applied the hold: release it rather than leave sleep disabled.
        setHelperNeedsRepair(true);
        co_await releaseUnconfirmedHold(m_holdId, analyticsContext, failure->text());
        co_return;
    }
    if (m_helperState.kind == HelperState::Kind::requiresApproval) {
        setHelperNeedsRepair(false);
        setLastError(std::nullopt);
        co_return;
    }
    setLastError(failure->text());
    setHelperNeedsRepair(failure->connection() != nullptr);
    if (m_holding && m_helperLost) {
        // No helper took the hold up again: nothing holds it any more.
        setLastError(helperLostSentence());
        finishHold(endNow(AwakeEndReason::failed), true);
        co_return;
    }
    // A failed renewal alone does not end the hold; the helper's own status decides.
    if (m_holding)
        co_await noteHelperEnded();
}

// Gives no result: callers look at m_holding afterwards. It is cleared only when the helper's
// answer shows our hold gone, so after a failure the hold stays on record and can be released
// again.
QCoro::Task<void> AwakeController::release(QString reason)
{
    QPointer<AwakeController> self(this);
    if (!m_holding)
        co_return;
    MacAnalyticsValue outcome = MacAnalyticsValue::failed;
    const HelperResult<AwakeHelperStatus> answer = co_await m_helper.release(m_holdId);
    if (!self)
        co_return;
    std::optional<HelperFailure> failure;
    if (answer) {
        setHelperStatus(*answer);
        // Both conditions are needed. An inactive status that still carries an id means normal
        // sleep is not yet restored, which counts as pending.
        if (!answer->active && !answer->holdId) {
            setLastError(std::nullopt);
            finishHold(endNow(AwakeEndReason::released), false);
            qCInfo(logAwake, "lid-closed mode off (%s)", qUtf8Printable(reason));
            co_return;
        }
        outcome = MacAnalyticsValue::pending;
        failure = HelperFailure::user(
            QStringLiteral("The helper has not finished restoring normal sleep. Try turning lid-closed mode off again."));
    } else {
        failure = answer.error();
    }
    setLastError(failure->text());
    // For a hold whose release was already in doubt, the status gets the last word. With an id
    // present, ours is gone if the ids differ; with none, it is gone if nothing is active.
    if (m_releasePending) {
        const HelperResult<AwakeHelperStatus> status = co_await m_helper.status();
        if (!self)
            co_return;
        if (status && (status->holdId ? *status->holdId != m_holdId : !status->active)) {
            setHelperStatus(*status);
            // Set before finishHold() so that the stop is recorded as pending when another
            // session's hold remains.
            m_otherHoldId = status->holdId;
            setLastError(status->holdId ? std::optional<QString>(otherSessionSentence()) : std::nullopt);
            finishHold(endNow(AwakeEndReason::released), false);
            qCInfo(logAwake, "lid-closed mode off (%s)", qUtf8Printable(reason));
            co_return;
        }
    }
    // A rejected release that reports our hold as inactive but still listed is under way, not
    // failed.
    if (const HelperCommandRejection *rejection = failure->rejection();
        rejection && !rejection->status.active && rejection->status.holdId == m_holdId)
        outcome = MacAnalyticsValue::pending;
    recordStop(outcome);
}

// Takes the given id on as a held one, since release() does nothing without m_holding and sends
// m_holdId. m_releasePending makes release() check the status if the first answer does not settle
// it, and lets readHelperStatus() try again later.
QCoro::Task<void> AwakeController::releaseUnconfirmedHold(QUuid id, QUuid analyticsContext, QString message)
{
    QPointer<AwakeController> self(this);
    // If hold() has just recorded the same outcome, recordHold() drops this repeat.
    recordHold(MacAnalyticsValue::failed, analyticsContext);
    m_holdId = id;
    setHolding(true);
    m_releasePending = true;
    setLastError(message);
    co_await release(QStringLiteral("unconfirmed sleep setting"));
    if (!self)
        co_return;
    // The confirmed release cleared it; the user still learns why the hold did not start.
    if (!m_holding && m_settings.mode != AwakeMode::off && !m_otherHoldId)
        setLastError(message);
}

QCoro::Task<void> AwakeController::readHelperStatus()
{
    QPointer<AwakeController> self(this);
    // Taken before the first wait, so that if the analytics context changes meanwhile,
    // recordHold() sees the mismatch and records nothing.
    const QUuid context = m_analytics.context();
    const HelperState helper = co_await m_helper.readState();
    if (!self)
        co_return;
    setHelperState(helper);
    if (m_helperState.kind != HelperState::Kind::enabled)
        co_return;
    const HelperResult<AwakeHelperStatus> answer = co_await m_helper.status();
    if (!self)
        co_return;
    if (!answer) {
        setLastError(answer.error().text());
        setHelperNeedsRepair(answer.error().connection() != nullptr);
        co_return;
    }
    const AwakeHelperStatus status = *answer;
    // Without an id such a hold can be neither compared nor released, so the last known status is
    // kept.
    if (status.active && !status.holdId) {
        setLastError(QStringLiteral("The helper reported an active hold without an identifier. Check its status again."));
        setHelperNeedsRepair(false);
        co_return;
    }
    setHelperNeedsRepair(false);
    setLastError(std::nullopt);
    setHelperStatus(status);

    // Settles a release left open earlier. If our hold is gone and no other is listed, the work is
    // done; if another is listed, control goes on to the check below, which reports it.
    if (m_releasePending && m_holding) {
        const bool stillOurs = status.holdId ? *status.holdId == m_holdId : status.active;
        if (!stillOurs) {
            m_otherHoldId = status.holdId;
            finishHold(endNow(AwakeEndReason::released), false);
            if (!m_otherHoldId)
                co_return;
        }
    }
    // While the helper still lists the other session's hold, this return keeps it from being taken
    // over as ours below.
    if (m_otherHoldId && status.holdId == m_otherHoldId) {
        setHelperNeedsRepair(true);
        setLastError(otherSessionSentence());
        co_return;
    }
    m_otherHoldId.reset();

    if (status.active) {
        // The id is present here, since an active status without one has already returned. A hold
        // with unverified sleep or an open release is released, not resumed.
        if (status.sleepDisabled != true || m_releasePending) {
            co_await releaseUnconfirmedHold(*status.holdId, context, unverifiedSentence());
            co_return;
        }
        if (m_holding)
            co_return;
        // A hold of ours from before (this session, or before the application restarted).
        m_holdId = *status.holdId;
        // The start time comes from the helper, and m_lastRenewal stays empty until hold()
        // confirms a renewal. No analytics context is set, so recordStop() records nothing for
        // this hold.
        setHolding(true);
        setHeldSince(dateOf(status.startedAt));
        m_lastRenewal.reset();
        beginActivity();
        evaluate();
        co_return;
    }
    // An end already noted is not handled twice. Otherwise an old batteryFloor end would switch
    // the mode off again after the user had turned it back on.
    if (!m_holding && !status.holdId && status.lastEnd == m_lastEnd)
        co_return;
    reconcileEnded(status);
}

// If the status call fails or the hold is still active, the hold is left as it is.
QCoro::Task<void> AwakeController::noteHelperEnded()
{
    QPointer<AwakeController> self(this);
    const HelperResult<AwakeHelperStatus> answer = co_await m_helper.status();
    if (!self || !answer)
        co_return;
    setHelperStatus(*answer);
    if (!answer->active)
        reconcileEnded(*answer);
}

// Expects an inactive status. With no id the hold is over, and onHoldEnded is told only if we were
// holding; with an id it is kept as a pending release. A missing lastEnd is taken as failed.
void AwakeController::reconcileEnded(const AwakeHelperStatus &status)
{
    const AwakeEnd end = status.lastEnd.value_or(endNow(AwakeEndReason::failed));
    if (!status.holdId) {
        if (m_holding)
            finishHold(end, true);
        else
            setLastEnd(end);
    } else {
        // The helper is still restoring normal sleep for that hold.
        m_holdId = *status.holdId;
        setHolding(true);
        m_releasePending = true;
        setLastError(QStringLiteral("The helper is still restoring normal sleep."));
    }
    if (end.reason == AwakeEndReason::batteryFloor || end.reason == AwakeEndReason::batteryUnreadable
        || end.reason == AwakeEndReason::criticalHeat) {
        // The user turns the mode on again once the cause is gone.
        AwakeSettings off = m_settings;
        off.mode = AwakeMode::off;
        off.until.reset();
        off.bootSession.reset();
        save(off);
        setPlan(AwakePlanState::idle());
    }
}

// The one path out of a hold. recordStop() comes first because it needs the analytics context and
// last outcome cleared just below, and the callback comes last so that it sees the finished state.
void AwakeController::finishHold(const AwakeEnd &end, bool notify)
{
    recordStop(stopOutcome(end.reason, m_otherHoldId.has_value()));
    m_lastStopOutcome.reset();
    m_holdAnalyticsContext.reset();
    m_lastHoldOutcome.reset();
    setHolding(false);
    m_releasePending = false;
    m_helperLost = false;
    setHeldSince(std::nullopt);
    m_lastRenewal.reset();
    // A fresh id keeps a late status about the old hold from matching the next one.
    m_holdId = QUuid::createUuid();
    setLastEnd(end);
    m_activity.end();
    stopDisplayChecks();
    m_lid->refresh();
    if (notify && onHoldEnded)
        onHoldEnded(end);
}

// A failure outranks everything else. An end such as batteryFloor counts as completed, or as
// pending while another hold remains.
MacAnalyticsValue AwakeController::stopOutcome(AwakeEndReason reason, bool otherHoldActive)
{
    if (reason == AwakeEndReason::failed)
        return MacAnalyticsValue::failed;
    return otherHoldActive ? MacAnalyticsValue::pending : MacAnalyticsValue::completed;
}

// Skips outcomes from an older analytics context and immediate repeats. finishHold() clears the
// last outcome, so the next hold reports afresh.
void AwakeController::recordHold(const MacAnalyticsValue &outcome, const QUuid &context)
{
    if (context != m_analytics.context() || m_lastHoldOutcome == outcome)
        return;
    m_lastHoldOutcome = outcome;
    if (m_analytics.capture)
        m_analytics.capture(MacAnalyticsValue::hold, outcome);
}

// Release attempts that fail twice and then succeed record failed once, then completed.
void AwakeController::recordStop(const MacAnalyticsValue &outcome)
{
    if (!m_holdAnalyticsContext || *m_holdAnalyticsContext != m_analytics.context() || m_lastStopOutcome == outcome)
        return;
    m_lastStopOutcome = outcome;
    if (m_analytics.capture)
        m_analytics.capture(MacAnalyticsValue::stop, outcome);
}

// hold() calls this on each renewal, so an activity already running is left alone.
void AwakeController::beginActivity()
{
    if (!m_activity.active())
        m_activity.begin(activityReason);
}

void AwakeController::lidChanged(bool closed)
{
    if (!m_holding)
        return;
    stopDisplayChecks();
    if (closed && m_settings.darkenDisplay) {
        // With an external display online the displays are left alone.
        if (allBuiltIn(m_displays.onlineDisplays()))
            m_displays.sleepNow();
        // Starts even with an external display online, so that once it is unplugged the next check
        // can darken the built-in one.
        m_displayTimer = std::make_unique<Repeater>(m_clock, [this] { displayCheck(); });
        m_displayTimer->start(displayCheckInterval);
    }
    if (!closed)
        m_displays.wake();
    evaluate();
}

void AwakeController::displayCheck()
{
    if (!m_holding || !m_lid->closed() || !m_settings.darkenDisplay) {
        stopDisplayChecks();
        return;
    }
    const QList<DisplayInfo> displays = m_displays.onlineDisplays();
    // Returns without stopping the timer, because the external display may go away later.
    if (!allBuiltIn(displays))
        return;
    const auto builtIn = std::find_if(displays.begin(), displays.end(), [](const DisplayInfo &d) { return d.builtIn; });
    // Woken meanwhile (a key press, the session's own power settings): dark again.
    if (builtIn != displays.end() && !builtIn->asleep)
        m_displays.sleepNow();
}

void AwakeController::stopDisplayChecks()
{
    // Deleted later: this may run from inside the timer's own callback.
    if (m_displayTimer) {
        m_displayTimer->stop();
        // Empties m_displayTimer at once, so lidChanged() can install a new timer before the old
        // one is deleted.
        Repeater *timer = m_displayTimer.release();
        QMetaObject::invokeMethod(this, [timer] { delete timer; }, Qt::QueuedConnection);
    }
}

// True means quitting may go on; false means the hold could not be released or the controller is
// gone.
QCoro::Task<bool> AwakeController::prepareToQuit()
{
    QPointer<AwakeController> self(this);
    // Set before waiting, so that a hold() in progress sees it when its answer arrives and
    // releases what it took.
    m_quitting = true;
    if (const std::shared_ptr<Waker> running = m_operation) {
        co_await wait(running);
        if (!self)
            co_return false;
    }
    if (m_holding) {
        co_await release(QStringLiteral("quit"));
        if (!self)
            co_return false;
    }
    if (m_holding) {
        // Lifted again, because hold() refuses to run while it is set and the hold is still in
        // place.
        m_quitting = false;
        co_return false;
    }
    if (m_timer)
        m_timer->cancel();
    co_return true;
}

} // namespace marl
