// The panel's decisions as tables: when it may show and act, what its blocks show, how its view
// state follows the inspection, and the rows of its sections.
#include "InspectorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace marl {
namespace {

using namespace workspacepanel;
using test::inventory;

// Checks the panel's decision functions by passing them plain values and comparing what they
// return, with no window involved. Most tests start from an input that is accepted, change one
// thing and expect a refusal; this function supplies that accepted input for authorized(). Table
// rows carry a name or value that is printed on failure, so a broken rule can be found from the
// output. The view state test is different: it carries one object through a series of changes, so
// its steps depend on their order.
Context authorisedContext()
{
    Context c;
    c.expectedScope = Scope{QStringLiteral("user-1"), QStringLiteral("thread-1"), QStringLiteral("task-1")};
    c.inspectionScope = c.expectedScope;
    c.snapshot = inventory();
    // Taken from the snapshot before a row edits it. The offline and switched-off rows then change
    // the snapshot alone and still expect a refusal, so holding an access is not enough.
    c.inspectionAccess = Access(c.snapshot);
    c.userId = QStringLiteral("user-1");
    c.selectedThread = QStringLiteral("thread-1");
    // The matching reference comes second, so authorized() has to look past a message about
    // another task.
    c.messages = {test::referring(QStringLiteral("other")), test::referring(QStringLiteral("task-1"))};
    return c;
}

TEST(WorkspacePanelRules, AuthorizedFailsOnEachCheck)
{
    // If the starting context were refused, every row below would pass without testing its own
    // change.
    EXPECT_TRUE(authorized(authorisedContext()));
    const struct {
        const char *name;
        std::function<void(Context &)> change;
    } cases[] = {
        {"no inspection scope", [](Context &c) { c.inspectionScope.reset(); }},
        {"no expected scope", [](Context &c) { c.expectedScope.reset(); }},
        {"other owner", [](Context &c) { c.inspectionScope->owner = QStringLiteral("user-2"); }},
        {"other thread", [](Context &c) { c.inspectionScope->thread = QStringLiteral("thread-2"); }},
        {"other task", [](Context &c) { c.inspectionScope->taskId = QStringLiteral("task-2"); }},
        {"no access", [](Context &c) { c.inspectionAccess.reset(); }},
        {"computer went offline", [](Context &c) { c.snapshot.devices[0].connected = false; }},
        {"computer switched off", [](Context &c) { c.snapshot.devices[0].connectionEnabled = false; }},
        {"signed out", [](Context &c) { c.userId.reset(); }},
        {"another account", [](Context &c) { c.userId = QStringLiteral("user-2"); }},
        {"another chat selected", [](Context &c) { c.selectedThread = QStringLiteral("thread-2"); }},
        {"messages not loaded", [](Context &c) { c.messages.clear(); }},
        {"reference of another provider",
         [](Context &c) { c.messages = {test::referring(QStringLiteral("task-1"), QStringLiteral("claude"))}; }},
    };
    for (const auto &row : cases) {
        // A fresh context for each row keeps the changes from adding up, so a refusal can only
        // come from that row's change.
        Context c = authorisedContext();
        row.change(c);
        EXPECT_FALSE(authorized(c)) << row.name;
    }
}

// Being offline doesn't count against readiness as long as the connection is enabled, whereas
// authorized() refuses after the same change. A disabled connection, a pending approval or an
// expired token does count, and so does a device whose id is not the one the task names.
TEST(WorkspacePanelRules, DeviceReadyNeedsAKnownUsableComputer)
{
    const WorkspaceTask task = test::task();
    const struct {
        const char *name;
        std::function<void(MacDevice &)> change;
        bool ready;
    } cases[] = {
        {"usable", [](MacDevice &) {}, true},
        {"offline but enabled", [](MacDevice &d) { d.connected = false; }, true},
        {"connection disabled", [](MacDevice &d) { d.connectionEnabled = false; }, false},
        {"waiting for approval", [](MacDevice &d) { d.pendingApproval = true; }, false},
        {"token expired", [](MacDevice &d) { d.tokenExpired = true; }, false},
        {"another computer", [](MacDevice &d) { d.id = QStringLiteral("mac-2"); }, false},
    };
    for (const auto &row : cases) {
        MacSnapshot s = inventory();
        row.change(s.devices[0]);
        EXPECT_EQ(deviceReady(task, s), row.ready) << row.name;
    }
    // Without a task there is no computer to look up, so even a usable inventory gives false.
    EXPECT_FALSE(deviceReady(std::nullopt, inventory()));
}

TEST(WorkspacePanelRules, CurrentReadOnlyAnswersTheCurrentRequest)
{
    // The stored result is an error text, which shows that a failed read is handed back just like
    // a status.
    const Readback stored{test::gitRequest(0), GitRead{QStringLiteral("Service said 500.")}};
    EXPECT_EQ(currentRead(true, test::gitRequest(0), stored), stored.result);
    EXPECT_EQ(currentRead(false, test::gitRequest(0), stored), std::nullopt);
    EXPECT_EQ(currentRead(true, std::nullopt, stored), std::nullopt);
    // The request has moved on to 1 while the stored read answered 0, so the old result is
    // withheld until a new read arrives.
    EXPECT_EQ(currentRead(true, test::gitRequest(1), stored), std::nullopt);
    EXPECT_EQ(currentRead(true, test::gitRequest(0), std::nullopt), std::nullopt);
}

TEST(WorkspacePanelRules, BlockTable)
{
    const struct {
        bool authorized, ready, hasTask, loading, hasError;
        // The block comes first, then two flags. In these rows the first flag follows hasError,
        // and the second is set only where the sections and an error appear together. Loading
        // shows only when there is no task yet, even for an unauthorised panel. When the sections
        // can't be shown, an error leaves the block empty, so "unavailable" never stands beside
        // it.
        Blocks expected;
    } cases[] = {
        {true, true, true, false, false, {TaskBlock::sections, false, false}},
        {true, true, true, true, false, {TaskBlock::sections, false, false}}, // a refresh keeps the sections
        {true, true, true, false, true, {TaskBlock::sections, true, true}},
        {true, true, false, true, false, {TaskBlock::loading, false, false}},
        {false, true, false, true, true, {TaskBlock::loading, true, false}},
        {false, true, true, false, false, {TaskBlock::unavailable, false, false}},
        {true, false, true, false, false, {TaskBlock::unavailable, false, false}},
        {false, false, false, false, false, {TaskBlock::unavailable, false, false}},
        {false, true, true, false, true, {TaskBlock::nothing, true, false}},
        {true, false, true, true, true, {TaskBlock::nothing, true, false}},
    };
    for (const auto &row : cases)
        EXPECT_EQ(blocks(row.authorized, row.ready, row.hasTask, row.loading, row.hasError), row.expected)
            << row.authorized << row.ready << row.hasTask << row.loading << row.hasError;
}

TEST(WorkspacePanelRules, ChangeHandlersKeepTheViewStateConsistent)
{
    // One state runs through the whole test, and later steps rely on what earlier ones cleared or
    // kept.
    ViewState state;
    state.answer = QStringLiteral("Use the staging database");
    // The handler gets the old and the new decision id and clears the answer only when they
    // differ, so a refresh doesn't wipe what the user is typing.
    decisionChanged(state, QStringLiteral("d-1"), QStringLiteral("d-1"));
    EXPECT_EQ(state.answer, QStringLiteral("Use the staging database")) << "a re-read of the same decision keeps it";
    decisionChanged(state, QStringLiteral("d-1"), QStringLiteral("d-2"));
    EXPECT_TRUE(state.answer.isEmpty()) << "a replaced decision clears the answer";
    // Filled again because the previous step emptied it; otherwise the next expectation would hold
    // without the handler doing anything.
    state.answer = QStringLiteral("x");
    decisionChanged(state, std::nullopt, QStringLiteral("d-3"));
    EXPECT_TRUE(state.answer.isEmpty()) << "a new decision clears the answer";

    // A refresh bumps the counter: the inline diff closes and the last read is forgotten.
    state.inlineFile = InlineSelection{test::gitRequest(0), QStringLiteral("a.cpp")};
    state.readback = Readback{test::gitRequest(0), GitRead{test::status()}};
    // Equal requests must change nothing, or an update that brings no new request would close the
    // open diff.
    gitRequestChanged(state, test::gitRequest(0));
    EXPECT_TRUE(state.inlineFile && state.readback) << "the same request keeps both";
    gitRequestChanged(state, test::gitRequest(1));
    EXPECT_FALSE(state.inlineFile);
    EXPECT_FALSE(state.readback);

    // The request change above dropped the readback, so it is set again to give the handler all
    // three values to clear.
    state.readback = Readback{test::gitRequest(0), GitRead{test::status()}};
    state.reader = inventory().sessions.first();
    state.review = ReviewSelection{QUuid::createUuid(), test::gitRequest(0), test::status(), {}, std::nullopt};
    // Becoming ready clears nothing. Only the change to false drops the reader, the review and the
    // last read together, so none of them stays open for a computer that can't be used.
    deviceReadyChanged(state, true);
    EXPECT_TRUE(state.reader && state.review && state.readback);
    deviceReadyChanged(state, false);
    EXPECT_FALSE(state.reader);
    EXPECT_FALSE(state.review);
    EXPECT_FALSE(state.readback);
}

TEST(WorkspacePanelRules, PeerMessageEndsAndErrorButton)
{
    WorkspaceTask task = test::task();
    task.steps[0].provider = QStringLiteral("open interpreter");
    EXPECT_EQ(agentName(task, QStringLiteral("s1")), QStringLiteral("Open Interpreter"));
    // An id that matches no step falls back to a general name instead of an empty one.
    EXPECT_EQ(agentName(task, QStringLiteral("nobody")), QStringLiteral("Agent"));
    task.steps[0].provider = QStringLiteral("grok");
    EXPECT_EQ(agentName(task, QStringLiteral("s1")), QStringLiteral("Revudad"));
    // Only the ending is compared, so the wording before the revision can change without breaking
    // this test.
    EXPECT_TRUE(verifiedLine(task).endsWith(QStringLiteral(" \u00B7 Revision 3")));
    EXPECT_EQ(errorButton(true), QStringLiteral("Retry same action"));
    EXPECT_EQ(errorButton(false), QStringLiteral("Refresh task"));
}

TEST(WorkspacePanelRules, FileRowsShowFiveAndCountTheRest)
{
    // The rows 5 and 6 sit on either side of the limit: five files leave nothing over, six leave
    // one. With 12 files, five are shown and the line offers the other 7. The title always counts
    // all of them, and one file takes the singular.
    const struct {
        int files;
        QString title;
        std::optional<QString> more;
    } cases[] = {
        {1, QStringLiteral("1 changed file"), std::nullopt},
        {5, QStringLiteral("5 changed files"), std::nullopt},
        {6, QStringLiteral("6 changed files"), QStringLiteral("Show 1 more in full review")},
        {7, QStringLiteral("7 changed files"), QStringLiteral("Show 2 more in full review")},
        {12, QStringLiteral("12 changed files"), QStringLiteral("Show 7 more in full review")},
    };
    for (const auto &row : cases) {
        const FileRows rows = fileRows(test::status(row.files));
        EXPECT_EQ(rows.title, row.title);
        EXPECT_EQ(rows.shown.size(), std::min(row.files, 5));
        EXPECT_EQ(rows.more, row.more) << row.files;
    }
    // The sign is U+2212, the true minus, so a comparison with an ASCII hyphen would fail.
    EXPECT_EQ(deletionsText(test::changed(QStringLiteral("a"), 0, 3)), QStringLiteral("\u22123"));
    // A count of zero and an unknown count both give an empty text, so a row never shows "+0".
    EXPECT_EQ(additionsText(test::changed(QStringLiteral("a"), 0, 3)), QString());
    EXPECT_EQ(deletionsText(test::changed(QStringLiteral("a"), 2, std::nullopt)), QString());
    EXPECT_EQ(additionsText(test::changed(QStringLiteral("a"), 2, std::nullopt)), QStringLiteral("+2"));

    WorkspaceGitStatus clean = test::status(0);
    EXPECT_EQ(noChangesText(clean), QStringLiteral("No changes"));
    // An empty receipt is enough: the wording depends on whether there is a last commit, not on
    // what it contains.
    clean.lastCommit = WorkspaceCommitReceipt{};
    EXPECT_EQ(noChangesText(clean), QStringLiteral("No remaining changes"));
}

TEST(WorkspacePanelRules, OpenReviewUsesTheLatestStatusAndRefusesStalePresses)
{
    const GitRequest r = test::gitRequest();
    const WorkspaceGitStatus s = test::status(2);
    const GitRead read{s};
    const InlineSelection inlineFile{r, QStringLiteral("src/file1.cpp")};

    // The status that was pressed, the current request and the latest read all agree here. The
    // refusals further down each disturb one of these inputs.
    const auto opened = openReview(WorkspaceFileReview::Source::changes, s, true, r, read, inlineFile);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->request, r);
    EXPECT_EQ(opened->files.files.size(), 2);
    // The file expanded inline becomes the one the review opens on; with none expanded, the review
    // has no initial file.
    EXPECT_EQ(opened->initialFile, QStringLiteral("src/file1.cpp"));
    EXPECT_FALSE(openReview(WorkspaceFileReview::Source::changes, s, true, r, read, std::nullopt)->initialFile);
    // Two openings from the same status and request get different ids, so they can be told apart.
    EXPECT_NE(openReview(WorkspaceFileReview::Source::changes, s, true, r, read, std::nullopt)->id, opened->id);

