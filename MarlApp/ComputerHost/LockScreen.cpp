/*
 * Turns the session's lock and unlock requests into bounded waits: a request goes out once, then
 * isLocked is polled on the injected clock until the state shows or the polls run out. Opening
 * keeps a fixed order of waking, waiting for a display, checking the lock again and only then
 * asking.
 */
#include "ComputerHost/LockScreen.h"

#include "Runtime/Clock.h"

namespace marl::LockScreen {

QCoro::Task<bool> lockNow(MacUnlockSystem &system, Clock &clock)
{
    if (!system.requestLock())
        co_return false;
    for (int i = 0; i < lockPolls && !system.isLocked(); ++i)
        co_await sleepFor(clock, lockPoll);
    co_return system.isLocked();
}

QCoro::Task<LockScreenOutcome> open(MacUnlockSystem &system, Clock &clock, CancelToken attempt)
{
    using Kind = LockScreenOutcome::Kind;
    if (attempt.isCancelled())
        co_return LockScreenOutcome::of(Kind::cancelled);
    if (!system.isLocked())
        co_return LockScreenOutcome::of(Kind::notLocked);
    system.declareUserActivity();
    if (!co_await sleepFor(clock, wakePause, attempt))
        co_return LockScreenOutcome::of(Kind::cancelled);
    for (int i = 0; i < displayPolls && !system.displayOn(); ++i) {
        if (!co_await sleepFor(clock, displayPoll, attempt))
            co_return LockScreenOutcome::of(Kind::cancelled);
    }
    if (!system.displayOn())
        co_return LockScreenOutcome::of(Kind::noScreen);
    if (attempt.isCancelled())
        co_return LockScreenOutcome::of(Kind::cancelled);
    // Somebody may have unlocked during the waits above, up to 1.2 s + 8 × 0.25 s = 3.2 s; ending
    // here sends no request, so no lock is owed.
    if (!system.isLocked())
        co_return LockScreenOutcome::of(Kind::notLocked);
    if (!system.requestUnlock())
        co_return LockScreenOutcome::failed(stayedLocked);
    // Cancelling now no longer matters to the session: the request was sent, so the wait goes on
    // and the caller learns whether the lock screen went.
    for (int i = 0; i < unlockPolls; ++i) {
        co_await sleepFor(clock, unlockPoll);
        if (!system.isLocked())
            co_return LockScreenOutcome::of(Kind::unlocked);
    }
    // Marked as requested, unlike the refusal above, so that the caller still locks later.
    co_return LockScreenOutcome::failed(stayedLocked, true);
}

} // namespace marl::LockScreen
