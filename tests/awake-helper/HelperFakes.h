#pragma once

#include "AwakeShared/PowerSampling.h"
#include "Helper/SleepControlling.h"

#include <QStringList>

namespace marl::testing {

// Sleep control with a switch the test can read, break and turn behind the helper's back.
class FakeSleepControl final : public SleepControlling {
public:
    bool disabled = false;
    bool unreadable = false;          // readSleepDisabled() gives nothing
    int failingSets = 0;              // the next n setSleepDisabled calls fail
    int unconfirmedRestores = 0;      // the next n restores leave the setting on
    std::optional<QString> unavailable;
    QList<bool> sets;                 // every setSleepDisabled argument, in order

    HelperResult<> setSleepDisabled(bool value) override
    {
        sets.append(value);
        if (failingSets > 0) {
            --failingSets;
            return helperFailure(QStringLiteral("The system did not answer in time."));
        }
        if (!value && unconfirmedRestores > 0) {
            --unconfirmedRestores;
            return {};
        }
        disabled = value;
        return {};
    }
    std::optional<bool> readSleepDisabled() override
    {
        if (unreadable)
            return std::nullopt;
        return disabled;
    }
    std::optional<QString> unavailableReason() override { return unavailable; }
};

class FakePower final : public PowerSampling {
public:
    PowerReading reading{PowerReading::None{}, true, false};
    QList<PowerReading> queued; // read in order before `reading`
    int reads = 0;

    PowerReading read() override
    {
        ++reads;
        if (!queued.isEmpty())
            return queued.takeFirst();
        return reading;
    }
};

} // namespace marl::testing
