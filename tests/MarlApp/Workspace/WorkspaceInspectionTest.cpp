// The inspection on a service whose replies the test hands out one by one, and the virtual
// clock: stale replies, error handling, the action road and the polling cadence.
#include "Runtime/VirtualClock.h"
#include "Runtime/Waker.h"
#include "Workspace/WorkspaceInspection.h"
#include "WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>

using namespace std::chrono_literals;

namespace marl {
namespace {

using Scope = WorkspaceInspection::Scope;
using Access = WorkspaceInspection::Access;
using test::envelope;
using test::inventory;
using test::taskJson;

// Holds every request until the test answers it.
struct DeferredService {
    // One request as the inspection sent it. Copies share waker and reply through their pointers,
    // so answering the copy in calls reaches the coroutine that waits on the same two objects.
    struct Call {
        QString method;
        QString path;
        std::optional<QJsonObject> body;
        std::shared_ptr<Waker> waker = Waker::make();
        // Empty until the test answers. The outer pointer is shared between the list and the
        // coroutine, the optional tells whether a reply was set.
        std::shared_ptr<std::optional<Result<QByteArray>>> reply = std::make_shared<std::optional<Result<QByteArray>>>();
    };
    QList<Call> calls;

    // Static, with its pointers taken by value, so the coroutine frame keeps them alive by itself
    // and does not depend on the entry in calls staying where it is. A wake without a stored reply
    // ends as cancelled.
    static QCoro::Task<Result<QByteArray>> later(std::shared_ptr<Waker> waker,
                                                 std::shared_ptr<std::optional<Result<QByteArray>>> reply)
    {
        co_await wait(waker);
        co_return reply->value_or(failCancelled());
    }

    // The callback captures this, so the service must outlive the requests made through the
    // returned API. The query, the timeout and the cancel token are ignored: a request whose
    // caller has moved on still waits here, which lets a test deliver its reply late.
    WorkspaceAPI api()
    {
        return WorkspaceAPI([this](QString method, QString path, QMap<QString, QString>, std::optional<QJsonObject> body,
                                   std::chrono::milliseconds, CancelToken) {
            Call call{std::move(method), std::move(path), std::move(body)};
            calls.append(call);
            return later(call.waker, call.reply);
        });
    }

    void answer(int index, Result<QByteArray> reply)
    {
        *calls[index].reply = std::move(reply);
        // The reply is stored before this, because the coroutine reads it as soon as it wakes. The
        // event loop then runs several rounds, since one resumed step may queue the next.
        calls[index].waker->fire(0);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void answerTask(int index, const QJsonObject &task) { answer(index, QJsonDocument(envelope(task)).toJson()); }
    void answerStatus(int index, int status)
    {
        // The error carries the status and a message but no code. Tests use status 0 for a service
        // that could not be reached.
        answer(index, fail(BackendError{status, std::nullopt, QStringLiteral("Service said %1.").arg(status)}));
    }
    int pendingCount() const
    {
        // A call is pending until its waker has fired, whether or not the inspection still wants
        // the reply.
        return int(std::count_if(calls.cbegin(), calls.cend(), [](const Call &c) { return !c.waker->isDone(); }));
    }
};

// Its task id matches the one that the tests put into taskJson, and the scopes for task-2 are
// derived from its owner and thread.
const Scope scope{QStringLiteral("user-1"), QStringLiteral("thread-1"), QStringLiteral("task-1")};

class WorkspaceInspectionTest : public ::testing::Test {
protected:
    // Both callbacks read the fixture when they are called, not when they are made. A test can
    // therefore replace context while a submission is in flight.
    WorkspaceInspectionTest()
        : inspection(clock, WorkspaceInspection::Analytics{[this] { return context; },
                                                          [this](MacAnalyticsEvent, const MacAnalyticsProperties &p) {
                                                              // Just the properties are kept, so the tests look at
                                                              // the outcome and action of an event and not at
                                                              // which event it was.
                                                              events.append(p);
                                                          }})
    {
    }

    // Selects the scope and shows the task read at `revision`.
    void showTask(qint64 revision = 3)
    {
        // No read may be running for this scope when this is called. refresh would then send
        // nothing, and the last index would point at an older request.
        inspection.select(scope, Access(inventory()));
        inspection.refresh(service.api());
        service.answerTask(int(service.calls.size()) - 1, taskJson("task-1", revision));
        ASSERT_TRUE(inspection.task());
    }

    // Needs a shown task that lists the named action, as neither lookup is checked.
    WorkspaceAction action(const QString &name = QStringLiteral("cancel"))
    {
        return *inspection.task()->action(name);
    }

