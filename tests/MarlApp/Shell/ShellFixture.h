/*
 * Gives each test its own fake model and QML harness and lets it step time by hand. The clock and
 * appearance are installed through static calls, so they are removed again before the members
 * behind them are destroyed.
 */
#pragma once

#include "Appearance/FakeAppearance.h"
#include "FakeAppModel.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Components/Theme.h"
#include "Components/ViewClock.h"

#include <gtest/gtest.h>

#include <QQuickItem>

// A fake application model, a virtual clock for the views' timers and a settable appearance,
// installed for one test.
class ShellFixture : public ::testing::Test
{
protected:
    ShellFixture()
    {
        marl::ViewClock::use(&clock);
        marl::Theme::use(&appearance);
    }
    ~ShellFixture() override
    {
        // The QML tree goes first, while its clock and appearance are still installed.
        harness.reset();
        marl::Theme::use(nullptr);
        marl::ViewClock::use(nullptr);
    }

    marl::test::QmlHarness &ui() { return *harness; }

    bool loadRoot()
    {
        return ui().load(QStringLiteral("Shell/RootView.qml"), {}, QSize(1220, 800));
    }

    void advance(int ms)
    {
        // Time moves first; settling afterwards lets checks see its effects.
        clock.advance(std::chrono::milliseconds(ms));
        ui().settle();
    }

    marl::VirtualClock clock;
    marl::FakeAppearance appearance;
    marl::test::FakeAppModel model;
    std::unique_ptr<marl::test::QmlHarness> harness = std::make_unique<marl::test::QmlHarness>();
};
