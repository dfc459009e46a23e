#pragma once

#include "Adapters/ComputerAdapters.h"
#include "Adapters/DesktopState.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QMutex>

#include <optional>
#include <utility>

namespace marl {

class X11Desktop;

// The live SystemStateReading: this process's login session from logind (not there or not
// Active: another user's; LockedHint: locked), the lid from logind's LidClosed, the outputs
// from RandR (eDP, LVDS and DSI are built in) and their sleep from DPMS. Secure input is a
// heuristic, since X11 has no such switch: the element that last took the focus on the
// accessibility bus is a focused password field, or the screen is locked.
class LiveSystemState final : public SystemStateReading {
public:
    // logind on the system bus; tests give a private bus with a fake logind.
    explicit LiveSystemState(QDBusConnection logind = QDBusConnection::systemBus());

    DesktopCondition desktop() override;
    bool secureInputEnabled() override;

    std::optional<DesktopState::Session> session();
    static std::vector<DesktopState::Display> displays(X11Desktop &x11);

private:
    // Active and LockedHint asked together, or nothing when there is no session to ask.
    using SessionQuestion = std::optional<std::pair<QDBusPendingCall, QDBusPendingCall>>;
    std::optional<QString> sessionPath();
    SessionQuestion askSession();
    static std::optional<DesktopState::Session> answer(SessionQuestion &question);

    QDBusConnection m_logind;
    QMutex m_lock;
    // The session this process belongs to, once logind has named it.
    std::optional<QString> m_ownSession;
};

} // namespace marl
