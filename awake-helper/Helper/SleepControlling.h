#pragma once

#include "Helper/HelperCommandError.h"

#include <optional>

namespace marl {

// Turns system sleep off and on, and reads the setting back to confirm every change.
class SleepControlling {
public:
    virtual ~SleepControlling() = default;

    // true keeps the system awake (also with the lid closed); false restores normal sleep.
    virtual HelperResult<> setSleepDisabled(bool disabled) = 0;
    // The current setting; nothing when it cannot be read.
    virtual std::optional<bool> readSleepDisabled() = 0;
    // The sentence that explains why no hold can work on this system; nothing when one can.
    virtual std::optional<QString> unavailableReason() { return std::nullopt; }
};

} // namespace marl
