// The panel's view-model on a real inspection, the task and its Git reads answered by the test.
#include "PanelFixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace marl {
namespace {

using test::PanelFixture;

// Gives the fixture's default task one pending decision on step s1. insert() replaces an existing
// key, so the task allows just the three actions listed here, and a test that needs others has to
// set "actions" again. The id is the part the tests vary: it is how the model tells a re-read
// decision from a new one.
QJsonObject withDecision(const QString &id, const QString &kind = QStringLiteral("question"))
{
    QJsonObject task = test::taskJson();
    task.insert("decision", QJsonObject{{"id", id}, {"stepId", "s1"}, {"kind", kind}, {"prompt", "Which branch?"}});
    task.insert("actions", QJsonArray{"answer", "deny", "cancel"});
    return task;
}

class WorkspacePanelModelTest : public PanelFixture {};

// The panel shows a task while the selected chat, the loaded messages and the expected scope all
// agree on it. The cases break one of these at a time; the last part breaks the access instead.
TEST_F(WorkspacePanelModelTest, ShowsTheTaskOnlyWhileTheChatStillRefersToIt)
{
    open();
    EXPECT_EQ(panel->taskBlock(), QStringLiteral("sections"));
    EXPECT_EQ(panel->deviceName(), QStringLiteral("Ada's laptop"));
    EXPECT_TRUE(panel->deviceOnline());
    EXPECT_EQ(panel->projectName(), QStringLiteral("app"));

    const struct {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"another chat selected", [this] { thread = QStringLiteral("thread-2"); }},
        {"no loaded message refers to it", [this] { messages = {test::referring(QStringLiteral("task-9"))}; }},
        {"a reference of another provider", [this] {
             // The task id is the right one here and just the provider differs, so a match on the
             // id alone would wrongly keep the sections.
             messages = {test::referring(QStringLiteral("task-1"), QStringLiteral("computer"))};
         }},
        {"the page expects another task", [this] {
             // User and chat still match; the third field alone makes this scope a different one.
             expected = WorkspaceInspection::Scope{QStringLiteral("user-1"), QStringLiteral("thread-1"), QStringLiteral("task-2")};
         }},
        {"nothing expected", [this] { expected.reset(); }},
    };
    // A row changes plain fixture members, so update() is needed before the panel looks at them
    // again. The saved tuple is put back after the checks, which keeps the rows independent. No
    // service answer is given inside the loop, so the return to "sections" shows that the task was
    // hidden, not dropped, and needs no new read.
    for (const auto &row : cases) {
        const auto saved = std::make_tuple(thread, messages, expected);
        row.change();
        panel->update();
        EXPECT_EQ(panel->taskBlock(), QStringLiteral("unavailable")) << row.name;
        EXPECT_TRUE(panel->agents().isEmpty()) << row.name;
        EXPECT_FALSE(panel->controlsShown()) << row.name;
        std::tie(thread, messages, expected) = saved;
        panel->update();
        EXPECT_EQ(panel->taskBlock(), QStringLiteral("sections")) << row.name;
    }

    // A grant of the snapshot changed while the inspection holds the old access.
    MacSnapshot off = snapshot();
    off.devices[0].connected = false;
    // No update() follows: storing the snapshot has to reach the panel by itself.
    model.putSnapshot(off);
    EXPECT_EQ(panel->taskBlock(), QStringLiteral("unavailable"));
}

// The typed answer belongs to a decision id. The reads go from d-1 to d-1 (kept), then to d-2
// (cleared), then to a task without a decision (cleared).
TEST_F(WorkspacePanelModelTest, ANewDecisionClearsTheAnswerAndTheSameOneKeepsIt)
{
    open(withDecision(QStringLiteral("d-1")));
    panel->setAnswer(QStringLiteral("main, please"));
    reread(withDecision(QStringLiteral("d-1")));
    EXPECT_EQ(panel->answer(), QStringLiteral("main, please")) << "a re-read of the same decision";
    reread(withDecision(QStringLiteral("d-2")));
    EXPECT_EQ(panel->answer(), QString()) << "a replaced decision";
    // Typed again because d-2 has just emptied the field; without this the last check would pass
    // on an answer that was already empty.
    panel->setAnswer(QStringLiteral("typed"));
    reread(test::taskJson());
    EXPECT_EQ(panel->answer(), QString()) << "the decision went away";
}

