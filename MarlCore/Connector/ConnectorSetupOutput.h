#pragma once

#include "Connector/ConnectorSetupEvent.h"

#include <QString>

#include <optional>

// Readers of the set-up script's output lines and of the pairing command's output.
namespace marl::ConnectorSetupOutput {

inline constexpr qsizetype maximumLineBytes = 524288;

// One output line (without its line break); every problem gives Ignored.
ConnectorSetupEvent parse(const QString &line);
// The number of the first line that begins "Matching number:", or nothing.
std::optional<QString> approvalNumber(const QString &pairOutput);

} // namespace marl::ConnectorSetupOutput
