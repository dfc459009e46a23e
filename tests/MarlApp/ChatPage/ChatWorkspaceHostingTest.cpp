// Which workspace task the chat page inspects, its label, and when its terminal must stop or may
// take input.
#include "ChatPage/ChatWorkspaceHosting.h"
#include "Models/MacSnapshot.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace marl {
namespace {

using Scope = WorkspaceInspection::Scope;
using namespace chatWorkspace;

// Two distinct ids let a case tell the page's own task (A) from some other one (B). A is the id
// used in pageScope, confirmedTask() and target.
const QString hostedTaskA = QStringLiteral("0d4bd4a8-6a8b-4f3e-9a36-0d1f2d6c5e11");
const QString hostedTaskB = QStringLiteral("5c0f3f64-1f57-4d1e-8d8b-7f0e3e0b5a22");

// Builds the message by decoding JSON rather than filling fields, so the task references in it are
// whatever MarlChatMessage::decode makes of the tool calls. Each pair is a task id and its
// provider.
MarlChatMessage withTasks(const char *id, QList<std::pair<QString, const char *>> tasks)
{
    QJsonArray calls;
    // The call id joins task and provider, so one message can list several tasks, or one task
    // under two providers, without repeating an id.
    for (const auto &[task, provider] : tasks)
        calls.append(QJsonObject{{QStringLiteral("id"), task + QString::fromLatin1(provider)},
                                 {QStringLiteral("activity"),
                                  QJsonObject{{QStringLiteral("kind"), QStringLiteral("computer_task")},
                                              {QStringLiteral("taskId"), task},
                                              {QStringLiteral("provider"), QString::fromLatin1(provider)}}}});
    // Every message gets seq 1, so where a test passes several, only their position in the list
    // tells which is later.
    auto decoded = MarlChatMessage::decode(QJsonObject{
        {QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("seq"), 1},
        {QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("kind"), QStringLiteral("text")},
        {QStringLiteral("content"), QJsonObject{{QStringLiteral("text"), QStringLiteral("On it.")},
                                                {QStringLiteral("toolCalls"), calls}}}});
    EXPECT_TRUE(decoded.has_value());
    // A failed decode is already recorded by the expectation above; the empty message lets the
    // test run on instead of dereferencing an empty optional.
    return decoded.value_or(MarlChatMessage{});
}

// The kind and provider must match what withTasks() writes into the JSON, or the comparisons with
// reference() fail.
MarlComputerTaskReference workspaceRef(const QString &task)
{
    return {QStringLiteral("computer_task"), task, QStringLiteral("workspace")};
}

TEST(ChatWorkspaceHosting, TheInspectorFollowsTheChoiceWhileTheChatHoldsIt)
{
    // Task B is listed twice, under "marl" in m1 and under "workspace" in m2, while A is a
    // workspace task only in the earlier message. The latest workspace task is therefore B, and
    // choosing A has to override that.
    const QList<MarlChatMessage> messages = {withTasks("m1", {{hostedTaskA, "workspace"}, {hostedTaskB, "marl"}}),
                                             withTasks("m2", {{hostedTaskB, "workspace"}})};
    EXPECT_EQ(reference(messages, std::nullopt), workspaceRef(hostedTaskB)) << "the latest";
    EXPECT_EQ(reference(messages, workspaceRef(hostedTaskA)), workspaceRef(hostedTaskA)) << "the user's choice";
    // A well-formed id that no message lists: the stale choice falls back to the latest task, B,
    // instead of yielding nothing.
    const QString gone = QStringLiteral("9a9a9a9a-0000-4000-8000-000000000000");
    EXPECT_EQ(reference(messages, workspaceRef(gone)), workspaceRef(hostedTaskB)) << "a choice no longer in the chat";
    // The provider is compared with case, so "Workspace" does not count and no reference results.
    EXPECT_EQ(reference({withTasks("m1", {{hostedTaskA, "Workspace"}})}, std::nullopt), std::nullopt) << "exact provider";
    EXPECT_EQ(reference({}, std::nullopt), std::nullopt);

    // A scope needs the user, the chat and a task reference; with the user or the reference absent
    // there is none.
    EXPECT_EQ(scope(std::nullopt, QStringLiteral("t1"), workspaceRef(hostedTaskA)), std::nullopt) << "signed out";
    EXPECT_EQ(scope(QStringLiteral("u1"), QStringLiteral("t1"), std::nullopt), std::nullopt);
    EXPECT_EQ(scope(QStringLiteral("u1"), QStringLiteral("t1"), workspaceRef(hostedTaskA)),
              (Scope{QStringLiteral("u1"), QStringLiteral("t1"), hostedTaskA}));
}

// A snapshot with one connected computer, mac-1, the device that confirmedTask() and target name.
MacSnapshot snapshotWith(std::function<void(MacDevice &)> change = {})
{
    MacDevice mac;
    mac.id = QStringLiteral("mac-1");
    mac.connected = true;
    // Calling an empty std::function throws, so the default argument has to be skipped. The change
    // must also run before the device is copied into the snapshot below, or it would be lost.
    if (change)
        change(mac);
    MacSnapshot snapshot;
    snapshot.devices = {mac};
    return snapshot;
}

// Id, chat, computer, project and participant agree with pageScope and target. The terminal cases
// each break one of these, so a value changed here must be changed there too.
WorkspaceTask confirmedTask()
{
    WorkspaceTask t;
    t.id = hostedTaskA;
    t.threadId = QStringLiteral("t1");
    t.deviceId = QStringLiteral("mac-1");
    t.project = QStringLiteral("/home/ada/code/marl-app/");
    t.status = QStringLiteral("running");
    t.workspace = WorkspaceParticipant{QStringLiteral("codex"), QStringLiteral("cx-1")};
    return t;
}

const Scope pageScope{QStringLiteral("u1"), QStringLiteral("t1"), hostedTaskA};

TEST(ChatWorkspaceHosting, TheInspectorLabelNamesTheProjectOnceItIsConfirmedOnAUsableComputer)
{
    const MacSnapshot snapshot = snapshotWith();
    const ChatInspectionView shown{pageScope, WorkspaceInspection::Access(snapshot), confirmedTask(), std::nullopt};
    // The label is the last part of the project path, with the trailing slash ignored:
    // "/home/ada/code/marl-app/" gives "marl-app".
    EXPECT_EQ(project(shown, pageScope, snapshot), QStringLiteral("marl-app"));

    // Each variant starts from the view that does yield the project name and alters one thing, so
    // the default label can be put down to that.
    ChatInspectionView reading = shown;
    reading.task.reset();
    EXPECT_EQ(project(reading, pageScope, snapshot), defaultLabel) << "still reading";
    EXPECT_EQ(project(shown, std::nullopt, snapshot), defaultLabel) << "signed out";
    EXPECT_EQ(project(shown, Scope{QStringLiteral("u1"), QStringLiteral("t2"), hostedTaskA}, snapshot), defaultLabel);
    ChatInspectionView noAccess = shown;
    noAccess.access.reset();
    EXPECT_EQ(project(noAccess, pageScope, snapshot), defaultLabel);
    for (const auto &change : std::vector<std::function<void(MacDevice &)>>{
             [](MacDevice &d) { d.pendingApproval = true; }, [](MacDevice &d) { d.tokenExpired = true; },
             [](MacDevice &d) { d.connectionEnabled = false; }}) {
        const MacSnapshot changed = snapshotWith(change);
        EXPECT_EQ(project(shown, pageScope, changed), defaultLabel) << "grants differ from the snapshot's";
        // With the access rebuilt from the changed snapshot the two agree again, so the default
        // label must now come from the computer's own state.
        ChatInspectionView regranted = shown;
        regranted.access = WorkspaceInspection::Access(changed);
        EXPECT_EQ(project(regranted, pageScope, changed), defaultLabel) << "the task's computer is not usable";
    }
}

// The folder has no counterpart in confirmedTask(); only the authorisation test varies it.
const ChatTerminalTarget target{pageScope, QStringLiteral("mac-1"), {QStringLiteral("codex"), QStringLiteral("cx-1")},
                                QStringLiteral("/home/ada/code/marl-app/"), QStringLiteral("/home/ada/.marl/wt/1")};

TEST(ChatWorkspaceHosting, TerminalMustStop)
{
    const MacSnapshot snapshot = snapshotWith();
    const ChatInspectionView held{pageScope, WorkspaceInspection::Access(snapshot), confirmedTask(), std::nullopt};
    // Cases are filled by position, and the last two values are both bool: remainsLocal, then the
    // expected stop. Swapping them still compiles.
    struct Case {
        const char *name;
        bool hasTarget;
        std::function<void(ChatInspectionView &)> change;
        bool remainsLocal;
        bool stop;
    };
    // The rule the table pins down: with a target, stop if it no longer remains local, or if the
    // view is on the target's scope and either reports the task gone or holds a task that differs.
    // A missing task or an error alone is no reason to stop. Without a target nothing stops, even
    // when remainsLocal is false, as the first case shows.
    const std::vector<Case> cases = {
        {"no terminal", false, {}, false, false},
        {"the same task, still local", true, {}, true, false},
        {"transient read error while the task is held", true,
         [](ChatInspectionView &v) { v.error = QStringLiteral("The connection was lost."); }, true, false},
        {"the service said the task is gone", true,
         [](ChatInspectionView &v) {
             v.task.reset();
             v.error = QStringLiteral("Task not found.");
             v.taskGone = true;
         },
         true, true},
        {"the task is on a computer no longer granted", true,
         [](ChatInspectionView &v) {
             // Same outcome as the case above with a different error, so taskGone decides and not
             // the text.
             v.task.reset();
             v.error = WorkspaceInspection::unavailable;
             v.taskGone = true;
         },
         true, true},
        // After an observation restart no task is shown until the first read answers; a read
        // that fails then (no connection yet, a server error) says nothing about the task.
        {"failed read after a restart", true,
         [](ChatInspectionView &v) {
             // Task and error look as they do when the task is gone, but taskGone stays false, so
             // the terminal is kept.
             v.task.reset();
             v.error = QStringLiteral("The service could not be reached.");
         },
         true, false},
        {"a task gone in another scope", true,
         [](ChatInspectionView &v) {
             // The flag is set, but about task B, while the terminal belongs to A; the scope has
             // to match before taskGone counts.
             v.scope = Scope{QStringLiteral("u1"), QStringLiteral("t1"), hostedTaskB};
             v.task.reset();
             v.taskGone = true;
         },
         true, false},
        // Sign-out, a chat switch, a disabled computer, a moved folder: the target no longer
        // remains local for the page's scope.
        {"no longer local", true, {}, false, true},
        {"inspection not yet on the page's scope", true, [](ChatInspectionView &v) { v.scope.reset(); }, true, false},
        {"inspection on another scope", true,
         [](ChatInspectionView &v) { v.scope = Scope{QStringLiteral("u1"), QStringLiteral("t1"), hostedTaskB}; }, true, false},
        {"re-reading after a restart", true, [](ChatInspectionView &v) { v.task.reset(); }, true, false},
        {"task gone from the reply", true, [](ChatInspectionView &v) { v.task->id = hostedTaskB; }, true, true},
        {"another chat", true, [](ChatInspectionView &v) { v.task->threadId = QStringLiteral("t2"); }, true, true},
        {"another computer", true, [](ChatInspectionView &v) { v.task->deviceId = QStringLiteral("mac-2"); }, true, true},
        {"another project", true, [](ChatInspectionView &v) { v.task->project = QStringLiteral("/tmp/x"); }, true, true},
        {"no participant", true, [](ChatInspectionView &v) { v.task->workspace.reset(); }, true, true},
        {"another session", true, [](ChatInspectionView &v) { v.task->workspace->sessionId = QStringLiteral("cx-2"); },
         true, true},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, so that changes do not pile up.
        ChatInspectionView view = held;
        if (c.change)
            c.change(view);
        const auto terminal = c.hasTarget ? std::optional<ChatTerminalTarget>(target) : std::nullopt;
        EXPECT_EQ(terminalMustStop(terminal, view, c.remainsLocal), c.stop) << c.name;
    }
}

TEST(ChatWorkspaceHosting, TerminalInputIsAuthorisedOnlyForTheTaskShownNow)
{
    // The state in which input is accepted: same user and chat, the task listed under the
    // workspace provider, and a confirmed target equal to the terminal's own. Were this refused,
    // the refusals below would prove nothing.
    const Authorisation good{QStringLiteral("u1"), QStringLiteral("t1"), {withTasks("m1", {{hostedTaskA, "workspace"}})}, target};
    EXPECT_TRUE(authorised(target, good));
    struct Case {
        const char *name;
        std::function<void(Authorisation &)> change;
    };
    // Each entry spoils one part of the accepted state. Listing the right task id under "marl" is
    // not enough, and a confirmed target that differs only in its folder is refused as well.
    const std::vector<Case> refused = {
        {"signed out", [](Authorisation &a) { a.userId.reset(); }},
        {"another account", [](Authorisation &a) { a.userId = QStringLiteral("u2"); }},
        {"another chat", [](Authorisation &a) { a.selectedID = QStringLiteral("t2"); }},
        {"task no longer in the chat", [](Authorisation &a) { a.messages = {withTasks("m1", {{hostedTaskB, "workspace"}})}; }},
        {"listed under another provider", [](Authorisation &a) { a.messages = {withTasks("m1", {{hostedTaskA, "marl"}})}; }},
        {"computer disabled: nothing confirmed", [](Authorisation &a) { a.confirmedNow.reset(); }},
        {"folder differs", [](Authorisation &a) { a.confirmedNow->folder = QStringLiteral("/elsewhere"); }},
    };
    for (const Case &c : refused) {
        Authorisation now = good;
        // Called without a check for empty, unlike the loop in the previous test, so every entry
        // here must supply a function.
        c.change(now);
        EXPECT_FALSE(authorised(target, now)) << c.name;
    }
}

} // namespace
} // namespace marl