    WorkspaceGitStatus older = s;
    // Only the revision differs from the latest read, so comparing the file lists would not be
    // enough to catch this press.
    older.revision = QString(64, QLatin1Char('b'));
    EXPECT_FALSE(openReview(WorkspaceFileReview::Source::changes, older, true, r, read, inlineFile))
        << "a press on a view of an older status";
    EXPECT_FALSE(openReview(WorkspaceFileReview::Source::changes, s, false, r, read, inlineFile));
    EXPECT_FALSE(openReview(WorkspaceFileReview::Source::changes, s, true, std::nullopt, read, inlineFile));
    // The latest read is an error and holds no status to compare the press with.
    EXPECT_FALSE(openReview(WorkspaceFileReview::Source::changes, s, true, r, GitRead{QStringLiteral("x")}, inlineFile));
    // The pressed status and the latest read still match, so this refusal comes from the
    // checkpoint in the request.
    const GitRequest behind = test::gitRequest(0, WorkspaceTask::Checkpoint{QStringLiteral("cp-1"), *s.revision});
    EXPECT_FALSE(openReview(WorkspaceFileReview::Source::changes, s, true, behind, read, inlineFile))
        << "a status that cannot be reviewed against the checkpoint";
    EXPECT_FALSE(openReview(WorkspaceFileReview::Source::lastCommit, s, true, r, read, inlineFile))
        << "no last commit";
}

