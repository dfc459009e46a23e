#pragma once

#include <QString>

namespace marl::Fonts {

// Registers the bundled fonts once per process (safe to call again).
void ensureRegistered();

// The desktop's interface font ("the system font" of the views).
QString interfaceFamily();

// The rounded typeface (bundled Nunito), or the interface font when it is missing.
QString roundedFamily();

// Whether the bundled rounded faces were found and registered.
bool hasRounded();

} // namespace marl::Fonts
