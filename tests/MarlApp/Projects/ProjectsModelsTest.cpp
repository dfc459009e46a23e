/*
 * Drives the view models of the projects page and of one folder's pane through a fake app model
 * and checks what they would show. A test puts sessions, saved folders or a link state into the
 * model and reads the result back from the same view model, which follows the change without being
 * rebuilt. Answers from the folder chooser and from session starts arrive through the event loop,
 * so those steps need settle() before their result can be checked. The folders web and api are
 * real directories, since one test deletes web to see the pane react.
 */
#include "ProjectsFixture.h"
#include "QtPrinters.h"
#include "Projects/ProjectDetailModel.h"
#include "Models/ProjectCatalog.h"
#include "Projects/ProjectsPageModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace marl;
using namespace projects_test;

namespace {

QStringList rowPaths(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &row : rows)
        out.append(row.toMap().value("path").toString());
    return out;
}

// Looks through the running rows first and then the others. A path in neither gives an empty map,
// so a value() read from it is invalid and fails the comparison instead of crashing.
QVariantMap rowOf(const ProjectsPageModel &page, const QString &path)
{
    for (const QVariantList &rows : {page.runningRows(), page.otherRows()}) {
        for (const QVariant &row : rows) {
            if (row.toMap().value("path") == path)
                return row.toMap();
        }
    }
    return {};
}

using ProjectsPage = ProjectsFixture;
using ProjectDetail = ProjectsFixture;

} // namespace

TEST_F(ProjectsPage, SectionsCountsAndTheFooter)
{
    ProjectsPageModel page(&model, nullptr);
    EXPECT_FALSE(page.hasProjects());

    // web has two live sessions, one of them busy, so it counts as running. In api the busy
    // session a2 is not connected, which leaves one live session and nothing running. The folder
    // on mac2 is left out, and the saved folder loses its closing slash, which makes 3 folders in
    // all.
    sessions({S{.id = "w1", .cwd = web, .state = MacSessionState::busy}, S{.id = "w2", .cwd = web},
              S{.id = "a1", .cwd = api}, S{.id = "a2", .cwd = api, .state = MacSessionState::busy, .connected = false},
              S{.id = "x", .cwd = "/srv/elsewhere", .device = "mac2"}});
    model.putSavedFolders({QStringLiteral("/home/ada/notes/")});
    ASSERT_TRUE(page.hasProjects());
    // Only this computer's folders; a busy session that is not live makes nothing run.
    EXPECT_EQ(rowPaths(page.runningRows()), QStringList{web});
    EXPECT_EQ(rowPaths(page.otherRows()), (QStringList{api, QStringLiteral("/home/ada/notes")}));
    EXPECT_EQ(page.runningHeader(), QString::fromUtf8("Running \u00B7 1"));
    EXPECT_EQ(page.otherHeader(), "Other folders");
    EXPECT_EQ(page.footer(), "3 folders");
    EXPECT_EQ(rowOf(page, web).value("runningText"), "1 running");
    EXPECT_EQ(rowOf(page, web).value("liveText"), "2 live sessions");
    EXPECT_EQ(rowOf(page, api).value("liveText"), "1 live session");
    EXPECT_EQ(rowOf(page, QStringLiteral("/home/ada/notes")).value("liveText"), "0 live sessions");

    // Nothing running: one section called "Folders"; one match: the singular footer.
    sessions({S{.id = "w2", .cwd = web}});
    // The new list drops the sessions of api, and since that folder is not saved it disappears
    // with them. web and the saved notes folder remain.
    EXPECT_TRUE(page.runningRows().isEmpty());
    EXPECT_EQ(page.otherHeader(), "Folders");
    page.setQuery(QStringLiteral("notes"));
    EXPECT_EQ(page.footer(), "1 folder");
    page.setQuery(QStringLiteral("nothing-like-this"));
    EXPECT_TRUE(page.noMatches());
    EXPECT_EQ(page.footer(), "0 folders");
    EXPECT_EQ(page.selectedProject(), "");
}