TEST(WorkspacePanelRules, FileToggleExpandsOneFileUnderItsRequest)
{
    const GitRequest r = test::gitRequest();
    // The result is an optional inside an optional. An empty outer one means the press is ignored;
    // a filled outer one holds the new selection, which may itself be empty.
    auto toggled = toggleFile(r, r, QStringLiteral("a.cpp"), std::nullopt);
    ASSERT_TRUE(toggled && *toggled);
    EXPECT_EQ((*toggled)->path, QStringLiteral("a.cpp"));
    toggled = toggleFile(r, r, QStringLiteral("b.cpp"), InlineSelection{r, QStringLiteral("a.cpp")});
    EXPECT_EQ((*toggled)->path, QStringLiteral("b.cpp")) << "expanding one file collapses the other";
    toggled = toggleFile(r, r, QStringLiteral("b.cpp"), InlineSelection{r, QStringLiteral("b.cpp")});
    // The outer value has to be present before the inner one is read. Outer set and inner empty
    // means "collapse", which a caller must not confuse with an ignored press.
    ASSERT_TRUE(toggled);
    EXPECT_FALSE(*toggled);
    // The two requests differ in their counter, 1 against 0, so the outer optional is empty and
    // the caller has no new selection to apply.
    EXPECT_FALSE(toggleFile(test::gitRequest(1), r, QStringLiteral("a.cpp"), std::nullopt)) << "a stale row";
}

