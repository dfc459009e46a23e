/*
 * Gives the home tests a signed-out model with the device id mac1, scripted services, a virtual
 * clock and a settable appearance. A test changes the model or the fakes, optionally loads QML
 * through ui(), and then reads the actions list to see what was started. The clock and theme are
 * shared statics, so they are installed in the constructor and removed in the destructor.
 */
#pragma once

#include "Appearance/FakeAppearance.h"
#include "HomeFakes.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Components/Theme.h"
#include "Components/ViewClock.h"

#include <gtest/gtest.h>

#include <QCoroTask>

// The fake model recording the set-up and session actions the views start.
class RecordingAppModel : public marl::test::FakeAppModel
{
public:
    QStringList actions;
    QCoro::Task<void> connectThisMac(marl::CancelToken) override
    {
        actions << QStringLiteral("connectThisMac");
        co_return;
    }
    QCoro::Task<void> startConnector(bool automatically, marl::CancelToken) override
    {
        actions << QStringLiteral("startConnector %1").arg(automatically);
        co_return;
    }
    void review(const marl::PendingDecision &d) override { actions << QStringLiteral("review ") + d.decision.id; }
    QCoro::Task<bool> open(marl::MacSession s, bool requireControl, std::optional<QString> project) override
    {
        // Control is logged as 1 or 0 and a missing project as none, as in "open b 0 none".
        actions << QStringLiteral("open %1 %2 %3").arg(s.id()).arg(requireControl).arg(project.value_or(QStringLiteral("none")));
        co_return true;
    }
};

// The fake model with this Mac's device, the home services' fakes, a virtual clock for the views
// and a settable appearance; the model's view actions are recorded.
class HomeFixture : public ::testing::Test
{
protected:
    HomeFixture()
    {
        marl::ViewClock::use(&clock);
        marl::Theme::use(&appearance);
        model.putThisDeviceId(QStringLiteral("mac1"));
    }
    ~HomeFixture() override
    {
        // The harness goes first, so that its QML is torn down while the clock, theme and fakes
        // are still installed.
        harness.reset();
        marl::Theme::use(nullptr);
        marl::ViewClock::use(nullptr);
    }

    marl::test::QmlHarness &ui() { return *harness; }

    void signIn(std::optional<QString> email = QStringLiteral("ada@example.com"))
    {
        // Without an address this call gets an empty string, while the account state below keeps
        // the nullopt.
        model.signInReady(email.value_or(QString()));
        model.setAccountState(marl::AccountState::signedIn(marl::AuthUser{QStringLiteral("user-1"), email, QStringLiteral("Ada"), std::nullopt}));
    }

    void snapshot(QList<marl::MacSession> sessions, QList<marl::PendingDecision> decisions = {})
    {
        marl::MacSnapshot s;
        // The device id equals the one given to the model in the constructor, so the snapshot
        // describes this computer.
        s.devices = {device(QStringLiteral("mac1"), QStringLiteral("Ada's ThinkPad"))};
        s.sessions = std::move(sessions);
        s.decisions = std::move(decisions);
        model.putSnapshot(s);
    }

    void advance(int ms)
    {
        clock.advance(std::chrono::milliseconds(ms));
        // Settling after the clock moves lets the QML catch up before the test reads it.
        ui().settle();
    }

    marl::VirtualClock clock;
    marl::FakeAppearance appearance;
    RecordingAppModel model;
    QStringList &actions = model.actions;
    InstalledHomeFakes fakes;
    // Members are built in declaration order, so the harness is created after the fakes are
    // installed.
    std::unique_ptr<marl::test::QmlHarness> harness = std::make_unique<marl::test::QmlHarness>();
};
