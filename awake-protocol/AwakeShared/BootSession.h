#pragma once

#include <QString>

// Names the current boot, so a journaled hold can tell that the computer restarted.
namespace marl::BootSession {

inline QString unknown()
{
    return QStringLiteral("unknown");
}

// The kernel's boot id, or "unknown".
QString current();
// The same reading from a given file: its text up to the first NUL byte and without the final
// line break, or "unknown" when it cannot be read, is empty or holds 256 bytes or more.
QString read(const QString &path);

} // namespace marl::BootSession
