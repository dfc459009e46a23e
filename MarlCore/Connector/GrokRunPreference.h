#pragma once

#include "Runtime/Result.h"

#include <QString>

#include <optional>

namespace marl {

// grok-run.json: whether the assistants approve their own steps on this computer. The only file
// of the connector folder the application writes; the connector reads it.
namespace GrokRunPreference {

// Writes {"runWithoutAsking":value} atomically into directory (or the fallback folder), creating
// missing folders with mode 0700.
Result<> write(bool value, const QString &home, const std::optional<QString> &directory = std::nullopt);
// The fallback path: always the production connector folder.
QString file(const QString &home);

} // namespace GrokRunPreference

} // namespace marl