// Passing {} as the worker gives a step without one. The provider is fixed because the linked
// worker test looks for steps of a participant with the same provider.
WorkspaceTask::Step step(const QString &id, const QString &session, std::optional<QString> worker,
                         const QString &status = QStringLiteral("running"))
{
    WorkspaceTask::Step s;
    s.id = id;
    s.provider = QStringLiteral("codex");
    s.sessionId = session;
    s.status = status;
    s.workerSessionId = std::move(worker);
    return s;
}

TEST(WorkspacePanelRules, LinkedWorkersSortedAndDistinct)
{
    WorkspaceTask task = test::task();
    // For session cx-1, s2 is left out because its worker is the session itself, s5 because it
    // belongs to cx-2, and s6 because it has no worker. The two w-9 entries become one, and
    // sorting puts w-2 ahead of it although w-9 came first.
    task.steps = {step("s1", "cx-1", QStringLiteral("w-9")), step("s2", "cx-1", QStringLiteral("cx-1")),
                  step("s3", "cx-1", QStringLiteral("w-2")), step("s4", "cx-1", QStringLiteral("w-9")),
                  step("s5", "cx-2", QStringLiteral("w-1")), step("s6", "cx-1", std::nullopt)};
    const QList<WorkspaceParticipant> workers =
        linkedWorkers(task, WorkspaceParticipant{QStringLiteral("codex"), QStringLiteral("cx-1")});
    ASSERT_EQ(workers.size(), 2);
    EXPECT_EQ(workers[0].sessionId, QStringLiteral("w-2"));
    EXPECT_EQ(workers[1].sessionId, QStringLiteral("w-9"));
}

