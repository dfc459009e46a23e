#pragma once

#include "Display/DisplayControl.h"

#include <QStringList>

namespace marl {

// Displays on a script; every call is recorded ("sleep", "wake").
class FakeDisplayControl final : public DisplayControl {
public:
    QList<DisplayInfo> displays;
    bool canSleep = true;
    QStringList calls;
    // A sleep puts the built-in displays to sleep, a wake wakes every display.
    bool followCalls = true;

    QList<DisplayInfo> onlineDisplays() override { return displays; }
    bool canSleepDisplays() override { return canSleep; }
    void sleepNow() override
    {
        calls << QStringLiteral("sleep");
        if (followCalls) {
            for (DisplayInfo &display : displays)
                display.asleep = display.asleep || display.builtIn;
        }
    }
    void wake() override
    {
        calls << QStringLiteral("wake");
        if (followCalls) {
            for (DisplayInfo &display : displays)
                display.asleep = false;
        }
    }
};

} // namespace marl
