#pragma once

#include "ComputerHost/MacUnlockSystem.h"
#include "Runtime/CancelToken.h"

#include <QCoroTask>

#include <chrono>

namespace marl {

class Clock;

// The waits around the session's lock screen, on the injected clock.
namespace LockScreen {

inline constexpr std::chrono::milliseconds lockPoll{100};
inline constexpr int lockPolls = 20;
inline constexpr std::chrono::milliseconds wakePause{1200};
inline constexpr std::chrono::milliseconds displayPoll{250};
inline constexpr int displayPolls = 8;
inline constexpr std::chrono::milliseconds unlockPoll{250};
inline constexpr int unlockPolls = 32;

inline const QString stayedLocked = QStringLiteral("The lock screen stayed after Marl asked the session to unlock.");

// Asks the session to lock and waits up to 20 × 0.1 s for the lock to show; true when locked.
QCoro::Task<bool> lockNow(MacUnlockSystem &system, Clock &clock);

// Wakes the displays, waits for a usable one, asks the session to unlock and waits up to
// 32 × 0.25 s for the lock screen to go. No password is needed or sent: the session manager
// removes its own lock screen.
QCoro::Task<LockScreenOutcome> open(MacUnlockSystem &system, Clock &clock, CancelToken attempt);

} // namespace LockScreen

} // namespace marl
