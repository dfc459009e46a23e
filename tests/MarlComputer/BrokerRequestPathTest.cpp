#include "BrokerFixture.h"

using namespace marl;
using namespace marl::testing;

TEST_F(BrokerTest, RefusedRequestsAreRecordedButNotScheduled)
{
    const QString longOp = QStringLiteral("cu_") + QString(47, u'x');
    const auto unknown = call(longOp);
    EXPECT_EQ(unknown.errorCode(), BrokerErrorCode::unknownOp);
    EXPECT_EQ(messageOf(unknown), QStringLiteral("Marl does not know the op ") + longOp.left(40) + u'.');
    ASSERT_EQ(audit->entries().size(), 1u);
    EXPECT_EQ(audit->entries()[0].outcome, QStringLiteral("unknown_op"));
    EXPECT_EQ(audit->entries()[0].op, longOp.left(40));
    EXPECT_EQ(audit->entries()[0].summary, messageOf(unknown));

    for (const ComputerJSON &params : {ComputerJSON::array({1}), ComputerJSON("x"), ComputerJSON(nullptr), ComputerJSON(3)}) {
        const auto refused = call(QStringLiteral("cu_status"), params);
        EXPECT_EQ(refused.errorCode(), BrokerErrorCode::badRequest);
        EXPECT_EQ(messageOf(refused), QStringLiteral("params must be an object."));
    }
    EXPECT_EQ(statusOf(call(QStringLiteral("cu_status"))), QStringLiteral("done"));
    EXPECT_EQ(audit->entries().size(), 6u);
}

TEST_F(BrokerTest, GatedOperationsRunOneAtATimeInArrivalOrder)
{
    ControlledOps ops;
    broker->setOperation(ComputerOp::act, ops.operation());
    auto first = start(QStringLiteral("cu_act"), ComputerJSON::object({{QStringLiteral("name"), "first"}}), QStringLiteral("a"));
    auto second = start(QStringLiteral("cu_act"), ComputerJSON::object({{QStringLiteral("name"), "second"}}), QStringLiteral("b"));
    auto third = start(QStringLiteral("cu_act"), ComputerJSON::object({{QStringLiteral("name"), "third"}}), QStringLiteral("c"));
    settle();
    ASSERT_EQ(ops.runs.size(), 1u);
    EXPECT_TRUE(broker->gateBusy());
    EXPECT_EQ(broker->gateWaiters(), 2u);

    // Status does not wait for the gate.
    EXPECT_EQ(statusOf(call(QStringLiteral("cu_status"))), QStringLiteral("done"));

    ops.runs[0].finish->fire(1);
    settle();
    EXPECT_TRUE(first.isReady());
    EXPECT_FALSE(second.isReady());
    ASSERT_EQ(ops.runs.size(), 2u);
    EXPECT_EQ(ops.runs[1].name, QStringLiteral("second"));
    ops.runs[1].finish->fire(1);
    settle();
    ASSERT_EQ(ops.runs.size(), 3u);
    EXPECT_EQ(ops.runs[2].name, QStringLiteral("third"));
    ops.runs[2].finish->fire(1);
    settle();
    for (auto *task : {&first, &second, &third}) {
        const auto r = result(*task);
        EXPECT_EQ(statusOf(r), QStringLiteral("done")) << ComputerCoding::line(r.json(QStringLiteral("x"))).constData();
    }
    EXPECT_FALSE(broker->gateBusy());
    // Each finished operation stopped its timer.
    EXPECT_EQ(fake.clock->virtualClock.pendingTimers(), 0);
}

