/*
 * Runs the ProjectRules functions on small hand-made folders, sessions and computers, without an
 * app model. The functions get what they need as arguments, so a test builds the data, calls the
 * rule and compares the result. Several tests are tables of cases whose first field is printed
 * when a row fails. Sessions are written as S values naming just the fields that matter; they turn
 * into MacSession where the rules expect one, and the other fields keep the defaults of the
 * samples.
 */
#include "ProjectSamples.h"
#include "Projects/ProjectRules.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace marl;
using namespace projects_test;

namespace {

// Keeps the order of the list, so a comparison checks the order of the folders as well as which
// ones were kept.
QStringList paths(const QList<ProjectSummary> &projects)
{
    QStringList out;
    for (const auto &p : projects)
        out.append(p.path);
    return out;
}

QStringList titles(const QList<MacSession> &sessions)
{
    QStringList out;
    for (const auto &s : sessions)
        out.append(s.title());
    return out;
}

} // namespace

TEST(ProjectRules, Search)
{
    // The paths overlap: two contain "web" and two contain "code", in differing case. "app  CODE"
    // leaves one of them, because /home/ada/code/api has "code" but not "app".
    const QList<ProjectSummary> all = {project(QStringLiteral("/home/ada/Code/Web-App")), project(QStringLiteral("/home/ada/code/api")),
                                       project(QStringLiteral("/srv/ci/web")), project(QStringLiteral("/home/ada/Café"))};
    struct Case {
        const char *what;
        QString query;
        QStringList kept;
    };
    // A folder is kept when its path contains every word of the query, in whatever order or case.
    // No words rule nothing out, and the no-break and em spaces count as white space. "web api"
    // keeps nothing because no single path holds both.
    const Case cases[] = {
        {"no words", QString(), paths(all)},
        {"only white space", QStringLiteral(" \t\n\u00A0\u2003"), paths(all)},
        {"one word, other case", QStringLiteral("WEB"), {QStringLiteral("/home/ada/Code/Web-App"), QStringLiteral("/srv/ci/web")}},
        {"two words in any order and case", QStringLiteral("app  CODE"), {QStringLiteral("/home/ada/Code/Web-App")}},
        {"words split at a line break and a tab", QStringLiteral("code\napi\t"), {QStringLiteral("/home/ada/code/api")}},
        {"a word repeated", QStringLiteral("api api"), {QStringLiteral("/home/ada/code/api")}},
        {"one of two words missing", QStringLiteral("web api"), {}},
        {"the home folder's short form is not stored", QStringLiteral("~/code"), {}},
        {"accents count", QStringLiteral("cafe"), {}},
        {"accented word", QStringLiteral("CAFÉ"), {QStringLiteral("/home/ada/Café")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(paths(ProjectRules::filter(all, c.query)), c.kept) << c.what;
    // The line separator U+2028 splits words too, and runs of spaces yield no empty words.
    EXPECT_EQ(ProjectRules::searchWords(QStringLiteral("  a\u2028b  c ")), (QStringList{"a", "b", "c"}));
}

TEST(ProjectRules, SelectionFallsBackWithoutForgetting)
{
    const QList<ProjectSummary> shown = {project(QStringLiteral("/a")), project(QStringLiteral("/b"))};
    // The result is an optional: a path that is not shown falls back to the first folder, and an
    // empty list gives none. Reading through -> is fine here because the list has two folders.
    EXPECT_EQ(ProjectRules::selected(shown, QStringLiteral("/b"))->path, "/b");
    EXPECT_EQ(ProjectRules::selected(shown, QStringLiteral("/hidden"))->path, "/a");
    EXPECT_EQ(ProjectRules::selected(shown, std::nullopt)->path, "/a");
    EXPECT_EQ(ProjectRules::selected(shown, QStringLiteral("/B"))->path, "/a"); // exact paths only
    EXPECT_FALSE(ProjectRules::selected({}, QStringLiteral("/a")));
}

TEST(ProjectRules, RunningMeansLiveAndBusy)
{
    MacSnapshot snapshot;
    snapshot.devices = {computer(QStringLiteral("mac1")), computer(QStringLiteral("off"), false)};
    struct Case {
        const char *what;
        MacSession session;
        bool running;
    };
    // A computer rules a session out when it is listed as not connected. "off" is listed that way,
    // so its busy session does not run, while "elsewhere" is not in the list and its session still
    // counts.
    const Case cases[] = {
        {"busy and live", S{.state = MacSessionState::busy}, true},
        {"ready and live", S{}, false},
        {"busy, not connected", S{.state = MacSessionState::busy, .connected = false}, false},
        {"busy on a computer that is off", S{.state = MacSessionState::busy, .device = "off"}, false},
        {"busy on an unlisted computer", S{.state = MacSessionState::busy, .device = "elsewhere"}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProjectRules::running(project(QStringLiteral("/p"), {c.session}), snapshot), c.running) << c.what;
}

TEST(ProjectRules, LiveSessionsBusyFirstThenByTitleNumbersByValue)
{
    MacSnapshot snapshot;
    // Alpha is missing from the result because its session is not connected, while the view-only
    // "Task 2" is live and ranks with the ready ones. Titles compare without case, so "task 2" and
    // "Task 2" are equal and stay in the order of ids 2 and 5. Compared as plain text, "Task 10"
    // would come before both.
    const ProjectSummary p = project(QStringLiteral("/p"), {
        S{.id = "1", .title = "Task 10"},
        S{.id = "2", .title = "task 2"},
        S{.id = "3", .title = "Zebra", .state = MacSessionState::busy},
        S{.id = "4", .title = "Alpha", .state = MacSessionState::offline, .connected = false},
        S{.id = "5", .title = "Task 2", .state = MacSessionState::viewOnly},
        S{.id = "6", .provider = AssistantProvider::grok, .title = "Apple"},
        S{.id = "7", .title = "Beta", .state = MacSessionState::busy},
    });
    // Busy before ready whatever the title; "2" before "10"; equal titles keep their order.
    EXPECT_EQ(titles(ProjectRules::liveSessions(p, snapshot)),
              (QStringList{"Beta", "Zebra", "Apple", "task 2", "Task 2", "Task 10"}));
}

TEST(ProjectRules, OfferedSession)
{
    // The snapshot lists no computers at first, which does not stop the sessions of mac1 from
    // being live. The last check lists mac1 as off, and the same ready session is no longer
    // offered.
    MacSnapshot snapshot;
    const MacSession readyOne = S{.id = "r", .title = "Ready one"};
    const MacSession busyOne = S{.id = "b", .title = "Busy one", .state = MacSessionState::busy};
    const MacSession viewOnly = S{.id = "v", .title = "Terminal", .state = MacSessionState::viewOnly};
    const MacSession codexOff = S{.id = "c", .provider = AssistantProvider::codex, .state = MacSessionState::offline, .connected = false};

    // The preferred ready session.
    EXPECT_EQ(ProjectRules::offeredSession(project("/p", {busyOne, readyOne}), AssistantProvider::claude, snapshot)->id(), "r");
    // A selected busy session is preferred when nothing is ready.
    snapshot.selected[AssistantProvider::claude] = MacSelection{QStringLiteral("mac1"), QStringLiteral("b")};
    EXPECT_EQ(ProjectRules::offeredSession(project("/p", {busyOne}), AssistantProvider::claude, snapshot)->id(), "b");
    // Otherwise the first live session of the assistant in list order (busy first).
    snapshot.selected.clear();
    // With the selection cleared, "b" is chosen for being busy, not for its place, since the
    // view-only session stands first in the folder. A view-only session is still offered when it
    // is the one live session left.
    EXPECT_EQ(ProjectRules::offeredSession(project("/p", {viewOnly, busyOne}), AssistantProvider::claude, snapshot)->id(), "b");
    EXPECT_EQ(ProjectRules::offeredSession(project("/p", {viewOnly}), AssistantProvider::claude, snapshot)->id(), "v");
    // No live session of that assistant.
    EXPECT_FALSE(ProjectRules::offeredSession(project("/p", {codexOff, readyOne}), AssistantProvider::codex, snapshot));
    // A preferred session on a computer that is off is not live.
    snapshot.devices = {computer(QStringLiteral("mac1"), false)};
    EXPECT_FALSE(ProjectRules::offeredSession(project("/p", {readyOne}), AssistantProvider::claude, snapshot));
}

TEST(ProjectRules, EnablingAndTheStatusLine)
{
    QTemporaryDir here;
    // The one session is closed, yet it makes the folder a known one, so the line asking for a
    // session stays away. The directory exists in all rows: the "folder gone" rows get their
    // result from the flag in Conditions, not from the disk.
    const ProjectSummary withSessions = project(here.path(), {S{.state = MacSessionState::offline, .connected = false}});
    const ProjectSummary savedOnly = project(here.path(), {}, true);
    struct Case {
        const char *what;
        ProjectSummary project;
        ProjectRules::Conditions conditions;
        bool offered;
        bool enabled;
        std::optional<QString> status;
        bool isolatedEnabled;
    };
    const QString disconnected = QStringLiteral("Connect this computer to start or continue work.");
    const QString gone = QStringLiteral("This folder is no longer on this computer.");
    const QString unknown = QStringLiteral("Connect a Claude Code or Codex session in this folder to make it available here.");
    // The three flags say in turn that this computer is connected, that the folder is there and
    // that another start is running. The next bool says whether a session is offered to view. An
    // offer outweighs a missing folder or a running start, but not a lost connection. The isolated
    // menu is judged without the project, so it stays on for the saved folder whose assistant
    // button is off.
    const Case cases[] = {
        {"ready to start", withSessions, {true, true, false}, false, true, std::nullopt, true},
        {"not connected, even with a session to view", withSessions, {false, true, false}, true, false, disconnected, false},
        {"folder gone: new is off", withSessions, {true, false, false}, false, false, gone, false},
        {"folder gone: view still works", withSessions, {true, false, false}, true, true, gone, false},
        {"another start runs", withSessions, {true, true, true}, false, false, std::nullopt, false},
        {"another start runs: view still works", withSessions, {true, true, true}, true, true, std::nullopt, false},
        {"a saved folder without sessions", savedOnly, {true, true, false}, false, false, unknown, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProjectRules::assistantEnabled(c.project, c.conditions, c.offered), c.enabled) << c.what;
        EXPECT_EQ(ProjectRules::statusLine(c.project, c.conditions), c.status) << c.what;
        EXPECT_EQ(ProjectRules::isolatedMenuEnabled(c.conditions), c.isolatedEnabled) << c.what;
    }
}

TEST(ProjectRules, IsolatedMenuNeedsAWorkspaceComputerAndAGitSessionOnIt)
{
    // Both devices have the id mac1 and differ in the feature, which alone separates the first two
    // checks. A closed Git session is enough. In the fourth check one session has Git but is on
    // mac2 and the other is on mac1 without Git: both conditions must meet in one session.
    const MacDevice workspace = computer(QStringLiteral("mac1"), true, {QStringLiteral("coding_workspace")});
    const MacDevice plain = computer(QStringLiteral("mac1"));
    const MacSession gitOffline = S{.state = MacSessionState::offline, .connected = false, .git = true};
    const MacSession gitElsewhere = S{.git = true, .device = "mac2"};
    const MacSession noGit = S{};
    EXPECT_TRUE(ProjectRules::isolatedMenuShown(project("/p", {gitOffline}), workspace));
    EXPECT_FALSE(ProjectRules::isolatedMenuShown(project("/p", {gitOffline}), plain));
    EXPECT_FALSE(ProjectRules::isolatedMenuShown(project("/p", {gitOffline}), std::nullopt));
    EXPECT_FALSE(ProjectRules::isolatedMenuShown(project("/p", {gitElsewhere, noGit}), workspace));
    EXPECT_FALSE(ProjectRules::isolatedMenuShown(project("/p"), workspace));
}

TEST(ProjectRules, CountedTextsAndStateLabels)
{
    // 0 takes the plural and 1 the singular. The "s" is added to the end of the whole phrase, as
    // in "live sessions".
    EXPECT_EQ(ProjectRules::counted(0, QStringLiteral("folder")), "0 folders");
    EXPECT_EQ(ProjectRules::counted(1, QStringLiteral("folder")), "1 folder");
    EXPECT_EQ(ProjectRules::counted(2, QStringLiteral("live session")), "2 live sessions");
    EXPECT_EQ(ProjectRules::counted(1, QStringLiteral("live session")), "1 live session");
    const std::pair<MacSessionState, const char *> labels[] = {
        {MacSessionState::ready, "Ready"},     {MacSessionState::busy, "Working"},       {MacSessionState::offline, "Closed"},
        {MacSessionState::setup, "Needs setup"}, {MacSessionState::viewOnly, "View only"},
    };
    for (const auto &[state, label] : labels)
        EXPECT_EQ(ProjectRules::stateLabel(state), label);
}
