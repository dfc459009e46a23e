#pragma once

#include "AwakeShared/AwakeEndReason.h"

#include <optional>

namespace marl {

// What the hold rules decide for a hold: keep it, or end it with a reason.
struct AwakeDecision {
    std::optional<AwakeEndReason> endReason; // absent: keep

    static AwakeDecision keep() { return {}; }
    static AwakeDecision end(AwakeEndReason reason) { return {reason}; }
    bool isKeep() const { return !endReason.has_value(); }

    bool operator==(const AwakeDecision &) const = default;
};

} // namespace marl