TEST(WorkspacePanelRules, StopOfferedForTheFourStatusesOnly)
{
    WorkspaceTask task = test::task();
    // The match is exact, including case, so "Running" is refused. An "unknown" step can still be
    // stopped, since it isn't known to have ended.
    const struct {
        const char *status;
        bool offered;
    } cases[] = {{"pending", true},    {"dispatching", true}, {"running", true}, {"unknown", true},
                 {"failed", false},    {"completed", false},  {"cancelled", false}, {"Running", false}};
    for (const auto &row : cases)
        EXPECT_EQ(offersStop(task, step("s", "cx-1", {}, QString::fromLatin1(row.status))), row.offered) << row.status;

    WorkspaceTask::Step pending = step("s", "cx-1", {});
    // The status is still "running", which would offer a stop, so the pending flag alone withdraws
    // it. The same flag also replaces the status in the label, and a second stop can't be
    // requested.
    pending.stopPending = true;
    EXPECT_FALSE(offersStop(task, pending));
    EXPECT_EQ(stepState(pending), QStringLiteral("Stop requested"));
    // This changes the task for the rest of the test, so it has to stay below the checks that
    // expect a stop to be offered.
    task.actions.removeAll(QStringLiteral("cancel_step"));
    EXPECT_FALSE(offersStop(task, step("s", "cx-1", {})));
    // A status without a pending stop is shown with each word capitalised.
    EXPECT_EQ(stepState(step("s", "cx-1", {}, QStringLiteral("needs review"))), QStringLiteral("Needs Review"));
}