TEST_F(BrokerTest, TimeOutAnswersUncertainAndKeepsTheGateUntilTheOperationEnds)
{
    ControlledOps ops;
    ops.honourCancel = false; // a typing that ignores its cancellation for a while
    broker->setOperation(ComputerOp::type, ops.operation());
    ControlledOps keys;
    broker->setOperation(ComputerOp::key, keys.operation());

    auto typing = start(QStringLiteral("cu_type"), ComputerJSON::Object{}, QStringLiteral("t"));
    settle();
    advance(19999);
    EXPECT_FALSE(typing.isReady());
    auto key = start(QStringLiteral("cu_key"), ComputerJSON::Object{}, QStringLiteral("k"));
    advance(1);
    const auto late = result(typing);
    EXPECT_EQ(statusOf(late), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(late), QStringLiteral("cu_type took longer than 20 s. Observe before the next action."));
    EXPECT_EQ(late.result()->size(), 2u);
    // The key waits: the typing has not really stopped.
    EXPECT_TRUE(keys.runs.empty());
    EXPECT_TRUE(broker->gateBusy());

    // When the typing finally ends, its response is dropped and the key runs.
    ops.runs[0].finish->fire(1);
    settle();
    ASSERT_EQ(keys.runs.size(), 1u);
    keys.runs[0].finish->fire(1);
    settle();
    EXPECT_EQ(statusOf(result(key)), QStringLiteral("done"));
    EXPECT_FALSE(broker->gateBusy());
}

TEST_F(BrokerTest, AHungOperationDoesNotStarveLaterRequests)
{
    ControlledOps hung;
    hung.honourCancel = false;
    broker->setOperation(ComputerOp::observe, hung.operation());
    ControlledOps keys;
    broker->setOperation(ComputerOp::key, keys.operation());

    auto observe = start(QStringLiteral("cu_observe"), ComputerJSON::Object{}, QStringLiteral("o"));
    settle();
    auto key = start(QStringLiteral("cu_key"), ComputerJSON::Object{}, QStringLiteral("k"));
    auto wait = start(QStringLiteral("cu_wait"), ComputerJSON::object({{QStringLiteral("ms"), 1500}}), QStringLiteral("w"));
    settle();
    advance(2500);
    // The wait's limit is 2.5 s; it never reached the gate's front and is answered in time.
    const auto waited = result(wait);
    EXPECT_EQ(messageOf(waited), QStringLiteral("cu_wait took longer than 2 s. Observe before the next action."));
    advance(1500);
    EXPECT_EQ(messageOf(result(key)), QStringLiteral("cu_key took longer than 4 s. Observe before the next action."));
    EXPECT_EQ(broker->gateWaiters(), 0u);
    advance(2000);
    EXPECT_EQ(statusOf(result(observe)), QStringLiteral("uncertain"));
    EXPECT_TRUE(keys.runs.empty());

    // Exactly one answer each, and the gate is free again once the hung one ends.
    hung.runs[0].finish->fire(1);
    settle();
    EXPECT_FALSE(broker->gateBusy());
    EXPECT_EQ(audit->entries().size(), 3u);
    auto again = start(QStringLiteral("cu_key"), ComputerJSON::Object{}, QStringLiteral("k2"));
    settle();
    ASSERT_EQ(keys.runs.size(), 1u);
    keys.runs[0].finish->fire(1);
    settle();
    EXPECT_EQ(statusOf(result(again)), QStringLiteral("done"));
}

TEST_F(BrokerTest, CancellationBecomesUncertainAndTheFinishedCueFollowsTheRealEnd)
{
    ControlledOps ops;
    ops.announce = CursorAction::Press{};
    broker->setOperation(ComputerOp::act, ops.operation());
    auto act = start(QStringLiteral("cu_act"));
    settle();
    events.clear();
    advance(10000);
    EXPECT_EQ(messageOf(result(act)), QStringLiteral("cu_act took longer than 10 s. Observe before the next action."));
    settle();
    // The cancelled operation ended as cancelled: its own (dropped) answer was uncertain.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], BrokerEvent::Value(BrokerEvent::Cursor{CursorCue::Finished{CursorAction::Press{}, ComputerStatus::uncertain}}));
    EXPECT_FALSE(broker->gateBusy());
}

