#pragma once

namespace marl {

// The login session's lock screen, asked of the session manager.
class SessionLocker {
public:
    virtual ~SessionLocker() = default;
    // Asks the session to lock; true when the request was accepted (the lock shows later).
    virtual bool lock() = 0;
    // Asks the session to take its lock screen away; true when the request was accepted.
    virtual bool unlock() = 0;
    // The session reports its screen locked. A session that is not on the seat's display (another
    // user's is) is not locked for us: nothing we do there would show.
    virtual bool isLocked() = 0;
};

} // namespace marl
