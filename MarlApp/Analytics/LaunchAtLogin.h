#pragma once

#include "Runtime/Result.h"

namespace marl {

class LoginItem;

// Launch at login on or off. Whether it is on is the login item's own state (isRegistered()),
// which pages read when they show the setting.
namespace LaunchAtLogin {

// Registers (true) or unregisters (false) the application's login item; the system's error is
// passed on unchanged, and what the user is told is the caller's affair.
Result<> set(bool enabled, LoginItem &item);
// The running application's login item (an XDG autostart entry).
LoginItem &applicationItem();

} // namespace LaunchAtLogin

} // namespace marl
