#pragma once

#include "AwakeControl/AwakeHelperControl.h"

#include <optional>

// The keep-awake controller's helper side on a script: a state, what registering leads to, and
// what the next status read finds.
class FakeAwakeHelper : public marl::AwakeHelperControl
{
public:
    marl::HelperState helperState() const override { return state; }
    void installHelper() override
    {
        ++installs;
        set(afterInstall);
    }
    QCoro::Task<void> refreshHelperStatus() override
    {
        if (quitting)
            co_return;
        ++reads;
        if (nextRead)
            set(*nextRead);
    }
    void set(const marl::HelperState &value)
    {
        if (value == state)
            return;
        state = value;
        emit helperStateChanged();
    }

    marl::HelperState state = marl::HelperState::notRegistered();
    marl::HelperState afterInstall = marl::HelperState::requiresApproval();
    std::optional<marl::HelperState> nextRead;
    bool quitting = false;
    int installs = 0;
    int reads = 0;
};