TEST_F(BrokerTest, FinishedCues)
{
    ControlledOps ops;
    broker->setOperation(ComputerOp::act, ops.operation());

    // No announced action: no cue.
    auto quiet = start(QStringLiteral("cu_act"));
    settle();
    ops.runs.back().finish->fire(3);
    settle();
    EXPECT_EQ(statusOf(result(quiet)), QStringLiteral("stale"));
    EXPECT_TRUE(events.empty());

    // An error after announcing: finished with stale.
    ops.announce = CursorAction::Scroll{ScrollDirection::down};
    ops.result = {{QStringLiteral("status"), "weird"}};
    auto odd = start(QStringLiteral("cu_act"));
    settle();
    ops.runs.back().finish->fire(1);
    settle();
    result(odd);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], BrokerEvent::Value(BrokerEvent::Cursor{
                             CursorCue::Finished{CursorAction::Scroll{ScrollDirection::down}, ComputerStatus::stale}}));

    // Asking for approval instead: no cue.
    ops.result = {{QStringLiteral("status"), "needs_approval"}};
    auto asking = start(QStringLiteral("cu_act"));
    settle();
    ops.runs.back().finish->fire(1);
    settle();
    result(asking);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(broker->cueAction().has_value());
}

TEST_F(BrokerTest, OperationsNotBuiltYetAnswerInternal)
{
    const auto answer = call(QStringLiteral("cu_capture"));
    EXPECT_EQ(answer.errorCode(), BrokerErrorCode::internal);
    EXPECT_EQ(messageOf(answer), QStringLiteral("Marl cannot run cu_capture on this computer yet."));
}

TEST_F(BrokerTest, TickerExpiresIdleLeasesAndEndsWithTheBroker)
{
    ASSERT_EQ(statusOf(startLease()), QStringLiteral("done"));
    broker->startTicker(5);
    events.clear();
    advance(115000);
    EXPECT_TRUE(broker->lease().has_value());
    advance(5000);
    EXPECT_FALSE(broker->lease().has_value());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], BrokerEvent::Value(BrokerEvent::LeaseEnded{QStringLiteral("task-1"), StopReason::idle}));
    EXPECT_EQ(events[1], BrokerEvent::Value(BrokerEvent::LeaseChanged{std::nullopt}));

    // A new start replaces the ticker; releasing the broker stops it.
    broker->startTicker(5);
    settle();
    EXPECT_EQ(fake.clock->virtualClock.pendingTimers(), 1);
    broker.reset();
    settle();
    EXPECT_EQ(fake.clock->virtualClock.pendingTimers(), 0);
}

TEST_F(BrokerTest, ShutdownAndInterruptions)
{
    broker->startTicker(5);
    broker->shutdown();
    settle();
    EXPECT_FALSE(broker->tickerRunning());
    EXPECT_TRUE(events.empty());

    ASSERT_EQ(statusOf(startLease()), QStringLiteral("done"));
    events.clear();
    broker->shutdown();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], BrokerEvent::Value(BrokerEvent::LeaseEnded{QStringLiteral("task-1"), StopReason::appQuit}));

    ASSERT_EQ(statusOf(startLease(QStringLiteral("task-2"))), QStringLiteral("done"));
    events.clear();
    advance(120000);
    broker->userInterrupted(StopReason::userInput);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], BrokerEvent::Value(BrokerEvent::LeaseEnded{QStringLiteral("task-2"), StopReason::idle}));
    broker->userInterrupted(StopReason::userInput);
    EXPECT_EQ(events.size(), 2u);

    // Without a handler everything still works and nothing is queued.
    broker->setEventHandler({});
    ASSERT_EQ(statusOf(startLease(QStringLiteral("task-3"))), QStringLiteral("done"));
    broker->userInterrupted(StopReason::userStop);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_FALSE(broker->lease().has_value());
}

TEST_F(BrokerTest, ExpiresAtEveryRequestAndTouchesOnlyStringTaskIds)
{
    ASSERT_EQ(statusOf(startLease()), QStringLiteral("done"));
    advance(100000);
    call(QStringLiteral("cu_status"), ComputerJSON::object({{QStringLiteral("taskId"), 7}}));
    advance(20000);
    broker->tick();
    EXPECT_FALSE(broker->lease().has_value());

    ASSERT_EQ(statusOf(startLease(QStringLiteral("task-2"))), QStringLiteral("done"));
    advance(100000);
    call(QStringLiteral("cu_status"), ComputerJSON::object({{QStringLiteral("taskId"), "task-2"}}));
    advance(20000);
    broker->tick();
    EXPECT_TRUE(broker->lease().has_value());
}

namespace {

QCoro::Task<OperationResult<ComputerBroker::Result>> throwsLater(ComputerBroker &broker, Params, CancelToken token)
{
    co_await broker.adapters().clock->sleep(10, token);
    throw std::runtime_error("broken");
}

} // namespace