// Sending is allowed for 1 to 1,500 UTF-16 units, counted after trimming. The padded row holds 2 +
// 1,500 + 1 = 1,503 units and still passes, since trimming leaves 1,500; 751 emoji make 1,502
// units and are refused.
TEST_F(WorkspacePanelModelTest, SendAnswerFollowsTheTrimmedLength)
{
    open(withDecision(QStringLiteral("d-1")));
    const struct {
        QString answer;
        bool enabled;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("  \n\t "), false},
        {QString(1500, QLatin1Char('x')), true},
        {QStringLiteral("  ") + QString(1500, QLatin1Char('x')) + QStringLiteral("\n"), true},
        {QString(1501, QLatin1Char('x')), false},
        // 750 characters outside the basic plane are 1,500 UTF-16 units.
        {QStringLiteral("\U0001F600").repeated(750), true},
        {QStringLiteral("\U0001F600").repeated(751), false},
    };
    for (const auto &row : cases) {
        panel->setAnswer(row.answer);
        // The label is the untrimmed size, so the row of spaces, newline and tab reports 5 and the
        // padded one 1503.
        EXPECT_EQ(panel->sendEnabled(), row.enabled) << row.answer.size();
    }
    // A decision without "answer" offers no field.
    QJsonObject approval = withDecision(QStringLiteral("d-1"), QStringLiteral("approval"));
    // The decision keeps the id d-1, but its allowed actions are replaced. The controls have to
    // follow that list, offering the approve button and no answer field.
    approval.insert("actions", QJsonArray{"approve", "deny"});
    reread(approval);
    EXPECT_FALSE(panel->controls().value(QStringLiteral("answerField")).toBool());
    EXPECT_EQ(panel->controls().value(QStringLiteral("approve")).toString(), QStringLiteral("Approve"));
}

// An action whose outcome is unknown is kept with its requestId, and a retry must send that same
// id. A fresh id would turn the retry into a second take_over.
TEST_F(WorkspacePanelModelTest, RetrySameActionResendsTheKeptRequest)
{
    open();
    panel->act(QStringLiteral("take_over"));
    turn();
    // last() gives the index of the latest call whose path matches, or -1 when there is none. The
    // same index picks the call's body and the call to answer, and a larger index later on means
    // that another request went out.
    const qsizetype posted = last(QStringLiteral("actions"));
    ASSERT_GE(posted, 0);
    const QString requestId = service.calls[posted].body->value("requestId").toString();
    // Status 0 is neither a success nor a refusal, so the action counts as unconfirmed and the
    // panel turns to the retry.
    service.answerStatus(posted, 0);
    ASSERT_TRUE(inspection.hasUnconfirmed());
    EXPECT_FALSE(panel->canAct());
    EXPECT_EQ(panel->errorButton(), QStringLiteral("Retry same action"));
    EXPECT_NE(panel->verifiedText(), QString()) << "the task is still shown";

    // Another control does nothing while acting is off; the retry goes through.
    panel->act(QStringLiteral("cancel"));
    turn();
    // The index has not moved, so "cancel" was not posted. Had it been, it would have a later
    // index than the take_over.
    EXPECT_EQ(last(QStringLiteral("actions")), posted);
    panel->recover();
    turn();
    const qsizetype resent = last(QStringLiteral("actions"));
    ASSERT_GT(resent, posted);
    EXPECT_EQ(service.calls[resent].body->value("requestId").toString(), requestId);
    EXPECT_EQ(service.calls[resent].body->value("action").toString(), QStringLiteral("take_over"));

    // With the computer waiting for approval even the retry sends nothing.
    service.answerStatus(resent, 0);
    model.putSnapshot(snapshot(false));
    panel->recover();
    turn();
    EXPECT_EQ(last(QStringLiteral("actions")), resent);
}

// requestStop() just opens the confirmation; the request goes out from confirmStop(). With a step
// id it is about that step, without one about the whole task, and the label tells the two apart.
TEST_F(WorkspacePanelModelTest, StopsAreConfirmedFirst)
{
    open();
    panel->requestStop(QStringLiteral("s1"));
    ASSERT_TRUE(panel->stopping());
    EXPECT_EQ(panel->stopLabel(), QStringLiteral("Stop step"));
    panel->dismissStop();
    turn();
    EXPECT_FALSE(panel->stopping());
    // -1 means that no action was posted at all since the panel opened.
    EXPECT_EQ(last(QStringLiteral("actions")), -1) << "Keep working submits nothing";

    panel->requestStop();
    EXPECT_EQ(panel->stopLabel(), QStringLiteral("Stop task"));
    panel->confirmStop();
    turn();
    const qsizetype posted = last(QStringLiteral("actions"));
    ASSERT_GE(posted, 0);
    // Stopping the whole task is sent as "cancel".
    EXPECT_EQ(service.calls[posted].body->value("action").toString(), QStringLiteral("cancel"));
    EXPECT_FALSE(panel->stopping());

    // "cancel" no longer allowed: no confirmation.
    service.answerJson(posted, test::envelope(test::taskJson(QStringLiteral("task-1"), 4)));
    QJsonObject stepOnly = test::taskJson(QStringLiteral("task-1"), 4);
    // What remains allowed is stopping a single step, so requestStop() without a step id has to be
    // ignored.
    stepOnly.insert("actions", QJsonArray{"cancel_step"});
    reread(stepOnly);
    panel->requestStop();
    EXPECT_FALSE(panel->stopping());
    EXPECT_TRUE(panel->controlsShown()) << "the header and an empty control row stay";
}

