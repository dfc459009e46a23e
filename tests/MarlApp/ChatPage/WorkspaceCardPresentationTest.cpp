// The workspace-task card's header, credits and detail over task values.
#include "ChatPage/WorkspaceCardPresentation.h"
#include "Models/MacSession.h"
#include "Models/MacSnapshot.h"

#include <gtest/gtest.h>

#include <functional>

namespace marl {
namespace {

using Step = WorkspaceTask::Step;
using namespace workspaceCard;

// The one time handed to attributions and detail. A fixed UTC instant keeps the expected texts
// independent of when the tests run.
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

// Sets only the common fields. Native turn, checkpoint, patch revision, worker session and stop
// flag keep their defaults, so a case adds just the ones its rule depends on. The default session
// s-1 reappears in the expected credits.
Step step(QString id, QString kind, QString role, QString status, QString session = QStringLiteral("s-1"))
{
    Step s;
    s.id = std::move(id);
    s.kind = std::move(kind);
    s.role = std::move(role);
    // Reads s.id, not id, because id has already been moved from.
    s.title = QStringLiteral("Title of ") + s.id;
    s.provider = QStringLiteral("codex");
    s.sessionId = std::move(session);
    s.status = std::move(status);
    return s;
}

// A writing step that counts as done: completed, with a native turn and a checkpoint.
Step recordedWriter(QString id = QStringLiteral("w"))
{
    Step s = step(std::move(id), QStringLiteral("write"), QStringLiteral("writer"), QStringLiteral("completed"),
                  QStringLiteral("writer-session"));
    s.nativeTurnId = QStringLiteral("turn-1");
    s.checkpointId = QStringLiteral("cp-1");
    // The revision ties the writer to its review, and a completed writer without one loses its
    // credit (see StepRulesTakeValuesAsWritten).
    s.patchRevision = QStringLiteral("rev-1");
    return s;
}

// A completed review of the same checkpoint as recordedWriter. By default the revisions match as
// well (rev-1); passing another value makes a review that belongs to a different patch.
Step recordedReview(QString revision = QStringLiteral("rev-1"))
{
    Step s = step(QStringLiteral("r"), QStringLiteral("review"), QStringLiteral("reviewer"), QStringLiteral("completed"),
                  QStringLiteral("review-session"));
    s.provider = QStringLiteral("claude");
    s.nativeTurnId = QStringLiteral("turn-2");
    s.checkpointId = QStringLiteral("cp-1");
    s.patchRevision = std::move(revision);
    return s;
}

// Completion, decision, actions and stop flag are left for the caller to set. The device mac-1
// must match the device and session in snapshots built by later tests.
WorkspaceTask task(QString status, QList<Step> steps)
{
    WorkspaceTask t;
    t.id = QStringLiteral("task-1");
    t.threadId = QStringLiteral("thread-1");
    t.deviceId = QStringLiteral("mac-1");
    t.project = QStringLiteral("/home/ada/app");
    t.goal = QStringLiteral("Fix the build");
    t.status = std::move(status);
    t.control = QStringLiteral("marl");
    t.steps = std::move(steps);
    return t;
}

// Flattens the attributions to "session: role" in their given order, so one comparison covers who
// is credited, the order and any state suffix, as in "s-1: Writer · Queued".
QStringList credits(const WorkspaceTask &t)
{
    QStringList out;
    for (const Attribution &a : attributions(t, now))
        out.append(a.participant.sessionId + QStringLiteral(": ") + a.role);
    return out;
}

// One row of the table below: how to build a task, and the credits and detail expected from it.
struct CreditCase {
    const char *name;
    std::function<WorkspaceTask()> make;
    QStringList credits;
    // nullopt means the card has no detail at all, which is not the same as an empty text.
    std::optional<QString> detail;
};

// Each row's credits and detail come from the same task. The snapshot is empty, so no session
// title is available and a running step's detail begins with its provider's name.
TEST(WorkspaceCardPresentation, CreditsAndDetailFollowTheTaskState)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    const std::vector<CreditCase> cases = {
        {"running review after a recorded writer",
         [] {
             // This step has neither native turn nor checkpoint, yet it is credited because it is
             // still running. It keeps the provider codex from step(), hence "Codex" in the
             // detail.
             Step review = step(QStringLiteral("r"), QStringLiteral("review"), QStringLiteral("reviewer"),
                                QStringLiteral("running"), QStringLiteral("review-session"));
             return task(QStringLiteral("running"), {recordedWriter(), review});
         },
         {QStringLiteral("writer-session: Writer"), QStringLiteral("review-session: Reviewer")},
         QStringLiteral("Codex") + dot + QStringLiteral("Title of r")},
        {"queued writer",
         [] {
             // A step that has not begun is still credited, with its state after the role.
             return task(QStringLiteral("queued"),
                         {step(QStringLiteral("w"), QStringLiteral("write"), QStringLiteral("writer"), QStringLiteral("pending"))});
         },
         {QStringLiteral("s-1: Writer") + dot + QStringLiteral("Queued")},
         QStringLiteral("Codex") + dot + QStringLiteral("Title of w")},
        {"dispatching writer",
         [] {
             return task(QStringLiteral("running"), {step(QStringLiteral("w"), QStringLiteral("write"), QStringLiteral("writer"),
                                                           QStringLiteral("dispatching"))});
         },
         {QStringLiteral("s-1: Writer") + dot + QStringLiteral("Starting")},
         QStringLiteral("Codex") + dot + QStringLiteral("Title of w")},
        {"completed with writer and review",
         [] {
             Step writer = recordedWriter();
             // Heading, paragraph and patch in one result: the detail skips the heading, stops
             // before the "diff --git" line and keeps the sentence between them.
             writer.result = QStringLiteral("# Done\n\nThe build passes again.\n\ndiff --git a/x b/x");
             // Both steps carry rev-1, and the review's credit reads "Reviewed" instead of
             // "Reviewer" although this row sets no completion.
             return task(QStringLiteral("completed"), {writer, recordedReview()});
         },
         {QStringLiteral("writer-session: Writer"), QStringLiteral("review-session: Reviewed")},
         QStringLiteral("The build passes again.")},
        {"failed reviewer step",
         [] {
             Step review = step(QStringLiteral("r"), QStringLiteral("review"), QStringLiteral("reviewer"),
                                QStringLiteral("failed"), QStringLiteral("review-session"));
             // In a failed task the failing step takes the credit alone: the recorded writer drops
             // out, and the detail is the step's title without a provider.
             return task(QStringLiteral("failed"), {recordedWriter(), review});
         },
         {QStringLiteral("review-session: Reviewer") + dot + QStringLiteral("Failed")},
         QStringLiteral("Title of r")},
        {"unknown task, unconfirmed step",
         [] {
             return task(QStringLiteral("unknown"), {step(QStringLiteral("w"), QStringLiteral("write"), QStringLiteral("writer"),
                                                           QStringLiteral("unconfirmed"))});
         },
         {QStringLiteral("s-1: Writer") + dot + QStringLiteral("Unconfirmed")},
         QStringLiteral("Title of w")},
        {"unknown task, unknown step",
         [] {
             // A step status of "unknown" gives the same credit and detail as "unconfirmed" in the
             // row above.
             return task(QStringLiteral("unknown"), {step(QStringLiteral("w"), QStringLiteral("write"), QStringLiteral("writer"),
                                                           QStringLiteral("unknown"))});
         },
         {QStringLiteral("s-1: Writer") + dot + QStringLiteral("Unconfirmed")},
         QStringLiteral("Title of w")},
        {"stop requested, no step marked",
         [] {
             WorkspaceTask t = task(QStringLiteral("running"), {step(QStringLiteral("w"), QStringLiteral("write"),
                                                                      QStringLiteral("writer"), QStringLiteral("running"))});
             // Only the task carries the flag. With no step marked, even the running writer gets
             // no credit and there is no detail.
             t.stopPending = true;
             return t;
         },
         {},
         std::nullopt},
        {"stop requested on two steps",
         [] {
             Step a = step(QStringLiteral("a"), QStringLiteral("write"), QStringLiteral("writer"), QStringLiteral("running"));
             Step b = step(QStringLiteral("b"), QStringLiteral("review"), QStringLiteral("reviewer"), QStringLiteral("running"),
                           QStringLiteral("s-2"));
             // Here the steps carry the flag too, so both are credited in order, and the detail
             // takes its title from the later one, b.
             a.stopPending = b.stopPending = true;
             WorkspaceTask t = task(QStringLiteral("running"), {a, b});
             t.stopPending = true;
             return t;
         },
         {QStringLiteral("s-1: Writer") + dot + QStringLiteral("Stop requested"),
          QStringLiteral("s-2: Reviewer") + dot + QStringLiteral("Stop requested")},
         QStringLiteral("Title of b")},
        {"cancelled: only steps with a native turn",
         [] {
             Step a = step(QStringLiteral("a"), QStringLiteral("write"), QStringLiteral("writer"), QStringLiteral("cancelled"));
             a.nativeTurnId = QStringLiteral("t");
             // No native turn is set on b, so it gets no credit although it has the same cancelled
             // status as a.
             Step b = step(QStringLiteral("b"), QStringLiteral("review"), QStringLiteral("reviewer"),
                           QStringLiteral("cancelled"), QStringLiteral("s-2"));
             return task(QStringLiteral("cancelled"), {a, b});
         },
         {QStringLiteral("s-1: Writer") + dot + QStringLiteral("Stopped")},
         std::nullopt},
        {"reviewed completion with a different revision",
         [] {
             Step writer = recordedWriter();
             writer.result = QStringLiteral("Writer summary.");
             // The writer has rev-1, so this rev-2 review earns no credit, even with a completion
             // of "reviewed", and its summary is not used for the detail.
             Step review = recordedReview(QStringLiteral("rev-2"));
             review.result = QStringLiteral("Review summary.");
             WorkspaceTask t = task(QStringLiteral("completed"), {writer, review});
             t.completion = WorkspaceTask::Completion{QStringLiteral("reviewed"), 0};
             return t;
         },
         {QStringLiteral("writer-session: Writer")},
         QStringLiteral("Writer summary.")},
        {"decision for finishing does not focus its step",
         [] {
             Step review = step(QStringLiteral("r"), QStringLiteral("review"), QStringLiteral("reviewer"),
                                QStringLiteral("completed"), QStringLiteral("review-session"));
             WorkspaceTask t = task(QStringLiteral("needs_you"), {recordedWriter(), review});
             t.actions = {QStringLiteral("approve")};
             // The last value, "finish", keeps the decision from pointing the card at step r. The
             // writer alone is credited, while the question still becomes the detail.
             t.decision = WorkspaceTask::Decision{QStringLiteral("d"), QStringLiteral("r"), QStringLiteral("approval"),
                                                  QStringLiteral("Accept the partial result?"), QStringLiteral("finish")};
             return t;
         },
         {QStringLiteral("writer-session: Writer")},
         QStringLiteral("Accept the partial result?")},
        {"decision on a reviewer step names the writer first",
         [] {
             Step review = step(QStringLiteral("r"), QStringLiteral("review"), QStringLiteral("reviewer"),
                                QStringLiteral("running"), QStringLiteral("review-session"));
             WorkspaceTask t = task(QStringLiteral("needs_you"), {recordedWriter(), review});
             t.actions = {QStringLiteral("answer")};
             // Without that last value the decision does focus on step r, so the reviewer is
             // credited after the writer. The question takes precedence over the running step's
             // title.
             t.decision = WorkspaceTask::Decision{QStringLiteral("d"), QStringLiteral("r"), QStringLiteral("question"),
                                                  QStringLiteral("Which branch?"), std::nullopt};
             return t;
         },
         {QStringLiteral("writer-session: Writer"), QStringLiteral("review-session: Reviewer")},
         QStringLiteral("Which branch?")},
    };
    // The checks are EXPECTs labelled with the row's name, so one failing row does not hide the
    // rows after it.
    for (const CreditCase &c : cases) {
        const WorkspaceTask t = c.make();
        EXPECT_EQ(credits(t), c.credits) << c.name;
        EXPECT_EQ(workspaceCard::detail(t, MacSnapshot::empty(), now), c.detail) << c.name;
    }
}

// Calls participant, credit and the text helpers directly, changing one value at a time so that
// each result has a single cause.
TEST(WorkspaceCardPresentation, StepRulesTakeValuesAsWritten)
{
    Step s = step(QStringLiteral("w"), QStringLiteral("write"), QStringLiteral("writer"), QStringLiteral("running"));
    // An empty string is not the same as nullopt: once a worker session is set it is used, and s-1
    // is not consulted.
    s.workerSessionId = QStringLiteral("");
    EXPECT_FALSE(participant(s)) << "a present but empty worker session has no fall-back";
    EXPECT_FALSE(credit(s, QStringLiteral("Writer")));
    // Surrounding spaces neither make the id blank nor get trimmed; it comes back exactly as
    // stored.
    s.workerSessionId = QStringLiteral(" spaced ");
    ASSERT_TRUE(participant(s));
    EXPECT_EQ(participant(s)->sessionId, QStringLiteral(" spaced "));
    // Brings s-1 back into use, so the next failure can come only from the blank provider.
    s.workerSessionId.reset();
    s.provider = QStringLiteral(" \t");
    EXPECT_FALSE(participant(s));

    // A completed writing step needs its native turn and checkpoint; the same step running does not.
    Step done = recordedWriter();
    EXPECT_TRUE(credit(done, QStringLiteral("Writer")));
    Step noTurn = done;
    // A turn id of spaces counts as no turn.
    noTurn.nativeTurnId = QStringLiteral("  ");
    EXPECT_FALSE(credit(noTurn, QStringLiteral("Writer")));
    Step noCheckpoint = done;
    // The copy still has checkpoint cp-1 and loses only its patch revision, which is enough to
    // cost a completed writing step its credit.
    noCheckpoint.patchRevision.reset();
    EXPECT_FALSE(credit(noCheckpoint, QStringLiteral("Writer")));
    // Nothing but the status changes, which shows that the records are demanded of completed steps
    // and not of running ones.
    noCheckpoint.status = QStringLiteral("running");
    EXPECT_TRUE(credit(noCheckpoint, QStringLiteral("Writer")));
    Step builder = done;
    // Differs from the credited step above only in the case of its first letter.
    builder.role = QStringLiteral("Writer");
    EXPECT_FALSE(credit(builder, QStringLiteral("Writer"))) << "roles compare exactly";

    // Every word gets a capital and the rest becomes lower case. The tab separates words and is
    // kept as it is.
    EXPECT_EQ(capitalisedRole(QStringLiteral("rEVIEWER\tlead")), QStringLiteral("Reviewer\tLead"));
    // Blank covers Unicode white space too, here a line separator and a no-break space.
    EXPECT_TRUE(blank(QStringLiteral(" \u2028\u00A0\t")));
    EXPECT_FALSE(blank(QStringLiteral(" x ")));
}

// The second argument of header marks the task as unavailable. A Header compares its label, symbol
// name and a flag that is true here only for the completed review.
TEST(WorkspaceCardPresentation, HeaderAndStatusLabel)
{
    WorkspaceTask done = task(QStringLiteral("completed"), {recordedWriter(), recordedReview()});
    // "Review completed" is shown for this completion together with a review whose revision
    // matches the writer's.
    done.completion = WorkspaceTask::Completion{QStringLiteral("reviewed"), 0};
    EXPECT_EQ(header(done, false), (Header{QStringLiteral("Review completed"), QStringLiteral("checkmark.circle"), true}));
    // Same completion, but rev-9 against the writer's rev-1, so the label falls back to plain
    // "Completed".
    WorkspaceTask mismatched = task(QStringLiteral("completed"), {recordedWriter(), recordedReview(QStringLiteral("rev-9"))});
    mismatched.completion = WorkspaceTask::Completion{QStringLiteral("reviewed"), 0};
    EXPECT_EQ(header(mismatched, false).label, QStringLiteral("Completed"));
    EXPECT_EQ(header(task(QStringLiteral("unknown"), {}), false).label, QStringLiteral("Unconfirmed"));
    // No task and not unavailable reads as still loading.
    EXPECT_EQ(header(std::nullopt, false), (Header{QStringLiteral("Loading\u2026"), QStringLiteral("rectangle.3.group"), false}));
    // Unavailable wins over a loaded task: the same value gave "Review completed" above.
    EXPECT_EQ(header(done, true), (Header{QStringLiteral("Unavailable"), QStringLiteral("exclamationmark.circle"), false}));
    EXPECT_EQ(header(std::nullopt, true).label, QStringLiteral("Unavailable"));

    WorkspaceTask stopping = task(QStringLiteral("running"), {});
    stopping.stopPending = true;
    // Compared with the model's own label, so the check holds whatever the wording is.
    EXPECT_EQ(header(stopping, false).label, stopping.statusLabel());
    // Absent and false are alike.
    WorkspaceTask running = task(QStringLiteral("running"), {step(QStringLiteral("w"), QStringLiteral("write"),
                                                                   QStringLiteral("writer"), QStringLiteral("running"))});
    // The other task never sets the flag. Header, credits and detail must not tell the two apart.
    WorkspaceTask notStopping = running;
    notStopping.stopPending = false;
    EXPECT_EQ(header(running, false), header(notStopping, false));
    EXPECT_EQ(credits(running), credits(notStopping));
    EXPECT_EQ(workspaceCard::detail(running, MacSnapshot::empty(), now), workspaceCard::detail(notStopping, MacSnapshot::empty(), now));
}

TEST(WorkspaceCardPresentation, RecordedResultGivesTheFirstParagraphBeforeAnyPatch)
{
    // Runs one result text through a completed task whose only step is the writer, so nothing else
    // can supply a detail.
    const auto resultDetail = [](const QString &result) {
        Step writer = recordedWriter();
        writer.result = result;
        return workspaceCard::detail(task(QStringLiteral("completed"), {writer}), MacSnapshot::empty(), now);
    };
    // The patch starts at once, leaving no text before it.
    EXPECT_EQ(resultDetail(QStringLiteral("diff --git a/x b/x\n+added")), std::nullopt);
    // The heading is passed over and the paragraph loses its surrounding spaces.
    EXPECT_EQ(resultDetail(QStringLiteral("## Heading\n\n  A paragraph.  ")), QStringLiteral("A paragraph."));
    // Fenced code does not count as a paragraph.
    EXPECT_EQ(resultDetail(QStringLiteral("```\ncode only\n```")), std::nullopt);
    // A "+++ " line also begins a patch, and the carriage return before it does not end up in the
    // text.
    EXPECT_EQ(resultDetail(QStringLiteral("Summary first\r\n+++ b/file")), QStringLiteral("Summary first"));
    // Only the first 4,000 characters are read. The line breaks use them all up, so the text
    // behind them is never reached.
    EXPECT_EQ(resultDetail(QString(4000, QLatin1Char('\n')) + QStringLiteral("Too late.")), std::nullopt);
    // 3,990 breaks plus the 8 characters of "In time." make 3,998, which is inside the limit.
    EXPECT_EQ(resultDetail(QString(3990, QLatin1Char('\n')) + QStringLiteral("In time.")), QStringLiteral("In time."));
    // Grapheme clusters count as one character each: 3,999 accented letters, a break, then a cut.
    QString accented;
    // Each letter is two UTF-16 units but one cluster. The 3,999 letters and the break make 4,000,
    // so the X is cut off; counting units would have cut the text after 2,000 letters.
    for (int i = 0; i < 3999; ++i)
        accented += QStringLiteral("e\u0301");
    EXPECT_EQ(resultDetail(accented + QStringLiteral("\nX")), accented) << "4,000 clusters end after the break";

    // The review's result is read when the writer's yields nothing.
    Step writer = recordedWriter();
    writer.result = QStringLiteral("```\nonly code\n```");
    Step review = recordedReview();
    // This review matches the writer's rev-1. The mismatched one in the table above was passed
    // over.
    review.result = QStringLiteral("Looks right.");
    EXPECT_EQ(workspaceCard::detail(task(QStringLiteral("completed"), {writer, review}), MacSnapshot::empty(), now),
              QStringLiteral("Looks right."));
}

TEST(WorkspaceCardPresentation, CurrentStepDetailNamesTheSessionUnlessItIsGeneric)
{
    // Builds a running step and a snapshot whose connected device holds one session with the given
    // title. A worker id, if given, is set on the step and replaces cx-1 as the session's id.
    const auto withSession = [](const QString &title, std::optional<QString> worker = std::nullopt) {
        Step s = step(QStringLiteral("w"), QStringLiteral("write"), QStringLiteral("writer"), QStringLiteral("running"),
                      QStringLiteral("cx-1"));
        s.workerSessionId = worker;
        s.nativeTurnId = QStringLiteral("turn");
        WorkspaceTask t = task(QStringLiteral("running"), {s});
        MacSnapshot snapshot;
        MacDevice mac;
        // Must equal the deviceId set by task(), as must the session's device below.
        mac.id = QStringLiteral("mac-1");
        mac.connected = true;
        snapshot.devices = {mac};
        // The session's id follows the worker, so in the last check the title is missing from the
        // detail even though the session is in the snapshot.
        snapshot.sessions = {MacSession(worker.value_or(QStringLiteral("cx-1")), QStringLiteral("mac-1"),
                                        AssistantProvider::codex, title, QStringLiteral("/home/ada/app"),
                                        MacSessionState::ready, true, std::nullopt, std::nullopt, true, false, false)};
        return workspaceCard::detail(t, snapshot, now);
    };
    const QString dot = QStringLiteral(" \u00B7 ");
    // A title of its own takes the place of the provider's name.
    EXPECT_EQ(withSession(QStringLiteral("Fix flaky test")), QStringLiteral("Fix flaky test") + dot + QStringLiteral("Title of w"));
    // Titles that only repeat the provider are recognised whatever their case, and the provider's
    // display name is shown instead.
    EXPECT_EQ(withSession(QStringLiteral("CODEX SESSION")), QStringLiteral("Codex") + dot + QStringLiteral("Title of w"));
    EXPECT_EQ(withSession(QStringLiteral("codex")), QStringLiteral("Codex") + dot + QStringLiteral("Title of w"));
    // A separate worker session with a native turn shows the step's title alone.
    EXPECT_EQ(withSession(QStringLiteral("Codex session"), QStringLiteral("worker-9")), QStringLiteral("Title of w"));
}

} // namespace
} // namespace marl
