#include "BrokerFixture.h"

using namespace marl;
using namespace marl::testing;

namespace {

const RunningAppInfo editorApp{editor, 101, QStringLiteral("Editor")};

} // namespace

class BrokerChecksTest : public BrokerTest {
protected:
    void SetUp() override
    {
        BrokerTest::SetUp();
        ASSERT_EQ(statusOf(startLease()), QStringLiteral("done"));
        fake.apps->runningApps[editor] = editorApp;
        window = AXWindowInfo{FakeAccessibility::handle(1), QStringLiteral("Doc"), QRectF(100, 100, 800, 600), false};
        fake.ax->windowInfos[1] = window;
        fake.ax->targetWindows[editorApp.pid] = window;
        events.clear();
    }
    AXWindowInfo window;
};

TEST_F(BrokerChecksTest, PermissionLossEndsTheLeaseOnlyForInput)
{
    fake.input->allowed = false;
    EXPECT_TRUE(broker->activeLease(QStringLiteral("task-1"), false).has_value());
    EXPECT_EQ(broker->activeLease(QStringLiteral("task-1"), true).error(), ComputerError::stopped(StopReason::permissionLost));
    EXPECT_FALSE(broker->lease().has_value());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], BrokerEvent::Value(BrokerEvent::LeaseEnded{QStringLiteral("task-1"), StopReason::permissionLost}));
}

TEST_F(BrokerChecksTest, SecureInputAndLockedDesktop)
{
    fake.system->secureInput = true;
    EXPECT_TRUE(broker->activeLease(QStringLiteral("task-1"), false).has_value());
    fake.system->condition = DesktopCondition::locked;
    EXPECT_EQ(broker->activeLease(QStringLiteral("task-1"), false).error(), ComputerError::unavailable(DesktopCondition::locked));
    EXPECT_TRUE(broker->lease().has_value());
    fake.system->condition = DesktopCondition::available;
    const auto prepared = broker->prepareInput(editorApp, window, QStringLiteral("task-1"), {});
    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(*prepared.error().error(), ComputerError::stopped(StopReason::secureInput));
    EXPECT_FALSE(broker->lease().has_value());
}

TEST_F(BrokerChecksTest, PrepareInputChecksTheSameProcessAndWindow)
{
    ASSERT_TRUE(broker->prepareInput(editorApp, window, QStringLiteral("task-1"), {}).has_value());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], BrokerEvent::Value(BrokerEvent::Target{QStringLiteral("Editor"), window.frame}));

    fake.ax->windowInfos[1].frame = QRectF(102, 98, 802, 598);
    EXPECT_TRUE(broker->prepareInput(editorApp, window, QStringLiteral("task-1"), {}).has_value());
    fake.ax->windowInfos[1].frame = QRectF(103, 100, 800, 600);
    const auto moved = broker->prepareInput(editorApp, window, QStringLiteral("task-1"), {});
    EXPECT_EQ(*moved.error().error(), ComputerError::stale(QStringLiteral("The window moved, closed or changed. Observe again.")));

    fake.apps->runningApps[editor].pid = 202;
    const auto restarted = broker->prepareInput(editorApp, window, QStringLiteral("task-1"), {});
    EXPECT_EQ(*restarted.error().error(), ComputerError::stale(QStringLiteral("Editor restarted. Observe again.")));

    CancelSource cancel;
    cancel.cancel();
    EXPECT_TRUE(broker->prepareInput(editorApp, window, QStringLiteral("task-1"), cancel.token()).error().isCancelled());
}

TEST_F(BrokerChecksTest, ResolveAppAndTargetWindow)
{
    const ComputerLease lease = *broker->leases().current();
    EXPECT_EQ(broker->resolveApp(editor, lease), editorApp);
    EXPECT_EQ(broker->resolveApp(browser, lease).error(),
              ComputerError::blocked(BlockReason::appNotAllowed, QStringLiteral("This task did not ask to use Browser.")));
    EXPECT_EQ(broker->resolveApp(mail, lease).error(), ComputerError::stale(QStringLiteral("Mail is not open. Open it with cu_open_app.")));

    const auto first = broker->targetWindow(editorApp);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(broker->appWindows().at(editor).pid, editorApp.pid);
    EXPECT_EQ(fake.ax->prepared.size(), 1u);

    // A stored window that was minimized gives way to the current target window.
    fake.ax->windowInfos[1].minimized = true;
    const AXWindowInfo other{FakeAccessibility::handle(2), QStringLiteral("Other"), QRectF(0, 0, 10, 10), false};
    fake.ax->windowInfos[2] = other;
    fake.ax->targetWindows[editorApp.pid] = other;
    const auto second = broker->targetWindow(editorApp);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->title, QStringLiteral("Other"));
    EXPECT_EQ(fake.ax->prepared.size(), 2u);

    fake.ax->targetWindows.clear();
    fake.ax->windowInfos.clear();
    EXPECT_EQ(broker->targetWindow(editorApp).error(),
              ComputerError::stale(QStringLiteral("Editor has no open window. Open one, then observe again.")));
    // A window on screen that the program does not list yet: it is starting, not windowless.
    fake.ax->unlistedWindows.insert(editorApp.pid);
    EXPECT_EQ(broker->targetWindow(editorApp).error(),
              ComputerError::stale(QStringLiteral("Editor did not answer in time. Observe again.")));
}

TEST_F(BrokerChecksTest, EndingTheLeaseClearsItsState)
{
    broker->approvals().issue(ApprovalTarget::make(QStringLiteral("task-1"), editor, 1, {}, {}, {}, {}, {}, std::nullopt),
                              ApprovalPayload::Point{}, {}, {}, fake.clock->now(), &ComputerBroker::newLowerUUID);
    broker->approvals().issue(ApprovalTarget::make(QStringLiteral("other"), editor, 1, {}, {}, {}, {}, {}, std::nullopt),
                              ApprovalPayload::Point{}, {}, {}, fake.clock->now(), &ComputerBroker::newLowerUUID);
    broker->snapshots().insert(AXSnapshot{QStringLiteral("s"), fake.clock->now(), {}, {}, {}, {}, false}, fake.clock->now());
    ASSERT_TRUE(broker->targetWindow(editorApp).has_value());
    broker->keyboardTarget() = ComputerBroker::KeyboardTarget{1, window};
    broker->windowRefs()[QStringLiteral("w1")] = {editor, 1, window};

    broker->userInterrupted(StopReason::userStop);
    EXPECT_EQ(broker->approvals().count(), 1u);
    EXPECT_EQ(broker->snapshots().count(), 0u);
    EXPECT_TRUE(broker->appWindows().empty());
    EXPECT_TRUE(broker->windowRefs().empty());
    EXPECT_FALSE(broker->keyboardTarget().has_value());
}