// Steps are grouped into one agent row. The test checks which of them can be stopped, and how the
// sessions behind them are listed and opened.
TEST_F(WorkspacePanelModelTest, StepStopsAndLinkedWorkers)
{
    QJsonObject task = test::taskJson();
    QJsonArray steps;
    const char *statuses[] = {"pending", "dispatching", "running", "unknown", "completed", "failed"};
    for (const char *status : statuses) {
        QJsonObject step = test::stepJson(QString::fromLatin1(status), QString::fromLatin1(status));
        // The length of the status name modulo 3 spreads six steps over three workers: "completed"
        // (9) and "failed" (6) give w-0, "pending", "running" and "unknown" (7) give w-1,
        // "dispatching" (11) gives w-2. The steps therefore meet the workers as w-1, w-2, w-0 and
        // repeat some of them.
        step.insert("workerSessionId", QStringLiteral("w-%1").arg(QString::fromLatin1(status).size() % 3));
        steps.append(step);
    }
    QJsonObject own = test::stepJson(QStringLiteral("own"), QStringLiteral("completed"));
    // This step names the row's own session as its worker, so it must not appear a second time as
    // a linked worker.
    own.insert("workerSessionId", "cx-1");
    steps.append(own);
    task.insert("steps", steps);
    open(task);
    const QVariantList agents = panel->agents();
    ASSERT_EQ(agents.size(), 1);
    const QVariantMap row = agents[0].toMap();
    QStringList offered;
    for (const QVariant &s : row.value(QStringLiteral("steps")).toList())
        if (s.toMap().value(QStringLiteral("stopOffered")).toBool())
            offered.append(s.toMap().value(QStringLiteral("id")).toString());
    // The step ids are the status names, so this list reads as the statuses that can still be
    // stopped; "completed" and "failed" are left out.
    EXPECT_EQ(offered, (QStringList{"pending", "dispatching", "running", "unknown"}));
    QStringList workers;
    for (const QVariant &s : row.value(QStringLiteral("sessions")).toList())
        workers.append(s.toMap().value(QStringLiteral("title")).toString() + QLatin1Char(' ')
                       + s.toMap().value(QStringLiteral("short")).toString());
    // The original session comes first, then the workers without duplicates and in sorted order,
    // not in the order the steps named them.
    EXPECT_EQ(workers, (QStringList{"Original session cx-1", "Linked worker w-0", "Linked worker w-1", "Linked worker w-2"}));

    // Expanding one row is remembered; opening the original session records the view.
    panel->toggleExpanded(row.value(QStringLiteral("key")).toString());
    // agents() is asked again because row is a copy taken before the toggle. Its key still finds
    // the row.
    EXPECT_TRUE(panel->agents()[0].toMap().value(QStringLiteral("expanded")).toBool());
    panel->openSession(row.value(QStringLiteral("key")).toString());
    ASSERT_TRUE(panel->readerOpen());
    EXPECT_TRUE(panel->readerHasContent());
    EXPECT_EQ(panel->readerAssistant(), QStringLiteral("Codex"));
    EXPECT_EQ(model.captured.last().properties.value(QStringLiteral("action")).toString(), QStringLiteral("view_session"));
    // A worker not in the snapshot opens nothing.
    panel->closeReader();
    // Index 0 counts the linked workers and so means w-0; leaving the index out, as above, opens
    // the original session.
    panel->openSession(row.value(QStringLiteral("key")).toString(), 0);
    EXPECT_FALSE(panel->readerOpen());
}

