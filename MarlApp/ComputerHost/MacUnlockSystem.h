#pragma once

#include <QString>

#include <optional>

namespace marl {

// How one attempt to open the session's lock screen ended.
struct LockScreenOutcome {
    enum class Kind { failed, unlocked, notLocked, noScreen, cancelled };
    Kind kind = Kind::cancelled;
    QString message; // failed only: the sentence the user sees
    // The session accepted the request to unlock: its lock screen may still go away later.
    bool requested = false;

    static LockScreenOutcome failed(QString message, bool requested = false)
    {
        return {Kind::failed, std::move(message), requested};
    }
    static LockScreenOutcome of(Kind kind) { return {kind, {}, kind == Kind::unlocked}; }
    bool operator==(const LockScreenOutcome &) const = default;
};

// The system operations behind unlocking for computer tasks. Main thread, except verify, which
// blocks and runs on a worker.
class MacUnlockSystem {
public:
    virtual ~MacUnlockSystem() = default;
    // Asks the session to lock; true when the request was accepted.
    virtual bool requestLock() = 0;
    // Asks the session to take its lock screen away; true when the request was accepted.
    virtual bool requestUnlock() = 0;
    virtual bool isLocked() = 0;
    // A hold that keeps the display from blanking, and its cookie; none when refused.
    virtual std::optional<quint32> holdDisplayAwake() = 0;
    virtual void allowDisplaySleep(quint32 cookie) = 0;
    // The current user's login password; any thread.
    virtual bool verify(const QString &password) = 0;
    // Some display is on and awake, and it is not the built-in panel while the lid is closed.
    virtual bool displayOn() = 0;
    // Wakes the displays the way a key press does.
    virtual void declareUserActivity() = 0;
};

} // namespace marl
