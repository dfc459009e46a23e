#pragma once

#include "Runtime/Result.h"

#include <QString>

namespace marl::ClaudeAppLauncher {

// Writes (or keeps, when unchanged) the private launcher "claude" in folder that starts the newest
// verified Claude Code build the Claude app downloaded into downloads. Returns its path.
Result<QString> install(const QString &downloads, const QString &folder);
// The launcher's text for a downloads folder.
QByteArray script(const QString &downloads);

} // namespace marl::ClaudeAppLauncher