// Follows one panel through a Git read, an inline diff, a review, a refresh and the loss of the
// computer. The steps build on each other: the review takes its first file from the open inline
// diff, and the final check needs both sheets open.
TEST_F(WorkspacePanelModelTest, ChangeHandlersDropWhatTheNewStateNoLongerHolds)
{
    open();
    ASSERT_TRUE(panel->currentRequest());
    answerGit(test::gitStatusJson(7));
    ASSERT_TRUE(panel->currentRead());
    const QVariantMap git = panel->git();
    // The streamed error is evaluated just when the assertion fails, so error() is not
    // dereferenced after a successful read.
    ASSERT_TRUE(panel->currentRead()->status()) << panel->currentRead()->error()->toStdString();
    EXPECT_EQ(git.value(QStringLiteral("changesTitle")).toString(), QStringLiteral("7 changed files"));
    // The panel lists five rows at most here, and the rest go into the sentence below: 7 - 5 = 2
    // more.
    EXPECT_EQ(git.value(QStringLiteral("files")).toList().size(), 5);
    EXPECT_EQ(git.value(QStringLiteral("more")).toString(), QStringLiteral("Show 2 more in full review"));
    // The count is written with the real minus sign U+2212, so a comparison with an ASCII hyphen
    // would fail.
    EXPECT_EQ(git.value(QStringLiteral("files")).toList()[2].toMap().value(QStringLiteral("deletions")).toString(),
              QStringLiteral("\u22122"));

    // The inline diff's hook: the row opens and the patch view gets its request.
    QStringList requested;
    QObject::connect(panel.get(), &WorkspacePanelModel::patchRequested, [&](const QString &p) { requested.append(p); });
    panel->toggleFile(QStringLiteral("src/file1.cpp"));
    EXPECT_EQ(panel->inlinePath(), QStringLiteral("src/file1.cpp"));
    EXPECT_EQ(requested, QStringList{QStringLiteral("src/file1.cpp")});
    ASSERT_TRUE(panel->inlineDiffRequest());
    EXPECT_EQ(panel->inlineDiffRequest()->revision, test::rev64);
    EXPECT_EQ(panel->inlineDiffRequest()->path, QStringLiteral("src/file1.cpp"));

    // The review sheet's hook opens with the inline file first.
    int reviews = 0;
    QObject::connect(panel.get(), &WorkspacePanelModel::reviewRequested, [&] { ++reviews; });
    panel->openReview(QStringLiteral("changes"));
    ASSERT_TRUE(panel->review());
    EXPECT_EQ(reviews, 1);
    EXPECT_EQ(panel->review()->initialFile, QStringLiteral("src/file1.cpp"));
    EXPECT_EQ(model.captured.last().properties.value(QStringLiteral("action")).toString(), QStringLiteral("open_review"));

    // The review's refresh makes a new request: the inline diff closes and the read starts over.
    panel->reviewRefreshed();
    EXPECT_EQ(panel->refreshGit(), 1);
    EXPECT_EQ(panel->inlinePath(), QString());
    EXPECT_FALSE(panel->currentRead());
    // From the new request until its answer the panel reports that it is reading, with no old
    // result left to show.
    EXPECT_EQ(panel->git().value(QStringLiteral("reading")).toBool(), true);
    answerGit(test::gitStatusJson(1));
    EXPECT_EQ(panel->git().value(QStringLiteral("changesTitle")).toString(), QStringLiteral("1 changed file"));

    // The computer stops being usable: the sheets close and the read goes.
    panel->openSession(panel->agents()[0].toMap().value(QStringLiteral("key")).toString());
    ASSERT_TRUE(panel->readerOpen());
    // The review opened before the refresh is still open, so a refresh closes the inline diff but
    // not the sheet.
    ASSERT_TRUE(panel->reviewOpen());
    model.putSnapshot(snapshot(false));
    EXPECT_FALSE(panel->readerOpen());
    EXPECT_FALSE(panel->reviewOpen());
    EXPECT_FALSE(panel->view().readback);
}

// The computer stays usable here and just the sessions are gone. That empties the reader, whereas
// snapshot(false) in the test above closes it.
TEST_F(WorkspacePanelModelTest, ReaderLosesItsContentButStaysClosable)
{
    open();
    panel->openSession(panel->agents()[0].toMap().value(QStringLiteral("key")).toString());
    ASSERT_TRUE(panel->readerHasContent());
    MacSnapshot gone = snapshot();
    gone.sessions.clear();
    model.putSnapshot(gone);
    EXPECT_TRUE(panel->readerOpen()) << "the reader stays set";
    EXPECT_FALSE(panel->readerHasContent());
    panel->closeReader();
    EXPECT_FALSE(panel->readerOpen());
}

// The header's refresh reads the task first, and the Git counter grows after that read is
// answered. Refreshing stays disabled in between.
TEST_F(WorkspacePanelModelTest, HeaderRefreshGrowsTheGitCounter)
{
    open();
    answerGit(test::gitStatusJson(2));
    panel->toggleFile(QStringLiteral("src/file0.cpp"));
    ASSERT_EQ(panel->inlinePath(), QStringLiteral("src/file0.cpp"));
    panel->refreshAll();
    EXPECT_FALSE(panel->refreshEnabled()) << "the task is being read";
    const qsizetype read = last(QStringLiteral("workspace-tasks"));
    ASSERT_GE(read, 0);
    service.answerJson(read, test::envelope(test::taskJson()));
    // The counter moves some time after the answer, so the test waits up to 2 seconds instead of
    // checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->refreshGit() == 1; }, 2000));
    EXPECT_EQ(appRefreshes, 1);
    EXPECT_TRUE(panel->refreshEnabled());
    // The diff was opened under the previous request, so the new counter closes it, as the
    // review's refresh does.
    EXPECT_EQ(panel->inlinePath(), QString());
    panel->close();
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace marl
