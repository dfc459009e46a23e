// The workspace task: strict decoding, and the queries the chat card, the side panel, the Git
// views and the terminal ask of it.
#include "Models/MacSnapshot.h"
#include "Workspace/WorkspaceTask.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <functional>

namespace marl {
namespace {

using Step = WorkspaceTask::Step;

// Reads the shared JSON sample afresh on each call, so a test can edit its copy freely. A failed
// open is reported with EXPECT, because gtest's ASSERT needs a function returning void. The parse
// then yields an empty object, and the calling test goes on to fail in decode as well.
QJsonObject fixture()
{
    // WORKSPACE_FIXTURES has to be defined by the build as a string literal, since it is joined to
    // the file name at compile time.
    QFile file(QStringLiteral(WORKSPACE_FIXTURES "/workspace-task.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Builds a step with the required texts filled in and the optional fields left unset, so a test
// sets just the checkpoint, checks or stop flag it needs. The default provider and session match
// the workspace participant in task() and the session in SessionShape.
Step step(QString id, QString status, QString provider = QStringLiteral("codex"), QString session = QStringLiteral("cx-1"))
{
    Step s;
    s.id = std::move(id);
    s.kind = QStringLiteral("code");
    s.role = QStringLiteral("builder");
    s.title = QStringLiteral("Step");
    s.provider = std::move(provider);
    s.sessionId = std::move(session);
    s.status = std::move(status);
    return s;
}

// A running task that agrees with device() and SessionShape: deviceId, project and workspace
// repeat the same computer, folder and session. Session lookup compares these values, so changing
// one of them here alone would make the success rows below fail. Actions and decision are not set;
// tests that need them fill them in first.
WorkspaceTask task()
{
    WorkspaceTask t;
    t.id = QStringLiteral("task-1");
    t.threadId = QStringLiteral("thread-1");
    t.deviceId = QStringLiteral("mac-1");
    t.project = QStringLiteral("/home/ada/code/app");
    t.goal = QStringLiteral("Fix it");
    t.revision = 4;
    t.status = QStringLiteral("running");
    t.control = QStringLiteral("marl");
    t.steps = {step(QStringLiteral("s1"), QStringLiteral("running"))};
    t.workspace = WorkspaceParticipant{QStringLiteral("codex"), QStringLiteral("cx-1")};
    return t;
}

// A connected computer that passes the access checks as it stands. The feature in the set is the
// one gitAvailability needs; clearing the set gives the "Update the connector" answer.
MacDevice device(QString id = QStringLiteral("mac-1"))
{
    MacDevice d;
    d.id = std::move(id);
    d.name = QStringLiteral("Ada's laptop");
    d.connected = true;
    d.features = {QStringLiteral("coding_workspace_git_v1")};
    return d;
}

// A session described by named fields, so that a table row can alter one of them before make()
// passes them on by position. The defaults describe a live session belonging to the task from
// task().
struct SessionShape {
    QString id = QStringLiteral("cx-1");
    QString deviceId = QStringLiteral("mac-1");
    AssistantProvider provider = AssistantProvider::codex;
    QString title = QStringLiteral("Fix the redirect");
    QString cwd = QStringLiteral("/home/ada/code/app");
    MacSessionState state = MacSessionState::ready;
    bool connected = true;
    std::optional<QString> workspaceCwd = QStringLiteral("/home/ada/.worktrees/app-1");
    bool canViewHistory = false;
    // The constructor takes neighbouring bools by position, so swapped arguments would still
    // compile. The values without a field here are fixed for these tests; canViewHistory goes
    // last.
    MacSession make() const
    {
        return MacSession(id, deviceId, provider, title, cwd, state, connected, std::nullopt, workspaceCwd, true, false,
                          canViewHistory);
    }
};

// With no arguments the snapshot holds one computer and the one session that matches task().
// Passing an empty session list gives a snapshot in which the computer is known but the session is
// not.
MacSnapshot inventory(QList<MacDevice> devices = {device()}, QList<SessionShape> sessions = {SessionShape{}})
{
    MacSnapshot s;
    s.devices = std::move(devices);
    for (const SessionShape &shape : sessions)
        s.sessions.append(shape.make());
    return s;
}

// ---- decoding ----

TEST(WorkspaceTaskDecode, ReadsEveryFieldOfAFullTask)
{
    const auto decoded = WorkspaceTask::decode(fixture());
    ASSERT_TRUE(decoded.has_value());
    const WorkspaceTask &t = *decoded;
    EXPECT_EQ(t.id, QStringLiteral("task-1"));
    // The number is 2^53 + 1, which a double cannot hold: read through one it would become
    // 9007199254740992. The decoder therefore has to take the integer straight from the JSON
    // value.
    EXPECT_EQ(t.revision, 9007199254740993LL) << "a 64-bit revision is kept exactly";
    // Times stay floating-point milliseconds, so the half millisecond has to survive, unlike in
    // revision, where a fraction is refused.
    EXPECT_DOUBLE_EQ(t.updatedAt, 1767225600123.5);
    EXPECT_FALSE(t.expiresAt.has_value());
    // The field is optional, and an empty optional is not equal to false, so this also proves that
    // the value was present. The second step below shows the other case, where the flag is absent.
    EXPECT_EQ(t.stopPending, false);
    ASSERT_EQ(t.steps.size(), 2);
    EXPECT_EQ(t.steps[0].checkpointId, QStringLiteral("cp-1"));
    EXPECT_EQ(t.steps[0].linked, true);
    // ASSERT stops the test here, because the next line dereferences the optional list and takes
    // its first entry.
    ASSERT_TRUE(t.steps[0].checks.has_value());
    EXPECT_EQ(t.steps[0].checks->at(0).name, QStringLiteral("unit"));
    EXPECT_EQ(t.steps[1].workerSessionId, QStringLiteral("cl-2"));
    EXPECT_FALSE(t.steps[1].stopPending.has_value()) << "null is absent";
    EXPECT_FALSE(t.steps[1].checks.has_value());
    ASSERT_TRUE(t.steps[1].clarification.has_value());
    EXPECT_EQ(t.steps[1].clarification->answer, QStringLiteral("All of them"));
    EXPECT_EQ(t.actions, (QStringList{"answer", "cancel", "cancel_step"}));
    // Participants compare by value, so provider and session id are both checked here.
    EXPECT_EQ(t.workspace, (WorkspaceParticipant{"codex", "cx-1"}));
    ASSERT_TRUE(t.decision.has_value());
    EXPECT_EQ(t.decision->stepId, QStringLiteral("s2"));
    EXPECT_FALSE(t.decision->purpose.has_value());
    EXPECT_FALSE(t.completion.has_value());
    ASSERT_EQ(t.peerMessages.size(), 1);
    EXPECT_EQ(t.peerMessages[0].text, QStringLiteral("Ready"));
}

// Each row damages one value of an otherwise valid task, and decoding has to reject the task as a
// whole instead of dropping the bad part or putting a default in its place. This holds for nested
// values too, such as a check without a revision.
TEST(WorkspaceTaskDecode, AnyMissingOrMistypedValueFailsTheWholeTask)
{
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> breakIt;
    };
    // Qt's JSON getters return copies, so the changed step must be put back into the array and the
    // array back into the task; without both writes the row would test an undamaged task. An
    // undefined value means that the key is removed.
    const auto setStep = [](QJsonObject &o, int i, const char *key, QJsonValue value) {
        QJsonArray steps = o.value("steps").toArray();
        QJsonObject s = steps[i].toObject();
        if (value.isUndefined())
            s.remove(QLatin1String(key));
        else
            s.insert(QLatin1String(key), value);
        steps[i] = s;
        o.insert("steps", steps);
    };
    // Optional parts may be absent but not malformed: stopPending as 1 is no bool, and a workspace
    // with just a provider is not treated as no workspace. For revision, 4.5 has a fraction and
    // 1e20 lies above the signed 64-bit limit of about 9.22e18, so neither may be rounded or
    // clamped.
    const QList<Case> cases{
        {"missing id", [](QJsonObject &o) { o.remove("id"); }},
        {"null goal", [](QJsonObject &o) { o.insert("goal", QJsonValue::Null); }},
        {"fractional revision", [](QJsonObject &o) { o.insert("revision", 4.5); }},
        {"revision as text", [](QJsonObject &o) { o.insert("revision", "4"); }},
        {"revision beyond 64 bits", [](QJsonObject &o) { o.insert("revision", 1e20); }},
        {"updatedAt as text", [](QJsonObject &o) { o.insert("updatedAt", "now"); }},
        {"expiresAt as text", [](QJsonObject &o) { o.insert("expiresAt", "later"); }},
        {"stopPending as a number", [](QJsonObject &o) { o.insert("stopPending", 1); }},
        {"steps not an array", [](QJsonObject &o) { o.insert("steps", QJsonObject{}); }},
        {"an action that is not text", [](QJsonObject &o) { o.insert("actions", QJsonArray{"cancel", 3}); }},
        {"missing peerMessages", [](QJsonObject &o) { o.remove("peerMessages"); }},
        {"a step without a title", [&](QJsonObject &o) { setStep(o, 0, "title", QJsonValue::Undefined); }},
        {"a step with a numeric checkpoint", [&](QJsonObject &o) { setStep(o, 0, "checkpointId", 7); }},
        {"a check without revision", [&](QJsonObject &o) { setStep(o, 0, "checks", QJsonArray{QJsonObject{{"name", "u"}, {"status", "ok"}}}); }},
        {"a clarification without answer", [&](QJsonObject &o) { setStep(o, 1, "clarification", QJsonObject{{"question", "?"}}); }},
        {"workspace without sessionId", [](QJsonObject &o) { o.insert("workspace", QJsonObject{{"provider", "codex"}}); }},
        {"workspace as text", [](QJsonObject &o) { o.insert("workspace", "codex"); }},
        {"decision without prompt", [](QJsonObject &o) { o.insert("decision", QJsonObject{{"id", "d"}, {"stepId", "s1"}, {"kind", "question"}}); }},
        {"completion with text time", [](QJsonObject &o) { o.insert("completion", QJsonObject{{"kind", "reviewed"}, {"at", "x"}}); }},
        {"peer message without text", [](QJsonObject &o) { o.insert("peerMessages", QJsonArray{QJsonObject{{"id", "p"}, {"fromStepId", "a"}, {"toStepId", "b"}, {"kind", "k"}}}); }},
    };
    for (const Case &c : cases) {
        // A new copy for each row keeps the damage from one row out of the next; otherwise later
        // rows would fail for an earlier reason.
        QJsonObject json = fixture();
        c.breakIt(json);
        const auto decoded = WorkspaceTask::decode(json);
        ASSERT_FALSE(decoded.has_value()) << c.name;
        // The message is the same for each kind of damage and does not name the field, so the row
        // name is what tells a failing case apart.
        EXPECT_EQ(decoded.error().message(), QStringLiteral("Marl sent a reply this app could not read.")) << c.name;
    }
    // A root that is an array instead of an object is refused too.
    EXPECT_FALSE(WorkspaceTask::decode(QJsonArray{}).has_value());
}

// ---- the decision, the status label ----

TEST(WorkspaceTaskQueries, UserDecisionOnlyWhenItCanBeAnswered)
{
    // The time is fixed and handed to userDecision, so the expiry rows do not depend on the clock
    // of the machine running the tests.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1767225600000, Qt::UTC);
    // expiresAt is a double in milliseconds. Values of this size are far below 2^53, so adding or
    // subtracting 1 is exact and the rows sit right at the boundary.
    const double nowMs = double(now.toMSecsSinceEpoch());
    struct Case {
        const char *name;
        std::function<void(WorkspaceTask &)> change;
        bool offered;
    };
    // The expiry must lie strictly after now: now + 1 is offered, now itself is not. The kind
    // decides which action counts. A question needs "answer", while for an approval "deny" alone
    // is enough. A kind outside these two is not offered even when the actions would permit a
    // reply.
    const QList<Case> cases{
        {"an open question", [](WorkspaceTask &) {}, true},
        {"expiring later", [&](WorkspaceTask &t) { t.expiresAt = nowMs + 1; }, true},
        {"expiring now", [&](WorkspaceTask &t) { t.expiresAt = nowMs; }, false},
        {"expired", [&](WorkspaceTask &t) { t.expiresAt = nowMs - 1; }, false},
        {"an approval with only deny allowed", [](WorkspaceTask &t) { t.decision->kind = "approval"; t.actions = {"deny"}; }, true},
        {"an approval with only answer allowed", [](WorkspaceTask &t) { t.decision->kind = "approval"; }, false},
        {"a question without answer allowed", [](WorkspaceTask &t) { t.actions = {"approve"}; }, false},
        {"a decision of an unknown step", [](WorkspaceTask &t) { t.decision->stepId = "s9"; }, false},
        {"another kind", [](WorkspaceTask &t) { t.decision->kind = "notice"; t.actions = {"answer", "approve"}; }, false},
        {"the user took over", [](WorkspaceTask &t) { t.control = "human"; }, false},
        {"still running", [](WorkspaceTask &t) { t.status = "running"; }, false},
        {"no decision", [](WorkspaceTask &t) { t.decision.reset(); }, false},
    };
    for (const Case &c : cases) {
        // The starting point is a task whose decision can be answered: it waits for the user,
        // offers "answer" and asks about s1, a step that exists. The row's change runs last, so it
        // overrides these values and is the one reason for a refusal.
        WorkspaceTask t = task();
        t.status = QStringLiteral("needs_you");
        t.actions = {QStringLiteral("answer")};
        t.decision = WorkspaceTask::Decision{"d1", "s1", "question", "Keep it?", std::nullopt};
        c.change(t);
        EXPECT_EQ(t.userDecision(now).has_value(), c.offered) << c.name;
    }
}

// Several rows satisfy more than one rule on purpose, so the expected label shows which rule comes
// first. Moving a rule in statusLabel changes what users read for such mixed states.
TEST(WorkspaceTaskQueries, StatusLabelTakesTheFirstRuleThatMatches)
{
    struct Case {
        const char *status;
        const char *control;
        std::optional<bool> stopPending;
        std::optional<const char *> completion;
        QStringList stepStatuses;
        const char *label;
    };
    // A pending stop outranks even a completed task. Completion comes before human control, so
    // "completed" under "human" reads "Completed", while "needs_you" under "human" reads "Paused".
    // A running step gives "Working" ahead of a dispatching one. With no special rule, the status
    // is split at underscores and each word capitalised: "WAITING_on_YOU" becomes "Waiting On
    // You".
    const QList<Case> cases{
        {"completed", "marl", true, "reviewed", {"completed"}, "Stop requested \u00B7 Waiting for the computer"},
        {"completed", "marl", false, "accepted_partial", {"completed"}, "Partial result accepted"},
        {"completed", "marl", {}, "reviewed", {"completed"}, "Review completed"},
        {"completed", "marl", {}, "abandoned", {"completed"}, "Completed"},
        {"completed", "human", {}, {}, {"completed"}, "Completed"},
        {"paused", "marl", {}, {}, {"running"}, "Paused"},
        {"needs_you", "human", {}, {}, {"running"}, "Paused"},
        {"needs_you", "marl", {}, {}, {"running"}, "Needs you"},
        {"ready_for_review", "marl", {}, {}, {"completed"}, "Ready for review"},
        {"running", "marl", {}, {}, {"dispatching", "running"}, "Working"},
        {"queued", "marl", {}, {}, {"pending", "dispatching"}, "Starting"},
        {"queued", "marl", {}, {}, {"pending", "pending"}, "Queued"},
        {"running", "marl", {}, {}, {"failed"}, "Running"},
        {"cancelled", "marl", {}, {}, {"failed"}, "Cancelled"},
        {"waiting_for_mac", "marl", {}, {}, {}, "Waiting For Mac"},
        {"WAITING_on_YOU", "marl", {}, {}, {}, "Waiting On You"},
    };
    for (const Case &c : cases) {
        WorkspaceTask t = task();
        t.status = QString::fromUtf8(c.status);
        t.control = QString::fromUtf8(c.control);
        t.stopPending = c.stopPending;
        // A row without a completion leaves the field absent, which is a different case from
        // "abandoned", although both end in the plain "Completed".
        if (c.completion)
            t.completion = WorkspaceTask::Completion{QString::fromUtf8(*c.completion), 1.0};
        // The step from task() is running and would turn rows that expect "Running" or "Queued"
        // into "Working", so it has to go before the row's own steps are added.
        t.steps.clear();
        for (const QString &s : c.stepStatuses)
            t.steps.append(step(QStringLiteral("s%1").arg(t.steps.size()), s));
        EXPECT_EQ(t.statusLabel(), QString::fromUtf8(c.label)) << c.status << " " << c.control;
    }
}

// ---- steps, checkpoints and checks ----

TEST(WorkspaceTaskQueries, CurrentStep)
{
    // The expected value is an index into the row's statuses; no value means that an empty list
    // has no current step.
    struct Case {
        QStringList statuses;
        std::optional<int> current;
    };
    // The rows fit this order: the last step that is neither completed nor pending, then the first
    // pending one, then the last step. So completed, running, failed gives index 2, and completed,
    // pending, pending gives index 1. An unrecognised status counts as active: unknown, pending
    // gives 0.
    const QList<Case> cases{
        {{}, std::nullopt},
        {{"completed", "running", "failed"}, 2},
        {{"running", "completed", "completed"}, 0},
        {{"unknown", "pending"}, 0},
        {{"completed", "pending", "pending"}, 1},
        {{"completed", "completed"}, 1},
        {{"dispatching"}, 0},
    };
    for (const Case &c : cases) {
        // Ids are built from the position, s0, s1 and so on, so the id of the step returned can be
        // compared with the expected index.
        QList<Step> steps;
        for (const QString &s : c.statuses)
            steps.append(step(QStringLiteral("s%1").arg(steps.size()), s));
        const auto current = Step::current(steps);
        // Both sides must agree on having a value before the expected index is dereferenced below.
        ASSERT_EQ(current.has_value(), c.current.has_value()) << c.statuses.join(',').toStdString();
        if (current) {
            EXPECT_EQ(current->id, QStringLiteral("s%1").arg(*c.current)) << c.statuses.join(',').toStdString();
        }
    }
}

TEST(WorkspaceTaskQueries, CheckpointIsTheLastCompletedStepWithBothFields)
{
    WorkspaceTask t = task();
    Step first = step("s1", "completed");
    first.checkpointId = "cp-1";
    first.patchRevision = "r1";
    Step halfDone = step("s2", "completed");
    halfDone.checkpointId = "cp-2"; // no patch revision: skipped
    // This step is last and carries both fields, so it would win if the status were not checked.
    // Work that is still running must not supply the checkpoint.
    Step running = step("s3", "running");
    running.checkpointId = "cp-3";
    running.patchRevision = "r3";
    t.steps = {first, halfDone, running};
    // Going back from the end, s3 is not completed and s2 lacks a patch revision, so s1 supplies
    // the result.
    EXPECT_EQ(t.checkpoint(), (WorkspaceTask::Checkpoint{"cp-1", "r1"}));
    // Both steps are completed, but one has half of the pair and the other has none of it, so
    // there is no checkpoint at all.
    t.steps = {halfDone, step("s4", "completed")};
    EXPECT_FALSE(t.checkpoint().has_value());
    // Canonically equivalent texts are the same checkpoint.
    EXPECT_EQ((WorkspaceTask::Checkpoint{QStringLiteral("caf\u00E9"), "r"}), (WorkspaceTask::Checkpoint{QStringLiteral("cafe\u0301"), "r"}));
}

TEST(WorkspaceTaskQueries, CheckpointChecksKeepTheLatestOfEachNameSortedByName)
{
    WorkspaceTask t = task();
    // Makes a step with a checkpoint and a list of checks. The status defaults to completed, as
    // the step must be finished for its checks to count.
    const auto withChecks = [](QString id, QString cp, QString rev, QList<WorkspaceTask::Check> checks, QString status = "completed") {
        Step s = step(std::move(id), std::move(status));
        s.checkpointId = std::move(cp);
        s.patchRevision = std::move(rev);
        s.checks = std::move(checks);
        return s;
    };
    // The checkpoint is cp at r2, taken from s3, since s4 is still running. s1 has the same pair
    // and adds lint and unit, but its check "old" belongs to r1 and is dropped. s2 differs in its
    // revision and is skipped whole. s3 then replaces the failed unit result with its own passed
    // one.
    t.steps = {
        withChecks("s1", "cp", "r2", {{"lint", "failed", "r2"}, {"unit", "failed", "r2"}, {"old", "passed", "r1"}}),
        withChecks("s2", "cp", "r1", {{"stale", "passed", "r1"}}), // another checkpoint revision
        withChecks("s3", "cp", "r2", {{"unit", "passed", "r2"}, {"Zeta", "passed", "r2"}, {"build", "passed", "r2"}}),
        withChecks("s4", "cp", "r2", {{"later", "passed", "r2"}}, "running"),
    };
    // Sorting is by code point and not by alphabet: "Z" is 0x5A and "b" is 0x62, so Zeta comes
    // before build.
    const QList<WorkspaceTask::Check> checks = t.checkpointChecks();
    QStringList names;
    for (const auto &check : checks)
        names << check.name + QLatin1Char(':') + check.status;
    EXPECT_EQ(names, (QStringList{"Zeta:passed", "build:passed", "lint:failed", "unit:passed"}))
        << "code-point order, the later step's check of a name wins, other revisions and unfinished steps left out";
    // Without a checkpoint there is no revision to match checks against, and the result is empty.
    t.steps = {step("s1", "running")};
    EXPECT_TRUE(t.checkpointChecks().isEmpty());
}

// A participant is the provider and the session id together, listed in order of first appearance.
// Step 3 repeats codex/a and adds nothing; step 4 shares the session id "a" but has another
// provider, so it counts as a new one.
TEST(WorkspaceTaskQueries, OriginalsKeepTheFirstOfEachPair)
{
    WorkspaceTask t = task();
    t.steps = {step("1", "completed", "codex", "a"), step("2", "completed", "claude", "b"), step("3", "running", "codex", "a"),
               step("4", "pending", "claude", "a")};
    EXPECT_EQ(t.originals(), (QList<WorkspaceParticipant>{{"codex", "a"}, {"claude", "b"}, {"claude", "a"}}));
}

// ---- titles, sessions, the local worktree ----

TEST(WorkspaceTaskQueries, TitleSkipsBlankAndGenericCandidates)
{
    // An absent session title and an empty one are different inputs: the first puts no session
    // into the snapshot, the second adds a session whose title is blank.
    struct Case {
        const char *name;
        QString provider;
        std::optional<QString> sessionTitle; // none: no session in the snapshot
        QString stepTitle;
        QString expected;
    };
    // The order is session title, step title, then the provider's name. Candidates are trimmed
    // before use, and the generic form is recognised whatever its letter case, as in "CODEX
    // session". A provider outside the known ones gets its own text with each word capitalised, so
    // "open hands" gives "Open Hands".
    const QList<Case> cases{
        {"the session's title", "codex", QStringLiteral("  Fix the redirect \n"), "Step title", "Fix the redirect"},
        {"a generic session title falls to the step", "codex", QStringLiteral("CODEX session"), " Review the fix ", "Review the fix"},
        {"generic and blank give the name", "codex", QStringLiteral("Codex Session"), "   ", "Codex"},
        {"an empty session title reads as the generic one", "claude", QStringLiteral(""), "", "Claude Code"},
        {"no session, the step's title", "grok", std::nullopt, "Sketch", "Sketch"},
        {"no session, a generic step title", "grok", std::nullopt, "revudad SESSION", "Revudad"},
        {"an unlisted provider", "cursor", std::nullopt, "", "Cursor"},
        {"an unlisted provider of two words", "open hands", std::nullopt, "", "Open Hands"},
    };
    for (const Case &c : cases) {
        WorkspaceTask t = task();
        // The step and the session below share the id x-1 and the row's provider, so both belong
        // to the participant whose title is asked for.
        t.steps = {step("s1", "running", c.provider, "x-1")};
        t.steps[0].title = c.stepTitle;
        QList<SessionShape> sessions;
        if (c.sessionTitle) {
            SessionShape shape;
            shape.id = "x-1";
            // The result is dereferenced unchecked, so a row with a session title must use a
            // provider that fromRaw knows. Rows with unlisted providers leave the session title
            // out.
            shape.provider = *fromRaw<AssistantProvider>(c.provider);
            shape.title = *c.sessionTitle;
            sessions.append(shape);
        }
        EXPECT_EQ(t.title({c.provider, "x-1"}, inventory({device()}, sessions)), c.expected) << c.name;
    }
}

TEST(WorkspaceTaskQueries, SessionAndLocalWorktree)
{
    const std::optional<QString> here = QStringLiteral("mac-1");
    // The two results are kept apart because a session can be found without its folder being
    // usable on this computer. localDevice stands last with a default, so a row names it just when
    // the identity of this computer matters.
    struct Case {
        const char *name;
        std::function<void(WorkspaceTask &, QList<MacDevice> &, SessionShape &)> change;
        bool session;
        bool local;
        std::optional<QString> localDevice = QStringLiteral("mac-1");
    };
    // Losing access to the computer, or a mismatch in project, provider or computer, hides the
    // session and with it the folder. A dropped connection or an offline state keeps the session
    // but withholds the folder; busy still counts as live. The folder also needs an absolute path
    // and a local device id equal to the task's.
    const QList<Case> cases{
        {"on this computer, live", [](auto &, auto &, auto &) {}, true, true},
        {"another computer", [](auto &, auto &, auto &) {}, true, false, QStringLiteral("mac-2")},
        {"no device id of this computer", [](auto &, auto &, auto &) {}, true, false, std::nullopt},
        {"device not listed", [](auto &, QList<MacDevice> &d, auto &) { d[0].id = "mac-9"; }, false, false},
        {"connection disabled", [](auto &, QList<MacDevice> &d, auto &) { d[0].connectionEnabled = false; }, false, false},
        {"waiting for approval", [](auto &, QList<MacDevice> &d, auto &) { d[0].pendingApproval = true; }, false, false},
        {"token expired", [](auto &, QList<MacDevice> &d, auto &) { d[0].tokenExpired = true; }, false, false},
        {"device disconnected", [](auto &, QList<MacDevice> &d, auto &) { d[0].connected = false; }, true, false},
        {"session disconnected", [](auto &, auto &, SessionShape &s) { s.connected = false; }, true, false},
        {"session offline", [](auto &, auto &, SessionShape &s) { s.state = MacSessionState::offline; }, true, false},
        {"session busy", [](auto &, auto &, SessionShape &s) { s.state = MacSessionState::busy; }, true, true},
        {"relative worktree", [](auto &, auto &, SessionShape &s) { s.workspaceCwd = "worktrees/app"; }, true, false},
        {"no worktree", [](auto &, auto &, SessionShape &s) { s.workspaceCwd.reset(); }, true, false},
        {"another project folder", [](auto &, auto &, SessionShape &s) { s.cwd = "/home/ada/code/other"; }, false, false},
        {"another provider", [](auto &, auto &, SessionShape &s) { s.provider = AssistantProvider::claude; }, false, false},
        {"session on another computer", [](auto &, auto &, SessionShape &s) { s.deviceId = "mac-2"; }, false, false},
        {"no workspace participant", [](WorkspaceTask &t, auto &, auto &) { t.workspace.reset(); }, false, false},
        {"the project in decomposed form", [](WorkspaceTask &t, auto &, SessionShape &s) {
             // Here é is one code point, and in the session's folder it is e followed by a
             // combining accent. QString's own comparison treats these as different, so the lookup
             // has to compare in a normalised form.
             t.project = QStringLiteral("/home/ada/caf\u00E9");
             s.cwd = QStringLiteral("/home/ada/cafe\u0301");
         }, true, true},
    };
    for (const Case &c : cases) {
        WorkspaceTask t = task();
        QList<MacDevice> devices{device()};
        SessionShape shape;
        c.change(t, devices, shape);
        const MacSnapshot snap = inventory(devices, {shape});
        // The lookup takes no local device id, so the rows for another or an unknown computer
        // still find the session.
        EXPECT_EQ(t.session(t.workspace, snap).has_value(), c.session) << c.name;
        const auto folder = t.localWorktree(c.localDevice, snap);
        EXPECT_EQ(folder.has_value(), c.local) << c.name;
        if (folder && c.local) {
            // The folder comes back in directory form: /home/ada/.worktrees/app-1 in the session
            // becomes /home/ada/.worktrees/app-1/ here. Without the final slash, a relative URL
            // resolved against it would replace app-1 instead of going inside it.
            EXPECT_EQ(folder->toLocalFile(), *shape.workspaceCwd + QLatin1Char('/')) << c.name;
        }
    }
    // The snapshot does contain a matching session, so the empty result comes from the absent
    // participant alone.
    EXPECT_FALSE(task().session(std::nullopt, inventory()).has_value());
}

// ---- actions ----

TEST(WorkspaceTaskActions, EachNameHasItsOwnGate)
{
    // The longest answer accepted, counted in UTF-16 units as QString::size() does.
    const QString ok1500 = QString(1500, QLatin1Char('x'));
    // The expected step and text default to absent. A row that leaves them out therefore also
    // checks that the action does not carry a value it has no use for.
    struct Case {
        const char *name;
        QString action;
        std::optional<QString> stepId;
        std::optional<QString> answer;
        std::function<void(WorkspaceTask &)> change;
        bool built;
        std::optional<QString> expectedStep = std::nullopt;
        std::optional<QString> expectedText = std::nullopt;
    };
    const auto none = [](WorkspaceTask &) {};
    // Being offered is necessary but not enough: "rewind" is in the list and still refused.
    // cancel_step needs a step that exists, is not completed and is not already stopping. approve
    // takes its step from the decision, so passing s4 still gives s1. An answer is trimmed before
    // it is measured: 1502 units with outer whitespace pass as 1500. An emoji counts as two units,
    // so 750 of them fill the limit.
    const QList<Case> cases{
        {"take over", "take_over", {}, {}, none, true},
        {"hand back ignores a step", "return_control", QStringLiteral("s1"), {}, none, true},
        {"advance", "advance", {}, {}, none, true},
        {"cancel", "cancel", {}, {}, none, true},
        {"not offered", "cancel", {}, {}, [](WorkspaceTask &t) { t.actions.removeAll("cancel"); }, false},
        {"an unknown offered name", "rewind", {}, {}, [](WorkspaceTask &t) { t.actions.append("rewind"); }, false},
        {"cancel a running step", "cancel_step", QStringLiteral("s1"), {}, none, true, QStringLiteral("s1")},
        {"cancel an unknown-status step", "cancel_step", QStringLiteral("s2"), {}, none, true, QStringLiteral("s2")},
        {"cancel a pending step", "cancel_step", QStringLiteral("s3"), {}, none, true, QStringLiteral("s3")},
        {"cancel a completed step", "cancel_step", QStringLiteral("s4"), {}, none, false},
        {"cancel a step already stopping", "cancel_step", QStringLiteral("s1"), {}, [](WorkspaceTask &t) { t.steps[0].stopPending = true; }, false},
        {"cancel a step not named", "cancel_step", {}, {}, none, false},
        {"cancel a missing step", "cancel_step", QStringLiteral("s9"), {}, none, false},
        {"approve takes the decision's step", "approve", QStringLiteral("s4"), {}, none, true, QStringLiteral("s1")},
        {"deny a question", "deny", {}, {}, none, true, QStringLiteral("s1")},
        {"approve without decision", "approve", {}, {}, [](WorkspaceTask &t) { t.decision.reset(); }, false},
        {"approve a decision of a missing step", "approve", {}, {}, [](WorkspaceTask &t) { t.decision->stepId = "s9"; }, false},
        {"answer trimmed", "answer", {}, QStringLiteral("  Keep it\n"), none, true, QStringLiteral("s1"), QStringLiteral("Keep it")},
        {"answer of 1500 units after trimming", "answer", {}, QStringLiteral(" ") + ok1500 + QStringLiteral("\n"), none, true,
         QStringLiteral("s1"), ok1500},
        {"answer of 1501 units", "answer", {}, ok1500 + QLatin1Char('y'), none, false},
        {"750 emoji are 1500 units", "answer", {}, QStringLiteral("\U0001F600").repeated(750), none, true, QStringLiteral("s1"),
         QStringLiteral("\U0001F600").repeated(750)},
        {"one more character is too long", "answer", {}, QStringLiteral("\U0001F600").repeated(750) + QLatin1Char('y'), none, false},
        {"answer of spaces", "answer", {}, QStringLiteral(" \n\t "), none, false},
        {"answer missing", "answer", {}, {}, none, false},
        {"answer to an approval", "answer", {}, QStringLiteral("yes"), [](WorkspaceTask &t) { t.decision->kind = "approval"; }, false},
    };
    for (const Case &c : cases) {
        WorkspaceTask t = task();
        // A value other than the 4 set in task() shows that the action carries the revision the
        // task has when it is asked.
        t.revision = 41;
        // With each tested name offered and one step in each relevant status, a refused row fails
        // because of its own gate. The row's change is applied afterwards and can take any of this
        // away.
        t.actions = {"take_over", "return_control", "advance", "cancel", "cancel_step", "approve", "deny", "answer"};
        t.steps = {step("s1", "running"), step("s2", "unknown"), step("s3", "pending"), step("s4", "completed")};
        t.decision = WorkspaceTask::Decision{"d1", "s1", "question", "Keep it?", std::nullopt};
        c.change(t);
        const auto action = t.action(c.action, c.stepId, c.answer);
        // Building must succeed or fail as expected before the fields are read; refused rows have
        // nothing more to compare and move on.
        ASSERT_EQ(action.has_value(), c.built) << c.name;
        if (!action)
            continue;
        EXPECT_EQ(action->action, c.action) << c.name;
        EXPECT_EQ(action->expectedRevision, 41) << c.name;
        EXPECT_EQ(action->stepId, c.expectedStep) << c.name;
        // Just these three reply to a decision, so the other actions must leave decisionId absent
        // even though the task has an open decision.
        const bool decides = c.action == QLatin1String("approve") || c.action == QLatin1String("deny") || c.action == QLatin1String("answer");
        EXPECT_EQ(action->decisionId, decides ? std::optional<QString>("d1") : std::nullopt) << c.name;
        EXPECT_EQ(action->text, c.expectedText) << c.name;
    }
}

TEST(WorkspaceTaskActions, FreshRequestIdsAndABodyWithoutAbsentKeys)
{
    WorkspaceTask t = task();
    t.actions = {QStringLiteral("cancel"), QStringLiteral("cancel_step")};
    // Larger than 32 bits can hold, so a narrowing step on the way into the JSON body would show
    // up below.
    t.revision = 5000000000LL;
    const auto first = t.action(QStringLiteral("cancel"));
    const auto second = t.action(QStringLiteral("cancel"));
    ASSERT_TRUE(first && second);
    // The id is expected in lower case and without the braces that QUuid adds by default. The
    // pattern is anchored, because a plain match would accept an id found inside a longer text.
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    EXPECT_TRUE(uuid.match(first->requestId).hasMatch()) << first->requestId.toStdString();
    EXPECT_NE(first->requestId, second->requestId);
    // Task, action and revision are the same in both, so this shows that the request id takes part
    // in the comparison.
    EXPECT_NE(*first, *second);

    const QJsonObject body = first->toJson();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. A plain cancel
    // has no step, decision or text, and those keys must be left out of the body.
    EXPECT_EQ(body.keys(), (QStringList{"action", "expectedRevision", "requestId"}));
    EXPECT_EQ(body.value("expectedRevision").toInteger(), 5000000000LL);
    const auto stepAction = t.action(QStringLiteral("cancel_step"), QStringLiteral("s1"));
    ASSERT_TRUE(stepAction);
    EXPECT_EQ(stepAction->toJson().keys(), (QStringList{"action", "expectedRevision", "requestId", "stepId"}));
    // An absent value could also have been written as null, so the serialised text is searched for
    // the word. The ids and names used here do not contain it.
    EXPECT_EQ(QJsonDocument(stepAction->toJson()).toJson(QJsonDocument::Compact).count("null"), 0);
}

// ---- Git availability ----

TEST(WorkspaceTaskGit, AvailabilityFollowsTheRuleOrder)
{
    // These sentences are compared exactly, so a change of wording in gitAvailability has to be
    // repeated here.
    const QString changed = QStringLiteral("Access to this workspace changed.");
    const QString connect = QStringLiteral("Connect this computer to refresh its Git changes.");
    const QString update = QStringLiteral("Update the connector on this computer to review Git changes.");
    const QString waitingTask = QStringLiteral("Waiting for a confirmed task worktree.");
    const QString waitingReport = QStringLiteral("Waiting for the paired computer to report the task worktree.");
    const QString offline = QStringLiteral(
        "The task worker is offline. Reconnect it or update the paired computer to read its saved changes.");
    using Mode = WorkspaceGitLocation::Mode;
    // The expected value holds one of two outcomes: a sentence when Git is unavailable, or the
    // mode when it is ready.
    struct Case {
        const char *name;
        std::function<void(WorkspaceTask &, MacDevice &, SessionShape &)> change;
        std::variant<QString, Mode> expected;
    };
    // Saved changes need two grants, this feature on the computer and canViewHistory on the
    // session. The rows below give one without the other and expect the offline sentence in both
    // cases.
    const auto history = [](MacDevice &d) { d.features.insert("coding_workspace_git_history_v1"); };
    // Access is checked first, then the connection, the connector's feature, the participant, the
    // session with its worktree, and last whether the worker is live. Rows with two problems fix
    // that order: approval pending and disconnected gives the access sentence, and no features
    // with no participant gives the update sentence. A disconnected session counts as offline even
    // when its state is busy.
    const QList<Case> cases{
        {"live", [](auto &, auto &, auto &) {}, Mode::live},
        {"approval pending outranks disconnected", [](auto &, MacDevice &d, auto &) { d.pendingApproval = true; d.connected = false; }, changed},
        {"device missing", [](auto &, MacDevice &d, auto &) { d.id = "other"; }, changed},
        {"token expired", [](auto &, MacDevice &d, auto &) { d.tokenExpired = true; }, changed},
        {"disconnected", [](auto &, MacDevice &d, auto &) { d.connected = false; }, connect},
        {"old connector, before participant checks", [](WorkspaceTask &t, MacDevice &d, auto &) { d.features.clear(); t.workspace.reset(); }, update},
        {"no participant", [](WorkspaceTask &t, auto &, auto &) { t.workspace.reset(); }, waitingTask},
        {"no session", [](auto &, auto &, SessionShape &s) { s.id = "other"; }, waitingReport},
        {"relative worktree", [](auto &, auto &, SessionShape &s) { s.workspaceCwd = "app"; }, waitingReport},
        {"empty worktree", [](auto &, auto &, SessionShape &s) { s.workspaceCwd = ""; }, waitingReport},
        {"connected but offline", [](auto &, auto &, SessionShape &s) { s.state = MacSessionState::offline; }, offline},
        {"disconnected and busy", [](auto &, auto &, SessionShape &s) { s.connected = false; s.state = MacSessionState::busy; }, offline},
        {"offline with history but an old connector", [](auto &, auto &, SessionShape &s) {
             s.connected = false; s.state = MacSessionState::offline; s.canViewHistory = true; }, offline},
        {"offline with history", [&](auto &, MacDevice &d, SessionShape &s) {
             history(d); s.connected = false; s.state = MacSessionState::offline; s.canViewHistory = true; }, Mode::saved},
        {"offline without the history grant", [&](auto &, MacDevice &d, SessionShape &s) {
             history(d); s.connected = false; s.state = MacSessionState::offline; }, offline},
    };
    for (const Case &c : cases) {
        WorkspaceTask t = task();
        MacDevice d = device();
        SessionShape shape;
        c.change(t, d, shape);
        const WorkspaceGitAvailability got = t.gitAvailability(inventory({d}, {shape}));
        // get_if gives null when the row holds a mode, which sends those rows on to the location
        // checks below.
        if (const QString *sentence = std::get_if<QString>(&c.expected)) {
            EXPECT_EQ(got.unavailable, *sentence) << c.name;
            // An unavailable result must not carry a location as well.
            EXPECT_FALSE(got.ready.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(got.ready.has_value()) << c.name;
        // The location combines values from the task and from the session: the project folder is
        // the task's, and the absolute worktree path is what the session reported.
        const WorkspaceGitLocation expected{"mac-1", {"codex", "cx-1"}, "/home/ada/code/app", "/home/ada/.worktrees/app-1",
                                            std::get<Mode>(c.expected)};
        EXPECT_EQ(*got.ready, expected) << c.name;
        // The path names the computer, provider and session but not the mode, so live and saved
        // reads go to the same place. The folders are not part of it either.
        EXPECT_EQ(got.ready->path(), (QStringList{"mac", "sessions", "mac-1", "codex", "cx-1", "workspace"})) << c.name;
    }
}

} // namespace
} // namespace marl
