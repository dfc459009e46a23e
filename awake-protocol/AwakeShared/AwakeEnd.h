#pragma once

#include "AwakeShared/AwakeDate.h"
#include "AwakeShared/AwakeEndReason.h"

namespace marl {

// How a hold ended.
struct AwakeEnd {
    AwakeEndReason reason = AwakeEndReason::released;
    AwakeDate at = 0;

    bool operator==(const AwakeEnd &) const = default;
};

} // namespace marl