TEST_F(ProjectsPage, TheChoiceFallsBackWhileHiddenAndComesBack)
{
    sessions({S{.id = "w", .cwd = web, .state = MacSessionState::busy}, S{.id = "a", .cwd = api}});
    ProjectsPageModel page(&model, nullptr);
    // selectedPath() is the stored choice and selectedProject() the folder shown as chosen. They
    // differ while nothing is picked or the pick is filtered out; directoryAppeared() turns the
    // fallback into a stored choice.
    EXPECT_EQ(page.selectedPath(), "");
    EXPECT_EQ(page.selectedProject(), web); // shown selected before anything is picked
    page.directoryAppeared();
    EXPECT_EQ(page.selectedPath(), web);

    page.choose(api);
    page.setQuery(QStringLiteral("web"));
    EXPECT_EQ(page.selectedProject(), web);
    EXPECT_EQ(page.selectedPath(), api); // the pick is kept
    page.setQuery(QString());
    EXPECT_EQ(page.selectedProject(), api);
    page.directoryAppeared(); // fills only an empty choice
    EXPECT_EQ(page.selectedPath(), api);

    // web is running and so stands above api. The first step moves up to it, and the second stays
    // there: stepping does not wrap around at the top.
    page.step(-1);
    EXPECT_EQ(page.selectedPath(), web);
    page.step(-1);
    EXPECT_EQ(page.selectedPath(), web);
}

TEST_F(ProjectsPage, ConversationsOpenInPlaceAndBackSelectsTheirFolder)
{
    const MacSession live = S{.id = "w", .cwd = web};
    sessions({live, S{.id = "a", .cwd = api}});
    ProjectsPageModel page(&model, nullptr);
    page.choose(api);

    // Opening a conversation also picks its folder, replacing the earlier choice of api.
    page.showConversation(live.conversationKey(), web);
    EXPECT_EQ(page.selectedPath(), web);
    EXPECT_EQ(page.conversationKey(), live.conversationKey());
    EXPECT_EQ(page.conversationPath(), web);
    EXPECT_EQ(page.conversationName(), "web");

    // Drafts live on the page: kept across conversations, an emptied one leaves nothing.
    page.drafts()->setDraft(live.conversationKey(), QStringLiteral("half a thought"));
    // The session stops being live: the directory shows, and comes back with it.
    sessions({S{.id = "w", .cwd = web, .state = MacSessionState::offline, .connected = false}, S{.id = "a", .cwd = api}});
    // The key is empty while the session is not live, but the model keeps the conversation's path.
    // That is what lets the same conversation return once the session is live again.
    EXPECT_EQ(page.conversationKey(), "");
    EXPECT_EQ(model.projectConversationPath(), web);
    sessions({live, S{.id = "a", .cwd = api}});
    EXPECT_EQ(page.conversationKey(), live.conversationKey());

    // api is picked while the conversation is open, so it shows that back() selects the
    // conversation's folder and not the latest pick. It also clears the path and the key in the
    // model.
    page.choose(api);
    page.back();
    EXPECT_EQ(page.selectedPath(), web);
    EXPECT_FALSE(model.projectConversationPath());
    EXPECT_FALSE(model.openSessionKey());
    EXPECT_EQ(page.drafts()->draft(live.conversationKey()), "half a thought");
    // An empty text removes the entry itself, so contains() is false, not just draft() empty.
    page.drafts()->setDraft(live.conversationKey(), QString());
    EXPECT_FALSE(page.drafts()->contains(live.conversationKey()));

    // Leaving the page while a conversation shows: the directory, afterwards.
    page.showConversation(live.conversationKey(), web);
    model.setPage(AppPage::home);
    model.setPage(AppPage::projects);
    EXPECT_EQ(page.conversationKey(), "");
    // A key this folder does not hold opens nothing.
    page.showConversation(QStringLiteral("mac1/claude/a"), web);
    // The session with id a does exist, but in api. The folder passed along must hold the key, so
    // a mismatched pair is refused.
    EXPECT_EQ(page.conversationKey(), "");
}

TEST_F(ProjectsPage, AnotherUserStartsTheStateAfresh)
{
    sessions({S{.id = "w", .cwd = web}, S{.id = "a", .cwd = api}});
    ProjectsPageModel page(&model, nullptr);
    page.setQuery(QStringLiteral("a"));
    page.choose(api);
    page.drafts()->setDraft(QStringLiteral("k"), QStringLiteral("text"));
    // Setting the same id again must not clear anything. Otherwise a repeated report of the same
    // account would cost the user the query, the choice and the drafts.
    model.setUserId(QStringLiteral("user-1")); // no change
    EXPECT_EQ(page.query(), "a");
    model.setUserId(QStringLiteral("user-2"));
    EXPECT_EQ(page.query(), "");
    EXPECT_EQ(page.selectedPath(), "");
    EXPECT_EQ(page.drafts()->size(), 0);
}