TEST(WorkspacePanelRules, CanActNeedsEveryCondition)
{
    // The first two arguments must be true and the last three false. Each line below flips one of
    // them, so no condition can be dropped unnoticed.
    EXPECT_TRUE(canAct(true, true, false, false, false));
    EXPECT_FALSE(canAct(false, true, false, false, false));
    EXPECT_FALSE(canAct(true, false, false, false, false));
    EXPECT_FALSE(canAct(true, true, true, false, false));
    EXPECT_FALSE(canAct(true, true, false, true, false));
    EXPECT_FALSE(canAct(true, true, false, false, true));
    // The resend of a kept action passes the gate though acting is off.
    EXPECT_TRUE(mayPerform(true, true));
    EXPECT_FALSE(mayPerform(true, false));
}

TEST(WorkspacePanelRules, ControlsLabels)
{
    QJsonObject json = test::taskJson();
    // insert() overwrites a key that already exists, so these four become the task's whole action
    // list. The answer and cancel actions built further down are among them.
    json.insert("actions", QJsonArray{"answer", "approve", "deny", "cancel"});
    json.insert("decision", QJsonObject{{"id", "d-1"}, {"stepId", "s1"}, {"kind", "question"}, {"prompt", "Which?"}});
    json.insert("control", "human");
    const WorkspaceTask task = test::task(json);
    EXPECT_EQ(controlHeading(task), QStringLiteral("Needs you"));
    EXPECT_EQ(controlCaption(task), QStringLiteral("You have control"));
    // The unmodified task gives the other wording for both the caption and the heading, so neither
    // text can be a constant.
    EXPECT_EQ(controlCaption(test::task()), QStringLiteral("Marl has control"));
    EXPECT_EQ(controlHeading(test::task()), QStringLiteral("Control"));

    // Only the purpose changes in this copy while the kind stays "question", so the label has to
    // come from the purpose.
    WorkspaceTask::Decision finish = *task.decision;
    finish.purpose = QStringLiteral("finish");
    EXPECT_EQ(approveLabel(finish), QStringLiteral("Accept partial result"));
    EXPECT_EQ(approveLabel(*task.decision), QStringLiteral("Approve"));

    // "Send answer" is enabled exactly while the task builds the action.
    EXPECT_TRUE(task.action(QStringLiteral("answer"), std::nullopt, QString(1500, QLatin1Char('y'))));
    // The limit of 1500 applies after trimming: two spaces plus 1500 letters make 1502 characters
    // and still pass, while 1501 letters do not. An answer of blanks alone trims to nothing and
    // builds no action.
    EXPECT_TRUE(task.action(QStringLiteral("answer"), std::nullopt, QStringLiteral("  ") + QString(1500, QLatin1Char('y'))));
    EXPECT_FALSE(task.action(QStringLiteral("answer"), std::nullopt, QString(1501, QLatin1Char('y'))));
    EXPECT_FALSE(task.action(QStringLiteral("answer"), std::nullopt, QStringLiteral(" \n\t ")));

    const auto stop = task.action(QStringLiteral("cancel"));
    ASSERT_TRUE(stop);
    EXPECT_EQ(stopConfirmLabel(*stop), QStringLiteral("Stop task"));
    // The copy differs from the task's own stop only in its step id, so the presence of that id
    // decides between the two labels.
    WorkspaceAction stepStop = *stop;
    stepStop.stepId = QStringLiteral("s1");
    EXPECT_EQ(stopConfirmLabel(stepStop), QStringLiteral("Stop step"));
}

} // namespace
} // namespace marl
