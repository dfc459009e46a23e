#pragma once

#include "Adapters/ComputerAdapters.h"
#include "Adapters/DesktopState.h"

#include <QDBusConnection>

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
    QDBusConnection m_logind;
};

} // namespace marl
