#pragma once

#include "Broker/RawEnum.h"

#include <array>

namespace marl {

// Why a lease ended.
enum class StopReason { userInput, userStop, secureInput, permissionLost, appQuit, leaseEnd, idle };

inline constexpr std::array allStopReasons{
    StopReason::userInput, StopReason::userStop, StopReason::secureInput, StopReason::permissionLost,
    StopReason::appQuit, StopReason::leaseEnd, StopReason::idle};

QString rawValue(StopReason reason);
template<>
std::optional<StopReason> fromRaw<StopReason>(const QString &raw);
// The sentence shown to the agent and the user.
QString explanation(StopReason reason);

} // namespace marl
