#pragma once

#include "Broker/DesktopCondition.h"

#include <optional>
#include <vector>

namespace marl::DesktopState {

// The login session of this process, as the session manager reports it; a missing value counts as
// on the console and unlocked.
struct Session {
    std::optional<bool> onConsole; // the session is Active
    std::optional<bool> locked;    // its LockedHint
    bool operator==(const Session &) const = default;
};

struct Display {
    bool builtIn = false;
    bool asleep = false;
    bool operator==(const Display &) const = default;
};

// Whether the desktop can be used now: no session or a session not on the console, then a locked
// screen, then a closed lid without an awake external display, then whether any display is awake.
DesktopCondition classify(const std::optional<Session> &session, bool lidClosed, const std::vector<Display> &displays);

// Some display is awake and, while the lid is closed, not the built-in panel.
bool displayOn(bool lidClosed, const std::vector<Display> &displays);

// Connector names of built-in panels (eDP, LVDS, DSI), compared case-insensitively.
bool isBuiltInOutput(const QString &name);

} // namespace marl::DesktopState