TEST_F(ProjectsPage, AddingFoldersThroughTheDesktopChooser)
{
    ProjectsPageModel page(&model, nullptr);
    EXPECT_TRUE(page.desktopChooser());
    QSignalSpy failed(&page, &ProjectsPageModel::chooserFailed);

    // Of the three paths, web is taken as it is, api loses its closing slash and "relative" is
    // dropped because it is not absolute, which leaves two saved folders.
    chooser.answer = {FolderChooser::Outcome::chosen, {web, api + QStringLiteral("/"), QStringLiteral("relative")}};
    page.addFolders();
    // The request is recorded inside choose(), so it can be checked before settle(). The answer
    // needs the event loop.
    ASSERT_EQ(chooser.asked.size(), 1);
    EXPECT_EQ(chooser.asked[0].acceptLabel, "Add");
    EXPECT_EQ(chooser.asked[0].title, "Choose the project folders Claude and Codex may work in.");
    EXPECT_TRUE(chooser.asked[0].multiple);
    settle();
    EXPECT_EQ(model.savedFolders(), (QStringList{web, api}));

    // A cancelled chooser changes nothing.
    chooser.answer = {FolderChooser::Outcome::cancelled, {}};
    page.addFolders();
    settle();
    EXPECT_EQ(model.savedFolders(), (QStringList{web, api}));
    // Cancelling is not a failure. chooserFailed would open the page's own dialog right after the
    // user had closed the first one.
    EXPECT_EQ(failed.count(), 0);

    // No chooser answers: the page opens its own dialog, whose one folder comes as an address.
    chooser.answer = {FolderChooser::Outcome::unavailable, {}};
    page.addFolders();
    settle();
    EXPECT_EQ(failed.count(), 1);
    // The folder arrives as a file URL and takes the same clean-up as the others, so the expected
    // path is normalized too.
    page.folderChosen(QUrl::fromLocalFile(root.path()));
    EXPECT_EQ(model.savedFolders().last(), ProjectCatalog::normalize(root.path()));
    chooser.isAvailable = false;
    EXPECT_FALSE(ProjectsPageModel(&model, nullptr).desktopChooser());
}

TEST_F(ProjectDetail, ButtonsSessionsAndTheStatusLine)
{
    const MacSession claudeLive = S{.id = "c1", .cwd = web, .title = "Fix the build"};
    sessions({claudeLive, S{.id = "g1", .cwd = web, .provider = AssistantProvider::grok, .title = "Grok work"},
              S{.id = "x", .cwd = web, .title = "Closed one", .state = MacSessionState::offline, .connected = false}});
    ProjectDetailModel detail(&model, nullptr);
    detail.setPath(web);
    ASSERT_TRUE(detail.present());
    EXPECT_EQ(detail.name(), "web");
    // This list is a copy taken now. The later checks call assistants() again to see the state
    // after each change.
    const QVariantList buttons = detail.assistants();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0].toMap().value("actionText"), "View Claude Code");
    EXPECT_EQ(buttons[1].toMap().value("actionText"), "New Codex");
    EXPECT_TRUE(buttons[0].toMap().value("enabled").toBool());
    EXPECT_TRUE(buttons[1].toMap().value("enabled").toBool());
    // A live session of the third assistant is listed but has no button; the closed one is not.
    ASSERT_EQ(detail.liveCount(), 2);
    EXPECT_EQ(detail.sessions()[0].toMap().value("title"), "Fix the build");
    EXPECT_EQ(detail.sessions()[1].toMap().value("title"), "Grok work");
    EXPECT_EQ(detail.sessions()[0].toMap().value("help"), "Open Fix the build");
    EXPECT_EQ(detail.sessions()[0].toMap().value("stateLabel"), "Ready");
    EXPECT_EQ(detail.statusLine(), "");
    EXPECT_FALSE(detail.isolatedShown()); // no Git session here

    QSignalSpy show(&detail, &ProjectDetailModel::showConversation);
    // The live Claude session is shown instead of starting a new one: the signal carries its key,
    // and the backend has received no start.
    detail.pressAssistant(QStringLiteral("claude"));
    ASSERT_EQ(show.count(), 1);
    EXPECT_EQ(show[0][0].toString(), claudeLive.conversationKey());
    EXPECT_TRUE(model.fakeBackend.startBodies.isEmpty());

    // Not connected: every button is off and the line says so.
    model.putLink(LinkState::Kind::stopped);
    EXPECT_EQ(detail.statusLine(), "Connect this computer to start or continue work.");
    EXPECT_FALSE(detail.assistants()[0].toMap().value("enabled").toBool());
    // The link is restored first, because the line about the connection would keep statusLine()
    // from being empty and the wait below would end at once.
    model.putLink(LinkState::Kind::connected);

    // The folder is deleted: "New" is off, "View" still works.
    QDir(web).removeRecursively();
    // The deletion is noticed from the disk in its own time, so this waits up to five seconds for
    // the line to appear; settle() would not be long enough to rely on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.statusLine().isEmpty(); }, 5000));
    EXPECT_EQ(detail.statusLine(), "This folder is no longer on this computer.");
    EXPECT_TRUE(detail.assistants()[0].toMap().value("enabled").toBool());
    EXPECT_FALSE(detail.assistants()[1].toMap().value("enabled").toBool());
}

