#pragma once

#include <QString>

#include <optional>

// Reads the sleep-disabled setting out of a power-settings listing: the first line whose first
// field is exactly "SleepDisabled" decides, by its second field ("1" true, "0" false).
namespace marl::PmsetOutput {

std::optional<bool> sleepDisabled(const QString &output);

} // namespace marl::PmsetOutput
