#pragma once

#include "Broker/RawEnum.h"

#include <array>

namespace marl {

// The "reason" of a blocked outcome; the sentence comes from whoever blocks.
enum class BlockReason { appBlocked, appNotAllowed, originBlocked, keyNotAllowed, secureField, textTooLong, newlineInCompose };

inline constexpr std::array allBlockReasons{
    BlockReason::appBlocked, BlockReason::appNotAllowed, BlockReason::originBlocked,
    BlockReason::keyNotAllowed, BlockReason::secureField, BlockReason::textTooLong,
    BlockReason::newlineInCompose};

QString rawValue(BlockReason reason);
template<>
std::optional<BlockReason> fromRaw<BlockReason>(const QString &raw);

} // namespace marl
