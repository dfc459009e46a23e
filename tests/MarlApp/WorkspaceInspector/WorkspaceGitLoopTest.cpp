// The panel's Git read loop on the virtual clock and a service whose replies the test hands out.
#include "DeferredSend.h"
#include "InspectorTestSupport.h"
#include "Runtime/VirtualClock.h"
#include "WorkspaceInspector/WorkspaceGitLoop.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace std::chrono_literals;

namespace marl {
namespace {

using namespace workspacepanel;

// The loop is finished when a status reports this checkpoint's id. A status that names another id,
// such as cp-0, is stored but read again later.
const WorkspaceTask::Checkpoint checkpoint{QStringLiteral("cp-1"), test::rev};

// A clean worktree that can be committed to. Without an argument the checkpointId key is left out
// altogether rather than set to null.
QJsonObject statusJson(std::optional<QString> checkpointId = std::nullopt)
{
    QJsonObject o{{"folder", "/home/ada/.worktrees/app-1"},
                  {"project", "/home/ada/code/app"},
                  {"branch", "main"},
                  {"commitBranch", "main"},
                  {"head", test::head40},
                  {"baseCommit", test::head40},
                  {"revision", test::rev},
                  {"files", QJsonArray{}},
                  {"truncated", false},
                  {"canCommit", true},
                  {"working", QJsonObject{{"staged", 0}, {"unstaged", 0}, {"untracked", 0}, {"conflicts", 0}}}};
    if (checkpointId)
        o.insert("checkpointId", *checkpointId);
    return o;
}

// start() runs loadGit() against a service that holds its calls until the test answers them by
// index. The loop asks one hook what the current request is and hands its results to the other,
// which appends them to stored. Time moves when a test advances the clock, so a wait of a minute
// costs nothing.
class WorkspaceGitLoopTest : public ::testing::Test {
protected:
    void start(std::optional<GitRequest> request)
    {
        // The first hook reads the member at the moment it is called, so a test can change current
        // while a read is still waiting for its reply.
        loadGit(std::move(request), service.api(), clock,
                GitLoopHooks{[this] { return current; }, [this](Readback r) { stored.append(std::move(r)); }},
                job.token());
        // Queued work gets a turn here, so the first read has been made by the time start()
        // returns.
        QCoreApplication::processEvents();
    }
    // Counts the reads made while the clock moves by this much, not the total so far. The events
    // must be processed after the clock has moved, or a read that is due would not be counted.
    qsizetype readsAfter(std::chrono::milliseconds by)
    {
        const qsizetype before = service.calls.size();
        clock.advance(by);
        QCoreApplication::processEvents();
        return service.calls.size() - before;
    }

    VirtualClock clock;
    test::DeferredSend service;
    CancelSource job;
    // start() gets its request separately, so a test can make the running request and the current
    // one differ.
    std::optional<GitRequest> current = test::gitRequest(0, checkpoint);
    QList<Readback> stored;
};

TEST_F(WorkspaceGitLoopTest, StopsAtTheFirstReviewableStatus)
{
    start(current);
    ASSERT_EQ(service.calls.size(), 1);
    EXPECT_TRUE(service.calls[0].path.endsWith(QStringLiteral("/workspace")));
    service.answerJson(0, statusJson(QStringLiteral("cp-0")));
    ASSERT_EQ(stored.size(), 1);
    ASSERT_TRUE(stored[0].result.status()) << "a status behind the checkpoint is stored";
    // The two steps add up to 15000 ms, which pins the delay from both sides: nothing one
    // millisecond early, one read on time.
    EXPECT_EQ(readsAfter(14999ms), 0);
    EXPECT_EQ(readsAfter(1ms), 1) << "and read again after 15 seconds";
    service.answerJson(1, statusJson(QStringLiteral("cp-1")));
    EXPECT_EQ(stored.size(), 2);
    EXPECT_EQ(readsAfter(60s), 0) << "reading stops once the worktree can be reviewed";
}

// With no checkpoint in the request there is nothing to wait for, so a status without a checkpoint
// id already ends the loop.
TEST_F(WorkspaceGitLoopTest, WithoutCheckpointTheFirstReadEnds)
{
    current = test::gitRequest();
    start(current);
    service.answerJson(0, statusJson());
    EXPECT_EQ(stored.size(), 1);
    EXPECT_EQ(readsAfter(60s), 0);
}

TEST_F(WorkspaceGitLoopTest, ForbiddenStopsTransportFailureRetries)
{
    start(current);
    // Status 0 plays a request that got no HTTP answer. Its error is stored like a refusal, but
    // the loop goes on.
    service.answerStatus(0, 0);
    ASSERT_EQ(stored.size(), 1);
    ASSERT_TRUE(stored[0].result.error());
    EXPECT_EQ(*stored[0].result.error(), QStringLiteral("Service said 0."));
    EXPECT_EQ(readsAfter(15s), 1) << "a transport failure is retried";
    service.answerStatus(1, 403);
    EXPECT_EQ(*stored[1].result.error(), QStringLiteral("Service said 403."));
    EXPECT_EQ(readsAfter(60s), 0) << "no second read after a 403";

    // This clears the results but not service.calls, so the next loop's first read has index 2.
    stored.clear();
    current = test::gitRequest(1, checkpoint);
    start(current);
    service.answerStatus(2, 401);
    EXPECT_EQ(readsAfter(60s), 0) << "nor after a 401";
}

TEST_F(WorkspaceGitLoopTest, AReplyForAnOlderRequestIsDropped)
{
    start(current);
    current = test::gitRequest(0, WorkspaceTask::Checkpoint{QStringLiteral("cp-2"), test::rev}); // the task moved on
    // The reply reports cp-1, which is just what the old loop was waiting for. It is dropped
    // because the request is no longer the current one, not because of what it says.
    service.answerJson(0, statusJson(QStringLiteral("cp-1")));
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_EQ(readsAfter(60s), 0) << "the old loop ends";

    start(current);
    EXPECT_EQ(service.calls.size(), 2) << "the new loop reads at once";
    // The reply that follows would match the current request, so the cancelled token is the one
    // reason left for storing nothing.
    job.cancel();
    service.answerJson(1, statusJson(QStringLiteral("cp-2")));
    EXPECT_TRUE(stored.isEmpty()) << "a cancelled loop stores nothing";
}

// Both ways of having nothing to read are covered: no request at all, and a request that differs
// from the current one.
TEST_F(WorkspaceGitLoopTest, NothingCurrentReadsNothing)
{
    start(std::nullopt);
    start(test::gitRequest(5));
    EXPECT_TRUE(service.calls.isEmpty());
}

} // namespace
} // namespace marl