    // clock, context and events come before inspection because its constructor receives the clock
    // and callbacks that use the other two.
    VirtualClock clock;
    QUuid context = QUuid::createUuid();
    QList<MacAnalyticsProperties> events;
    WorkspaceInspection inspection;
    DeferredService service;
};

TEST_F(WorkspaceInspectionTest, SelectResetsOnlyOnAChange)
{
    const QUuid initial = inspection.generation();
    inspection.select(std::nullopt, Access(inventory()));
    EXPECT_NE(inspection.generation(), initial) << "the first select always resets";

    showTask();
    const QUuid shown = inspection.generation();
    inspection.refresh(service.api());
    ASSERT_TRUE(inspection.loading());
    inspection.select(scope, Access(inventory())); // equal scope and grants
    EXPECT_EQ(inspection.generation(), shown);
    // Index 0 was the read inside showTask, so 1 is the refresh that was running during the equal
    // select.
    service.answerTask(1, taskJson("task-1", 4));
    EXPECT_EQ(inspection.task()->revision, 4) << "the running read stayed valid";

    // A device turning to pending approval changes the grants: the task must be read again.
    MacDevice pending = test::device();
    pending.pendingApproval = true;
    inspection.select(scope, Access(inventory({pending})));
    EXPECT_FALSE(inspection.task());
    EXPECT_NE(inspection.generation(), shown);
}

TEST_F(WorkspaceInspectionTest, SelectDuringAReadDropsItsReply)
{
    inspection.select(scope, Access(inventory()));
    inspection.refresh(service.api());
    ASSERT_TRUE(inspection.loading());
    inspection.refresh(service.api());
    EXPECT_EQ(service.calls.size(), 1) << "no second read while one runs";

    // Changing the task alone is enough to make a new scope. loading turns false at once, without
    // waiting for the old request, which is still held by the service.
    inspection.select(Scope{scope.owner, scope.thread, QStringLiteral("task-2")}, Access(inventory()));
    EXPECT_FALSE(inspection.loading());
    service.answerTask(0, taskJson());
    EXPECT_FALSE(inspection.task()) << "the reply of the old scope was dropped";
    EXPECT_FALSE(inspection.loading());
    EXPECT_FALSE(inspection.error());
}

TEST_F(WorkspaceInspectionTest, ReadFailuresAndGrants)
{
    struct Case {
        const char *name;
        int status;
        // Covers the unconfirmed action too: the two are kept or dropped together.
        bool keepsTask;
        bool gone;
    };
    // Both 404 and 403 take the task away, but just 404 marks it as gone. After 500 or an
    // unreachable service the last known task stays on screen, with the error beside it.
    for (const Case &c : {Case{"not found", 404, false, true}, Case{"forbidden", 403, false, false},
                          Case{"server error", 500, true, false}, Case{"unreachable", 0, true, false}}) {
        showTask();
        // Leaves an unconfirmed action behind, so that the failing read below can show what it
        // does to it. The error from this submission does not stop the refresh.
        inspection.submit(action(), service.api());
        service.answerStatus(int(service.calls.size()) - 1, 502); // unconfirmed stays after a server error
        ASSERT_TRUE(inspection.unconfirmed()) << c.name;
        inspection.refresh(service.api());
        service.answerStatus(int(service.calls.size()) - 1, c.status);
        EXPECT_EQ(inspection.task().has_value(), c.keepsTask) << c.name;
        EXPECT_EQ(inspection.unconfirmed().has_value(), c.keepsTask) << c.name;
        EXPECT_EQ(inspection.error(), QStringLiteral("Service said %1.").arg(c.status)) << c.name;
        EXPECT_EQ(inspection.taskGone(), c.gone) << c.name;
        EXPECT_FALSE(inspection.loading()) << c.name;

        // The same answer to the first read after a restart, when no task is shown yet.
        inspection.clearForRevalidation();
        EXPECT_FALSE(inspection.taskGone()) << c.name;
        inspection.refresh(service.api());
        service.answerStatus(int(service.calls.size()) - 1, c.status);
        EXPECT_FALSE(inspection.task()) << c.name;
        EXPECT_EQ(inspection.taskGone(), c.gone) << c.name << " after a restart";
        // Makes the select in the next round a real change. Selecting the equal scope again would
        // reset nothing, and the state of this row would leak into the next.
        inspection.select(std::nullopt, Access());
    }

    // Grants: an enabled but disconnected computer is permitted; a disabled one is not.
    MacDevice offline = test::device();
    offline.connected = false;
    MacDevice disabled = test::device();
    disabled.connectionEnabled = false;
    MacDevice expired = test::device();
    expired.tokenExpired = true;
    const struct {
        const char *name;
        std::optional<Access> access;
        bool shown;
    } grants[]{
        {"disconnected", Access(inventory({offline})), true},
        {"disabled", Access(inventory({disabled})), false},
        {"token expired", Access(inventory({expired})), false},
        {"missing", Access(inventory({test::device(QStringLiteral("mac-2"))})), false},
    };
    for (const auto &g : grants) {
        inspection.select(scope, *g.access);
        inspection.refresh(service.api());
        // The reply is the same good task in each row, so the difference in outcome comes from the
        // access alone.
        service.answerTask(int(service.calls.size()) - 1, taskJson());
        EXPECT_EQ(inspection.task().has_value(), g.shown) << g.name;
        // A task that was read successfully is still hidden and reported as gone when its computer
        // is not permitted, with the fixed message in place of a service error.
        EXPECT_EQ(inspection.taskGone(), !g.shown) << g.name;
        EXPECT_EQ(inspection.error(), g.shown ? std::nullopt : std::optional(WorkspaceInspection::unavailable)) << g.name;
    }
    EXPECT_EQ(WorkspaceInspection::unavailable, QStringLiteral("This task or its paired computer is unavailable."));

    const Access sorted(inventory({test::device(QStringLiteral("mac-b")), test::device(QStringLiteral("mac-a"))}));
    // Grants are ordered by id, so the same devices listed in another order compare equal and do
    // not cause a reset.
    EXPECT_EQ(sorted.grants.at(0).id, QStringLiteral("mac-a"));
}

TEST_F(WorkspaceInspectionTest, SubmitGatesAndOutcomes)
{
    showTask(3);
    const int reads = int(service.calls.size());
    WorkspaceAction behind = action();
    // The shown task is at revision 3, so an action that expects 2 was made for an older state.
    behind.expectedRevision = 2;
    inspection.submit(behind, service.api());
    WorkspaceAction unlisted = action();
    unlisted.action = QStringLiteral("approve");
    inspection.submit(unlisted, service.api());
    EXPECT_EQ(service.calls.size(), reads) << "nothing is sent for another revision or an unlisted action";

    // A reply behind the shown revision is not a confirmation.
    const QUuid before = inspection.generation();
    const WorkspaceAction cancel = action();
    inspection.submit(cancel, service.api());
    // gitRequest takes its authorization from the generation, so a key made before the submission
    // no longer matches.
    EXPECT_NE(inspection.generation(), before);
    ASSERT_TRUE(inspection.submitting());
    inspection.clearForRevalidation();
    EXPECT_TRUE(inspection.task()) << "no revalidation during a submission";
    service.answerTask(int(service.calls.size()) - 1, taskJson("task-1", 2));
    EXPECT_EQ(inspection.error(), QStringLiteral("Marl could not confirm this action."));
    EXPECT_EQ(inspection.task()->revision, 3);
    // The shown task stays at revision 3 and the action is remembered, because the service may
    // have carried it out. That makes the repeated submission below possible.
    EXPECT_EQ(inspection.unconfirmed(), cancel);
    EXPECT_FALSE(inspection.submitting());

    // With an error shown, only the unconfirmed action itself can be sent.
    const int sent = int(service.calls.size());
    inspection.submit(action(QStringLiteral("take_over")), service.api());
    EXPECT_EQ(service.calls.size(), sent);
    inspection.submit(cancel, service.api());
    ASSERT_EQ(service.calls.size(), sent + 1);
    EXPECT_EQ(service.calls.last().path, QStringLiteral("mac/workspace-tasks/task-1/actions"));
    EXPECT_EQ(service.calls.last().body, cancel.toJson());
    // sent was the number of calls before the retry, so it is also the index of the retry.
    service.answerTask(sent, taskJson("task-1", 3));
    EXPECT_FALSE(inspection.unconfirmed()) << "an equal revision is accepted";
    EXPECT_FALSE(inspection.error());

    // 409 drops the unconfirmed action and keeps the task; a transport failure keeps both.
    inspection.submit(action(QStringLiteral("take_over")), service.api());
    service.answerStatus(int(service.calls.size()) - 1, 409);
    EXPECT_FALSE(inspection.unconfirmed());
    EXPECT_TRUE(inspection.task());
    // Deselecting makes the select in showTask a change, so the transport case starts from a fresh
    // read without the effects of the 409.
    inspection.select(std::nullopt, Access());
    showTask(3);
    inspection.submit(action(QStringLiteral("take_over")), service.api());
    service.answer(int(service.calls.size()) - 1,
                   fail(BackendError{0, QStringLiteral("network"), QStringLiteral("Could not reach Marl. Check your connection.")}));
    EXPECT_TRUE(inspection.unconfirmed());
    EXPECT_TRUE(inspection.task());

    // A read of the same revision keeps it unconfirmed; another revision drops it.
    inspection.refresh(service.api());
    // The unconfirmed action expects revision 3. Seeing 3 again says nothing about whether it took
    // effect, whereas the 5 below shows that the task has moved on.
    service.answerTask(int(service.calls.size()) - 1, taskJson("task-1", 3));
    EXPECT_TRUE(inspection.unconfirmed());
    inspection.refresh(service.api());
    service.answerTask(int(service.calls.size()) - 1, taskJson("task-1", 5));
    EXPECT_FALSE(inspection.unconfirmed());

    // One event for each submission that was sent and answered: the reply behind the revision, the
    // accepted retry, the 409 and the transport failure. The three submissions stopped by the
    // gates add none, and neither do the reads.
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[0].at(MacAnalyticsProperty::outcome), MacAnalyticsValue::failed);
    EXPECT_EQ(events[1].at(MacAnalyticsProperty::outcome), MacAnalyticsValue::accepted);
    EXPECT_EQ(events[1].at(MacAnalyticsProperty::action), MacAnalyticsValue::cancel);
}

TEST_F(WorkspaceInspectionTest, NoEventForADroppedReplyOrAnotherContext)
{
    showTask();
    inspection.submit(action(), service.api());
    inspection.select(std::nullopt, Access()); // the reply will be dropped
    // Revision 4 is ahead of the shown 3 and would count as a confirmation, so it is the changed
    // selection that keeps the event back.
    service.answerTask(int(service.calls.size()) - 1, taskJson("task-1", 4));
    showTask();
    inspection.submit(action(), service.api());
    context = QUuid::createUuid(); // signed out and in while it was in flight
    // Here the scope is unchanged and the reply is good. The context differs from the one at
    // submission, and that alone suppresses the event.
    service.answerTask(int(service.calls.size()) - 1, taskJson("task-1", 4));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(WorkspaceInspectionTest, PollingCadence)
{
    inspection.select(scope, Access(inventory()));
    CancelSource job;
    inspection.observe(service.api(), true, job.token());
    // The first read goes out at once; the clock has not moved yet.
    ASSERT_EQ(service.pendingCount(), 1);
    service.answerTask(0, taskJson());

    // Returns how many requests were sent during the step. The loop waits for a reply before it
    // starts the next delay, so the test answers each read before it advances the clock again.
    // Pairs such as 4999 ms and 1 ms pin the exact moment: nothing just before 5 seconds, one read
    // at 5 seconds.
    const auto readsAfter = [&](std::chrono::milliseconds by) {
        const qsizetype before = service.calls.size();
        clock.advance(by);
        QCoreApplication::processEvents();
        return service.calls.size() - before;
    };
    EXPECT_EQ(readsAfter(4999ms), 0);
    EXPECT_EQ(readsAfter(1ms), 1) << "an active task is read every 5 seconds";
    // The wait after this reply is 45 seconds although the task is still active, hence 44999 ms
    // without a read and one more at the last millisecond.
    service.answerStatus(int(service.calls.size()) - 1, 500);
    EXPECT_EQ(readsAfter(44999ms), 0) << "an error slows the loop at once";
    EXPECT_EQ(readsAfter(1ms), 1);
    service.answerTask(int(service.calls.size()) - 1, taskJson());
    EXPECT_EQ(readsAfter(5s), 1) << "a successful read speeds it up again";
    service.answerTask(int(service.calls.size()) - 1, taskJson("task-1", 3, QStringLiteral("completed")));
    // A completed task is not dropped from the loop; it is read at the slow pace of 45 seconds.
    EXPECT_EQ(readsAfter(44999ms), 0) << "a finished task";
    EXPECT_EQ(readsAfter(1ms), 1);

    // Cancelled while the last read is still unanswered. Its reply arrives afterwards and must not
    // start another delay, which 60 seconds would reveal at either pace.
    job.cancel();
    service.answerTask(int(service.calls.size()) - 1, taskJson());
    EXPECT_EQ(readsAfter(60s), 0) << "a cancelled job stops";

    // In the background the loop always waits 45 seconds.
    inspection.select(std::nullopt, Access());
    inspection.select(scope, Access(inventory()));
    CancelSource slow;
    // The second argument is false here. The first read still goes out at once, and the active
    // task is then read after 45 seconds instead of 5.
    inspection.observe(service.api(), false, slow.token());
    service.answerTask(int(service.calls.size()) - 1, taskJson());
    EXPECT_EQ(readsAfter(44999ms), 0);
    EXPECT_EQ(readsAfter(1ms), 1);
    slow.cancel();
    // Lets the held request finish, so the cancelled loop can end before the fixture is destroyed.
    service.answerTask(int(service.calls.size()) - 1, taskJson());
}

TEST_F(WorkspaceInspectionTest, TheHostingViewFollowsOneContextAtATime)
{
    // Followed twice without a change below. An equal context must not start a second job, or
    // there would be two reads per interval.
    const WorkspaceInspection::ViewContext foreground{scope, Access(inventory()), true, true};
    inspection.follow(foreground, service.api());
    ASSERT_EQ(service.calls.size(), 1);
    service.answerTask(0, taskJson());
    inspection.follow(foreground, service.api());
    EXPECT_EQ(service.calls.size(), 1) << "the same context keeps its job";
    clock.advance(5s);
    EXPECT_EQ(service.calls.size(), 2);
    service.answerTask(1, taskJson());

    WorkspaceInspection::ViewContext background = foreground;
    background.foreground = false;
    inspection.follow(background, service.api());
    EXPECT_FALSE(inspection.task()) << "the background only revalidates";
    // Longer than both the 5 and the 45 second wait, so a loop that was still alive would have
    // sent a read.
    clock.advance(60s);
    EXPECT_EQ(service.calls.size(), 2) << "the foreground job was cancelled";

    // A context without a scope clears the selection as well.
    inspection.follow(WorkspaceInspection::ViewContext{std::nullopt, Access(inventory()), true, true}, service.api());
    EXPECT_FALSE(inspection.scope());
    inspection.unfollow();
}

TEST_F(WorkspaceInspectionTest, GitRequestNeedsAMatchingScopeGrantsAndTask)
{
    // Built the same way as the access that showTask selects, so the grants derived from it match.
    const MacSnapshot snapshot = inventory();
    EXPECT_FALSE(inspection.gitRequest(scope, snapshot, 0)) << "idle";
    showTask();
    // The last argument is a counter that becomes part of the key. The request also carries the
    // generation, the task's location and its revision, so a change in one of them gives a
    // different request.
    const auto request = inspection.gitRequest(scope, snapshot, 0);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->authorization, inspection.generation());
    EXPECT_EQ(request->location.folder, QStringLiteral("/home/ada/.worktrees/app-1"));
    EXPECT_EQ(request->taskRevision, 3);
    EXPECT_NE(inspection.gitRequest(scope, snapshot, 1), request) << "a new counter forces a new read";

    EXPECT_FALSE(inspection.gitRequest(std::nullopt, snapshot, 0));
    EXPECT_FALSE(inspection.gitRequest(Scope{scope.owner, scope.thread, QStringLiteral("task-2")}, snapshot, 0));
    MacDevice changed = test::device();
    // A disconnected computer is still permitted to show its task, but its grant is no longer
    // equal to the selected one. The request is refused for that difference until select has seen
    // the new inventory.
    changed.connected = false;
    EXPECT_FALSE(inspection.gitRequest(scope, inventory({changed}), 0)) << "grants differ from the selected ones";
    MacSnapshot noGit = snapshot;
    // Without its features the device offers no Git, even though the task is shown and the scope
    // matches.
    noGit.devices[0].features.clear();
    EXPECT_FALSE(inspection.gitRequest(scope, noGit, 0)) << "Git is unavailable";

    inspection.refresh(service.api());
    service.answerTask(int(service.calls.size()) - 1, taskJson());
    // The refresh returned the same revision and left the generation alone, so the two requests
    // are equal and a caller that compares them need not read Git again.
    EXPECT_EQ(inspection.gitRequest(scope, snapshot, 0), request) << "a plain refresh keeps the key";
    inspection.clearForRevalidation();
    inspection.refresh(service.api());
    service.answerTask(int(service.calls.size()) - 1, taskJson());
    // The task is the same as before, but revalidation changed the generation and with it the
    // authorization.
    EXPECT_NE(inspection.gitRequest(scope, snapshot, 0)->authorization, request->authorization);

    inspection.refresh(service.api());
    service.answerStatus(int(service.calls.size()) - 1, 500);
    // A 500 keeps the task on screen, so it is the error and not a missing task that blocks the
    // request.
    EXPECT_FALSE(inspection.gitRequest(scope, snapshot, 0)) << "an error is shown";
}

} // namespace
} // namespace marl
