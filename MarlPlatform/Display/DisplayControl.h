#pragma once

#include <QList>
#include <QString>

namespace marl {

// One connected display.
struct DisplayInfo {
    QString name;         // the connector, e.g. "eDP-1"
    bool builtIn = false; // the laptop's own panel
    bool asleep = false;  // powered down

    bool operator==(const DisplayInfo &) const = default;
};

// The displays lid-closed mode darkens while the lid is closed and wakes when it opens.
class DisplayControl {
public:
    virtual ~DisplayControl() = default;

    // Connected displays in the kernel's order; empty when none can be read.
    virtual QList<DisplayInfo> onlineDisplays() = 0;
    // Putting displays to sleep works in this session.
    virtual bool canSleepDisplays() = 0;
    // Puts the displays to sleep now; never waits and never fails outward.
    virtual void sleepNow() = 0;
    // Wakes the displays and counts as user activity, so they stay on.
    virtual void wake() = 0;
};

} // namespace marl