namespace marl {
namespace {

// "Retry same action" goes through the gate of acting, not through `canAct`.
TEST(WorkspacePanelPerform, RetryResendsTheKeptActionWhileActingIsOff)
{
    test::DeferredSend service;
    VirtualClock clock;
    WorkspaceInspection inspection(clock);
    const WorkspaceInspection::Scope scope{QStringLiteral("user-1"), QStringLiteral("thread-1"), QStringLiteral("task-1")};
    // The scope must be selected before the refresh, which then reads the task as call 0. The
    // actions below are calls 1 and 2.
    inspection.select(scope, WorkspaceInspection::Access(test::inventory()));
    inspection.refresh(service.api());
    service.answerJson(0, QJsonObject{{"task", test::taskJson()}});
    ASSERT_TRUE(inspection.task());

    // The gate is captured by reference, so the job sees its value at the time it runs and not at
    // the time of the click.
    bool gate = true;
    const WorkspaceAction stop = *inspection.task()->action(QStringLiteral("cancel"));
    workspacepanel::perform(inspection, stop, [&] { return gate; }, service.api());
    EXPECT_EQ(service.calls.size(), 1) << "the job starts on the next turn";
    QCoreApplication::processEvents();
    ASSERT_EQ(service.calls.size(), 2);
    // After a 502 nobody knows whether the action was carried out, so the inspection keeps it as
    // unconfirmed. That turns canAct() off, while perform() can still send the kept action again.
    service.answerStatus(1, 502);
    ASSERT_EQ(inspection.unconfirmed(), stop);
    EXPECT_FALSE(workspacepanel::canAct(true, true, inspection.submitting(), inspection.hasUnconfirmed(),
                                        inspection.hasError()));

    workspacepanel::perform(inspection, *inspection.unconfirmed(), [&] { return gate; }, service.api());
    QCoreApplication::processEvents();
    ASSERT_EQ(service.calls.size(), 3);
    // The repeat carries the request id of the first attempt, so it is the same request again and
    // not a second action.
    EXPECT_EQ(service.calls[2].body->value("requestId").toString(), stop.requestId);

    // A gate that closes between the click and the job sends nothing.
    service.answerStatus(2, 502);
    workspacepanel::perform(inspection, stop, [&] { return gate; }, service.api());
    gate = false;
    QCoreApplication::processEvents();
    EXPECT_EQ(service.calls.size(), 3);
    // Here the gate is already shut at the click, while in the case before it was open then and
    // shut before the job ran.
    workspacepanel::perform(inspection, stop, [&] { return gate; }, service.api());
    QCoreApplication::processEvents();
    EXPECT_EQ(service.calls.size(), 3);
}

} // namespace
} // namespace marl
