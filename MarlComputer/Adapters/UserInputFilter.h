#pragma once

#include "Broker/StopReason.h"

#include <chrono>
#include <optional>

namespace marl {

// One input event of the session as the guard sees it. X11 events carry no sender's marker, so
// `synthetic` says the event came from the XTEST device (where Marl's posts, and any other
// client's, arrive); `at` is its arrival on the PostedInputClock's monotonic time.
struct GuardEvent {
    enum class Kind { keyDown, keyUp, flagsChanged, mouseDown, mouseUp, mouseDragged, mouseMoved, scroll };
    Kind kind = Kind::keyDown;
    bool synthetic = false;
    std::optional<quint16> keyCode; // the designed key code (Escape is 53)
    bool modifierDown = false;
    double dx = 0;
    double dy = 0;
    std::chrono::milliseconds at{0};
};

// Whether an event stops the task: an Escape key press that is not Marl's own. A press from the
// XTEST device within `ownWindow` of Marl's last post is taken as Marl's; any other stops.
struct UserInputFilter {
    static constexpr quint16 escapeKeyCode = 53;
    static constexpr std::chrono::milliseconds ownWindow{250};

    struct Stop {
        StopReason reason;
        bool operator==(const Stop &) const = default;
    };
    // A stop, or nothing (ignore).
    static std::optional<Stop> decide(const GuardEvent &event, std::optional<std::chrono::milliseconds> lastPost);
};

} // namespace marl
