#pragma once

#include "ComputerHost/MacUnlockSystem.h"
#include "ComputerHost/TaskDisplay.h"
#include "Unlock/DisplayHold.h"
#include "Unlock/PasswordCheck.h"
#include "Unlock/SessionLocker.h"

#include <memory>

namespace marl {

// The unlock operations over the session manager (lock, unlock, locked), the desktop's screen
// saver (the display hold), PAM (the password) and the task display's screens (waking, whether
// one is usable).
class LiveMacUnlockSystem final : public MacUnlockSystem {
public:
    static inline const QString holdReason = QStringLiteral("Marl task on an unlocked computer");

    struct Parts {
        std::unique_ptr<SessionLocker> locker;
        std::unique_ptr<DisplayHold> display;
        std::shared_ptr<PasswordCheck> password;
        std::unique_ptr<TaskDisplaySystem> screens;
        QString user;                   // the login name
    };

    explicit LiveMacUnlockSystem(Parts parts);
    ~LiveMacUnlockSystem() override;

    // logind on the system bus, the screen saver on the session bus, PAM's "marl-unlock", the
    // desktop's screens.
    static std::unique_ptr<LiveMacUnlockSystem> forSession();
    // The current user's login name.
    static QString loginName();

    bool requestLock() override;
    bool requestUnlock() override;
    bool isLocked() override;
    std::optional<quint32> holdDisplayAwake() override;
    void allowDisplaySleep(quint32 cookie) override;
    bool verify(const QString &password) override;
    bool displayOn() override;
    void declareUserActivity() override;

private:
    Parts m_parts;
};

} // namespace marl