TEST_F(BrokerTest, AnOperationThatThrowsIsAnsweredInternal)
{
    broker->setOperation(ComputerOp::observe, [](ComputerBroker &, Params, CancelToken) -> QCoro::Task<OperationResult<ComputerBroker::Result>> {
        throw std::runtime_error("at once");
    });
    const auto atOnce = call(QStringLiteral("cu_observe"));
    EXPECT_EQ(atOnce, BrokerResponse::error(BrokerErrorCode::internal, QStringLiteral("Marl hit an unexpected error on this computer.")));

    broker->setOperation(ComputerOp::capture, &throwsLater);
    auto later = start(QStringLiteral("cu_capture"));
    advance(10);
    EXPECT_EQ(result(later), BrokerResponse::error(BrokerErrorCode::internal, QStringLiteral("Marl hit an unexpected error on this computer.")));
    EXPECT_FALSE(broker->gateBusy());
}

TEST_F(BrokerTest, EndingTheLeaseDoesNotWaitForARunningOperation)
{
    ControlledOps ops;
    broker->setOperation(ComputerOp::act, ops.operation());
    ASSERT_EQ(statusOf(startLease()), QStringLiteral("done"));
    auto act = start(QStringLiteral("cu_act"), ComputerJSON::object({{QStringLiteral("taskId"), "task-1"}}));
    settle();
    ASSERT_EQ(ops.runs.size(), 1u);
    const auto ended = call(QStringLiteral("cu_lease_end"), ComputerJSON::object({{QStringLiteral("taskId"), "task-1"}}));
    EXPECT_EQ(member(ended, "state"), ComputerJSON("ended"));
    EXPECT_FALSE(act.isReady());
    // The running operation finds the lease gone at its next check.
    EXPECT_EQ(broker->activeLease(QStringLiteral("task-1"), true).error(), ComputerError::stopped(StopReason::leaseEnd));
    ops.runs[0].finish->fire(1);
    settle();
    EXPECT_TRUE(act.isReady());
}

// Releasing the broker answers every request still in flight first, each with its audit entry: the
// running operation is cancelled, the waiting ones never start. Nothing that resumes afterwards (a
// time limit on the shared clock, the cancelled operation's own end) reaches the released broker.
TEST_F(BrokerTest, ReleasingTheBrokerAnswersEveryRequestInFlight)
{
    for (const bool honoursCancel : {false, true}) {
        SCOPED_TRACE(honoursCancel ? "the running operation ends when cancelled" : "it ends only later");
        makeBroker();
        ControlledOps acts;
        acts.honourCancel = honoursCancel;
        acts.announce = CursorAction::Press{};
        broker->setOperation(ComputerOp::act, acts.operation());
        ControlledOps keys;
        broker->setOperation(ComputerOp::key, keys.operation());

        auto act = start(QStringLiteral("cu_act"), ComputerJSON::Object{}, QStringLiteral("a"));
        settle();
        auto key = start(QStringLiteral("cu_key"), ComputerJSON::Object{}, QStringLiteral("k"));
        auto wait = start(QStringLiteral("cu_wait"), ComputerJSON::object({{QStringLiteral("ms"), 1500}}), QStringLiteral("w"));
        settle();
        ASSERT_EQ(acts.runs.size(), 1u);
        ASSERT_EQ(broker->gateWaiters(), 2u);
        const std::size_t recorded = audit->entries().size();

        broker.reset();
        settle();
        for (QCoro::Task<BrokerResponse> *task : {&act, &key, &wait}) {
            ASSERT_TRUE(task->isReady());
            const BrokerResponse answer = result(*task);
            EXPECT_EQ(statusOf(answer), QStringLiteral("uncertain"));
            EXPECT_EQ(messageOf(answer), QStringLiteral("The op was stopped before it finished. Observe before the next action."));
        }
        EXPECT_EQ(audit->entries().size(), recorded + 3);
        EXPECT_TRUE(keys.runs.empty());

        advance(30000);
        acts.runs[0].finish->fire(1);
        settle();
        EXPECT_EQ(audit->entries().size(), recorded + 3);
    }
}