TEST_F(ProjectDetail, ASavedFolderWithoutSessions)
{
    model.putSavedFolders({api});
    ProjectDetailModel detail(&model, nullptr);
    detail.setPath(api);
    EXPECT_TRUE(detail.saved());
    EXPECT_EQ(detail.statusLine(), "Connect a Claude Code or Codex session in this folder to make it available here.");
    // The folder exists and the computer is connected, but without any session in it the folder is
    // not yet known, so even "New" is off.
    EXPECT_FALSE(detail.assistants()[0].toMap().value("enabled").toBool());
    EXPECT_EQ(detail.assistants()[0].toMap().value("actionText"), "New Claude Code");
    EXPECT_FALSE(detail.isolatedShown());
    EXPECT_EQ(detail.liveCount(), 0);

    detail.reveal();
    // The fake records the path it is given, which shows that the folder itself is passed on.
    // Availability is then checked on a second pane, made after the flag was changed.
    EXPECT_EQ(revealer.revealed, QStringList{api});
    revealer.isAvailable = false;
    ProjectDetailModel another(&model, nullptr);
    EXPECT_FALSE(another.revealAvailable());

    // Remove is offered for a saved folder, and held back while history work runs.
    EXPECT_TRUE(detail.removeEnabled());
    model.setHistoryBusy(true);
    EXPECT_FALSE(detail.removeEnabled());
    // remove() checks the busy state itself and does nothing, so a call that slips past the
    // disabled button still leaves the folder saved.
    detail.remove();
    EXPECT_EQ(model.savedFolders(), QStringList{api});
    model.setHistoryBusy(false);
    detail.remove();
    EXPECT_TRUE(model.savedFolders().isEmpty());
    // With no sessions, the saved entry was all that kept this folder in the list, so the pane has
    // nothing left to show.
    EXPECT_FALSE(detail.present());
}

TEST_F(ProjectDetail, StartsOneAtATimeAndStopsWithThePane)
{
    sessions({S{.id = "old", .cwd = web, .state = MacSessionState::offline, .connected = false, .git = true}});
    auto detail = std::make_unique<ProjectDetailModel>(&model, nullptr);
    detail->setPath(web);
    // An offline Git session of this computer is enough for the isolated menu.
    EXPECT_TRUE(detail->isolatedShown());
    EXPECT_TRUE(detail->isolatedEnabled());

    // The second argument asks for an isolated session and goes into the request as "isolated".
    // The body is there without settle(), so the request is made during the call.
    detail->start(QStringLiteral("codex"), true);
    ASSERT_EQ(model.fakeBackend.startBodies.size(), 1);
    EXPECT_EQ(model.fakeBackend.startBodies[0].value("provider"), "codex");
    EXPECT_EQ(model.fakeBackend.startBodies[0].value("isolated"), QJsonValue(true));
    ASSERT_TRUE(model.activity());
    EXPECT_EQ(*model.activity(), QString::fromUtf8("Opening Codex in web\u2026"));
    // While it runs, "New" and the menu are off.
    EXPECT_FALSE(detail->assistants()[0].toMap().value("enabled").toBool());
    EXPECT_FALSE(detail->isolatedEnabled());

    // The pane goes away: the start is given up, so its answer opens nothing and says nothing.
    detail->disappeared();
    const MacSession fresh = S{.id = "new", .cwd = web, .provider = AssistantProvider::codex, .workspace = "/tmp/ws"};
    // The answer is a complete snapshot with the new session added and selected for Codex. The
    // same answer serves both starts, so the different outcome comes from giving up the first one.
    MacSnapshot answer = model.snapshot();
    answer.sessions.append(fresh);
    answer.selected[AssistantProvider::codex] = MacSelection{QStringLiteral("mac1"), QStringLiteral("new")};
    starts[0]->release(answer);
    settle();
    EXPECT_FALSE(model.projectConversationPath());
    EXPECT_FALSE(model.hasNotice());
    // The activity text has to go even though the answer is ignored, or the model would go on
    // reporting a start that nobody waits for.
    EXPECT_FALSE(model.activity());

    // A start that is not given up opens the new session's conversation.
    detail->start(QStringLiteral("codex"), true);
    // starts[1] is the second request, since each start appends its own entry. The session runs in
    // /tmp/ws but its folder is web, and the conversation opens under web.
    starts[1]->release(answer);
    settle();
    EXPECT_EQ(model.projectConversationPath(), web);
    EXPECT_EQ(model.openSessionKey(), fresh.conversationKey());
}
