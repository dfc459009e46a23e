#pragma once

#include "Broker/RawEnum.h"

#include <array>

namespace marl {

// What happened to a request that was taken; answered in the result's "status".
enum class ComputerStatus { done, uncertain, stale, blocked, stopped, unavailable, needsApproval, needsLocalPermission };

inline constexpr std::array allComputerStatuses{
    ComputerStatus::done, ComputerStatus::uncertain, ComputerStatus::stale, ComputerStatus::blocked,
    ComputerStatus::stopped, ComputerStatus::unavailable, ComputerStatus::needsApproval,
    ComputerStatus::needsLocalPermission};

QString rawValue(ComputerStatus status);
template<>
std::optional<ComputerStatus> fromRaw<ComputerStatus>(const QString &raw);

} // namespace marl
