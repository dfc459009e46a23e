#pragma once

#include "Runtime/Result.h"

#include <functional>
#include <optional>

namespace marl {

class AwakeHelperControl;

// What the first-run flow needs of the application beyond the model's own state. The
// application installs its services here; unset members fall back to doing nothing (views,
// previews, tests install fakes).
struct AppModelOnboarding {
    // Asks for permission to post notifications; returns at once.
    std::function<void()> requestNotificationPermission;
    // Registers the application to open at login (the autostart entry).
    std::function<Result<>()> registerLoginItem;
    // Ends a web sign-in that is waiting for the browser.
    std::function<void()> cancelWebSignIn;
    // The keep-awake controller's helper side; none until keep-awake is built.
    AwakeHelperControl *awakeHelper = nullptr;
    // False when the build has no hosted-auth key (unset: read from the bundle).
    std::optional<bool> signInAvailable;
};

} // namespace marl
