#pragma once

#include "Session/SleepMonitor.h"

#include <QList>

namespace marl {

// Sleep announced by the test.
class FakeSleepMonitor final : public SleepMonitor {
    Q_OBJECT
public:
    using SleepMonitor::SleepMonitor;
    void setDelaying(bool on) override
    {
        if (on != delayingNow)
            changes.append(on);
        delayingNow = on;
    }
    bool delaying() const override { return delayingNow; }
    void announceSleep() { emit willSleep(); }
    void announceWake() { emit woke(); }

    bool delayingNow = false;
    QList<bool> changes;
};

} // namespace marl
