#pragma once

#include "Power/ActivityInhibitor.h"

namespace marl {

// Counts what the activity went through.
class FakeActivityInhibitor final : public ActivityInhibitor {
public:
    bool held = false;
    QString reason;
    int begins = 0;
    int ends = 0;

    void begin(const QString &why) override
    {
        if (held)
            return;
        held = true;
        reason = why;
        ++begins;
    }
    void end() override
    {
        if (!held)
            return;
        held = false;
        ++ends;
    }
    bool active() const override { return held; }
};

} // namespace marl
