/*
 * Runs one attempt at a time to open the computer for a refused task, and locks it again
 * afterwards. taskBlocked starts open, which prepares a display, leaves the unlocking to
 * LockScreen::open and hands the outcome to handle. That records in m_opened what is owed and,
 * without a lease, schedules close, which locks. An active lease holds the re-lock off and its end
 * starts the grace period. State is shared across awaits, so code that goes on using the object
 * after one checks a QPointer first.
 */
#include "ComputerHost/MacUnlock.h"

#include "Bundle/BundleInfo.h"
#include "ComputerHost/LiveMacUnlockSystem.h"
#include "ComputerHost/LockScreen.h"
#include "ComputerHost/TaskDisplayPreparing.h"
#include "Environment/KeychainStore.h"
#include "Runtime/Clock.h"
#include "Runtime/Waker.h"
#include "Runtime/Worker.h"

#include <QLocale>
#include <QPointer>

namespace marl {

namespace MacUnlockPolicy {

// Gives nothing for a request without a task id, a reply without a result or one without a desktop
// string. The conditions let through are the three that taskBlocked acts on.
std::optional<DesktopCondition> blocked(const BrokerRequest &request, const BrokerResponse &response)
{
    const ComputerJSON *task = request.params.member(QStringLiteral("taskId"));
    if (!task || !task->string() || task->string()->isEmpty())
        return std::nullopt;
    const ComputerJSON::Object *result = response.result();
    if (!result)
        return std::nullopt;
    const auto desktop = result->find(QStringLiteral("desktop"));
    if (desktop == result->end() || !desktop->second.string())
        return std::nullopt;
    const auto condition = fromRaw<DesktopCondition>(*desktop->second.string());
    if (condition == DesktopCondition::locked || condition == DesktopCondition::displayAsleep ||
        condition == DesktopCondition::lidClosed)
        return condition;
    return std::nullopt;
}

} // namespace MacUnlockPolicy

MacUnlock::MacUnlock(std::unique_ptr<SessionStoring> store, std::shared_ptr<MacUnlockSystem> system,
                     TaskDisplayPreparing *taskDisplay, Clock &clock, Options options, QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_system(std::move(system)), m_taskDisplay(taskDisplay),
      m_clock(clock), m_options(std::move(options))
{
    if (m_options.loginName.isEmpty())
        m_options.loginName = LiveMacUnlockSystem::loginName();
    const auto item = m_store->read();
    m_hasPassword = item && !item->isEmpty();
}

MacUnlock::~MacUnlock()
{
    // A running attempt can outlast this object, as it shares ownership of the system, the cancel
    // source and the waker. Cancelling makes its waits end early; it then finds the object gone
    // and stops.
    cancelRelock();
    if (m_attempt)
        m_attempt->cancel();
}

QString MacUnlock::keychainService()
{
    const QString identifier = BundleInfo::main().identifier();
    return (identifier.isEmpty() ? QStringLiteral("com.marlworks.marl.mac") : identifier) + QStringLiteral(".unlock");
}

std::unique_ptr<SessionStoring> MacUnlock::keychain()
{
    return std::make_unique<KeychainStore>(keychainService(), LiveMacUnlockSystem::loginName());
}

void MacUnlock::setHasPassword(bool value)
{
    if (value == m_hasPassword)
        return;
    m_hasPassword = value;
    emit hasPasswordChanged();
}

void MacUnlock::setSaving(bool value)
{
    if (value == m_saving)
        return;
    m_saving = value;
    emit savingChanged();
}

void MacUnlock::setNote(std::optional<QString> note, bool problem)
{
    if (note == m_note && problem == m_noteIsProblem)
        return;
    m_note = std::move(note);
    m_noteIsProblem = problem;
    emit noteChanged();
}

void MacUnlock::capture(const MacAnalyticsValue &action, const MacAnalyticsValue &outcome)
{
    if (m_options.capture)
        m_options.capture(MacAnalyticsEvent::computerAction,
                          {{MacAnalyticsProperty::action, action}, {MacAnalyticsProperty::outcome, outcome}});
}

QString MacUnlock::timeText() const
{
    return QLocale().toString(m_clock.now().toLocalTime().time(), QLocale::ShortFormat);
}

QCoro::Task<void> MacUnlock::save(QString password)
{
    if (m_saving)
        co_return;
    if (password.isEmpty()) {
        setNote(QStringLiteral("Enter the password that unlocks this computer."), true);
        co_return;
    }
    setSaving(true);
    // The object may be destroyed while the worker checks, so the lambda below owns its copies of
    // the system and the password.
    const QPointer<MacUnlock> self(this);
    // Named before the await: g++ 12 mishandles capturing lambdas made inside co_await.
    std::function<bool()> check = [system = m_system, password] { return system->verify(password); };
    const bool verified = co_await onWorker(std::move(check));
    password.clear();
    if (!self)
        co_return;
    if (!verified) {
        capture(MacAnalyticsValue::savePassword, MacAnalyticsValue::failed);
        setNote(QStringLiteral("This is not the password of %1 on this computer. Marl did not save it.").arg(loginName()), true);
        setSaving(false);
        co_return;
    }
    if (!m_store->write(marker)) {
        capture(MacAnalyticsValue::savePassword, MacAnalyticsValue::failed);
        setNote(QStringLiteral("Marl could not save the setting in your keyring."), true);
        setSaving(false);
        co_return;
    }
    capture(MacAnalyticsValue::savePassword, MacAnalyticsValue::completed);
    setHasPassword(true);
    // A fresh check wipes the retry state, so attempts may start again even after the third
    // failure stopped them.
    m_failures = 0;
    m_retryAfter.reset();
    m_retryNever = false;
    setNote(QStringLiteral("Saved. Marl unlocks this computer when a task needs it."), false);
    setSaving(false);
}

void MacUnlock::remove()
{
    // A lock already owed survives this: m_opened and the timer stay as they are, and an attempt
    // that has sent its request still locks again through handle.
    if (m_attempt)
        m_attempt->cancel();
    m_store->remove();
    capture(MacAnalyticsValue::removePassword, MacAnalyticsValue::completed);
    setHasPassword(false);
    m_failures = 0;
    m_retryAfter.reset();
    m_retryNever = false;
    setNote(QStringLiteral("Marl turned unlocking off. A locked computer now pauses tasks until you unlock it."), false);
}

bool MacUnlock::taskBlocked(DesktopCondition condition)
{
    if (!m_hasPassword || m_busy || m_retryNever)
        return false;
    // After a failure at 10:00:00 with the 120 s delay, refusals up to 10:01:59 start nothing and
    // one at 10:02:00 may.
    if (m_retryAfter && m_clock.now() < *m_retryAfter)
        return false;
    bool unlock = false;
    switch (condition) {
    case DesktopCondition::locked:
        unlock = true;
        break;
    case DesktopCondition::displayAsleep:
    // Starts an attempt with unlock false, which readies a screen but sends no unlock request.
    case DesktopCondition::lidClosed:
        break;
    case DesktopCondition::available:
    case DesktopCondition::notOnConsole:
        return false;
    }
    // Set before the call, because a QCoro coroutine runs at once up to its first suspension and
    // clears these members when it ends.
    m_busy = true;
    m_attempt = std::make_shared<CancelSource>();
    m_attemptDone = Waker::make();
    open(unlock, m_attempt, m_attemptDone);
    return true;
}

// Each way out fires done, also when the object is gone, since prepareToQuit may be waiting on it.
QCoro::Task<void> MacUnlock::open(bool unlock, std::shared_ptr<CancelSource> attempt, std::shared_ptr<Waker> done)
{
    const QPointer<MacUnlock> self(this);
    const CancelToken token = attempt->token();
    auto system = m_system;
    // An earlier attempt's hold is kept; taking another would overwrite its cookie, and the first
    // hold could no longer be released.
    if (!m_display)
        holdDisplay();
    Result<> prepared;
    // Without a task display only waking is left to do here; unlocking wakes the display itself.
    if (m_taskDisplay)
        prepared = co_await m_taskDisplay->prepare(token);
    else if (!unlock)
        system->declareUserActivity();
    if (!self) {
        done->fire(0);
        co_return;
    }
    if (!prepared) {
        releaseDisplay();
        // A cancelled preparation leaves no note and no delay; a real failure puts off the next
        // attempt by 60 s.
        if (!token.isCancelled() && !prepared.error().isCancelled()) {
            m_retryAfter = m_clock.now().addSecs(screenRetry.count());
            setNote(prepared.error().message(), true);
        }
    } else if (token.isCancelled()) {
        releaseDisplay();
    } else if (!unlock) {
        // Set only when nothing is recorded, so that a lock owed from an earlier attempt is not
        // forgotten.
        if (!m_opened)
            m_opened = Opened::woke;
        // If no lease follows, the timer gives the display back after leaseTimeout, 2 minutes by
        // default.
        if (!m_leaseActive)
            scheduleClose(m_options.leaseTimeout);
    } else if (const auto item = m_store->read(); !item || item->isEmpty()) {
        // The item went away or became unreadable: unlocking is off.
        setHasPassword(false);
        releaseDisplay();
    } else {
        const LockScreenOutcome outcome = co_await LockScreen::open(*system, m_clock, token);
        if (!self) {
            done->fire(0);
            co_return;
        }
        // The token is read after the attempt, because a cancel that came once the request was
        // sent does not show in the outcome.
        co_await handle(outcome, token.isCancelled());
        if (!self) {
            done->fire(0);
            co_return;
        }
    }
    m_busy = false;
    if (m_attempt == attempt) {
        m_attempt.reset();
        m_attemptDone.reset();
    }
    // Fired last, so that a waiter finds m_busy cleared and m_opened settled.
    done->fire(0);
}

QCoro::Task<void> MacUnlock::handle(LockScreenOutcome outcome, bool cancelled)
{
    using Kind = LockScreenOutcome::Kind;
    if (cancelled) {
        // The request went out before the cancel took effect, so the computer is locked at once
        // instead of after a lease. Without a request there is only the display to let go.
        if (outcome.kind == Kind::unlocked || outcome.requested) {
            if (m_opened != Opened::unlocked)
                m_opened = outcome.kind == Kind::unlocked ? Opened::unlocked : Opened::requested;
            co_await close(true);
        } else {
            releaseDisplay();
        }
        co_return;
    }
    switch (outcome.kind) {
    case Kind::unlocked:
        m_failures = 0;
        m_retryAfter.reset();
        m_opened = Opened::unlocked;
        setNote(QStringLiteral("Marl unlocked this computer for a task at %1.").arg(timeText()), false);
        // With a lease no timer is needed: leaseChanged(false) starts it when the lease ends.
        if (m_leaseActive) {
            if (!m_display)
                holdDisplay();
        } else {
            scheduleClose(m_options.leaseTimeout);
        }
        break;
    case Kind::notLocked:
        // The lock screen was gone without a request from this attempt, so it adds no debt; one
        // from before stays recorded.
        if (!m_opened)
            m_opened = Opened::woke;
        if (!m_leaseActive)
            scheduleClose(m_options.leaseTimeout);
        break;
    case Kind::noScreen:
        // A missing screen only delays the next attempt; it does not count towards the three
        // failures.
        m_retryAfter = m_clock.now().addSecs(screenRetry.count());
        setNote(QStringLiteral("Marl tried to prepare a screen, but this computer did not show the lock screen. Marl will try again."),
                true);
        releaseDisplay();
        break;
    case Kind::cancelled:
        releaseDisplay();
        break;
    case Kind::failed:
        releaseDisplay();
        // The session took the request, so its lock screen may still go: lock it again later
        // whatever it shows now.
        if (outcome.requested) {
            if (m_opened != Opened::unlocked)
                m_opened = Opened::requested;
            if (!m_leaseActive)
                scheduleClose(m_options.leaseTimeout);
        }
        ++m_failures;
        // Failures one and two each wait 120 s; the third sets m_retryNever, which holds until
        // save succeeds or remove is called.
        if (m_failures >= 3) {
            m_retryNever = true;
            setNote(outcome.message + QStringLiteral(" Marl stopped after %1 tries. Save your password again to try again.").arg(m_failures),
                    true);
        } else {
            m_retryAfter = m_clock.now().addSecs(passwordRetry.count());
            setNote(outcome.message + QStringLiteral(" Marl tries again in 2 minutes."), true);
        }
        break;
    }
}

void MacUnlock::cancelRelock()
{
    // Zero means no timer, so the id is cleared as it is cancelled and a second call does nothing.
    if (m_relock)
        m_clock.cancel(std::exchange(m_relock, 0));
}

void MacUnlock::scheduleClose(std::chrono::milliseconds after)
{
    // Replaces a pending timer, so at most one re-lock is scheduled and the latest delay counts.
    cancelRelock();
    const QPointer<MacUnlock> self(this);
    m_relock = m_clock.schedule(after, [self] {
        if (!self)
            return;
        self->m_relock = 0;
        self->close(false);
    });
}

QCoro::Task<void> MacUnlock::close(bool now)
{
    const QPointer<MacUnlock> self(this);
    // A loop, because another waiter may have started its own re-lock by the time this one
    // resumes.
    while (m_closing) {
        co_await wait(m_closing);
        if (!self)
            co_return;
    }
    // Checked after the wait, as a lease may have begun meanwhile; its end schedules the close
    // again.
    if (m_leaseActive)
        co_return;
    bool wasLocked = m_system->isLocked();
    // A request the session took but was not seen to carry out is locked over whatever it
    // shows: its lock screen may still be about to go.
    if (!owesLock() || (m_opened == Opened::unlocked && wasLocked)) {
        m_opened.reset();
        releaseDisplay();
        co_return;
    }
    auto closing = Waker::make();
    // Set before the first await below, so that a second close waits instead of locking alongside
    // this one.
    m_closing = closing;
    auto system = m_system;
    // Right after the request (a quit, a stop) its lock screen may still be clearing: a Lock sent
    // now lands on the lock screen that then goes anyway. Wait to see it go, then lock.
    bool unseen = false;
    // Waits up to 40 × 0.25 s = 10 s. If the lock screen is still there then, unseen keeps the
    // lock owed, whatever lockNow reports.
    if (now && m_opened == Opened::requested && wasLocked) {
        for (int i = 0; i < requestedUnlockPolls && system->isLocked(); ++i) {
            co_await sleepFor(m_clock, requestedUnlockPoll);
            if (!self) {
                closing->fire(0);
                co_return;
            }
        }
        wasLocked = system->isLocked();
        unseen = wasLocked;
    }
    bool locked = co_await LockScreen::lockNow(*system, m_clock);
    if (!self) {
        closing->fire(0);
        co_return;
    }
    // A refused lock request does not matter here if the lock screen that was already up still
    // shows.
    if (!locked && m_opened == Opened::requested && wasLocked)
        locked = m_system->isLocked();
    // Still the lock screen from before the request: nothing says it will not go after the quit.
    if (unseen)
        locked = false;
    // Cleared before firing, so that woken waiters leave their loop.
    m_closing.reset();
    closing->fire(0);
    if (locked) {
        // The note is for a timed re-lock that changed something; a quit, or a screen already
        // locked, stays silent.
        if (!now && !wasLocked)
            setNote(QStringLiteral("Marl locked this computer again after the task."), false);
        m_opened.reset();
    } else {
        // m_opened is kept, so the lock stays owed and is tried again after 30 s.
        setNote(QStringLiteral("Marl could not lock this computer again. Lock it from the system menu or try again."), true);
        scheduleClose(relockRetry);
    }
    releaseDisplay();
}

void MacUnlock::holdDisplay()
{
    m_display = m_system->holdDisplayAwake();
}

// Can be called repeatedly: the cookie is taken out of m_display first, so a hold is given back
// once.
void MacUnlock::releaseDisplay()
{
    if (m_taskDisplay)
        m_taskDisplay->releaseVirtualDisplay();
    if (const auto cookie = std::exchange(m_display, std::nullopt))
        m_system->allowDisplaySleep(*cookie);
}

void MacUnlock::leaseChanged(bool active)
{
    m_leaseActive = active;
    // With nothing opened the flag is enough: a running attempt reads it when it finishes.
    if (!m_opened)
        return;
    if (!active) {
        // A new lease within the grace period, 30 s by default, cancels this timer, so tasks in
        // quick succession do not lock in between.
        scheduleClose(m_options.relockGrace);
        return;
    }
    cancelRelock();
    if (!m_display)
        holdDisplay();
}

QCoro::Task<void> MacUnlock::shutdown()
{
    if (m_attempt)
        m_attempt->cancel();
    cancelRelock();
    // Must come before close, which returns without locking while a lease is active.
    m_leaseActive = false;
    co_await close(true);
}

QCoro::Task<bool> MacUnlock::prepareToQuit()
{
    const QPointer<MacUnlock> self(this);
    // Copied before the shutdown, because the attempt resets m_attemptDone when it ends.
    const std::shared_ptr<Waker> running = m_busy ? m_attemptDone : nullptr;
    co_await shutdown();
    // The cancelled attempt may still have to lock after its own request, so what is owed is known
    // only once it has finished.
    if (running && self)
        co_await wait(running);
    if (!self)
        co_return true;
    co_return !owesLock();
}

} // namespace marl
