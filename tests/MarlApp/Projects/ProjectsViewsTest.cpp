// The projects page as a person uses it: the list, the detail, the import sheet, the reader and
// a conversation in place; each state grabbed as a picture.
#include "AccessibleTree.h"
#include "Appearance/FakeAppearance.h"
#include "ProjectsFixture.h"
#include "QmlHarness.h"
#include "TabWalk.h"
#include "Components/Theme.h"
#include "ImportMarlPlugin.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

using namespace marl;
using namespace projects_test;

namespace {

// Drives the projects page through real clicks, typing and key presses, and checks what a person
// or a screen reader would get from it. A test fills the fixture's model, usually through busyDay,
// then loads the page into the harness and looks items up by object name to read their text,
// visibility or accessible role. Fake connectors, chooser and backend supply the answers, and
// their value or hold has to be set before the click that asks for them. The page changes over
// several event loop turns, so results are mostly awaited with waitFor, while settle comes before
// pictures and before checks that something did not happen. The theme points at this object's own
// appearance, so the page must be gone before that appearance is.
class ProjectsViews : public ProjectsFixture
{
protected:
    // The members are already built when this body runs, so the harness exists but has no page
    // yet; loadPage comes later and finds the fake appearance in place.
    ProjectsViews() { Theme::use(&appearance); }
    ~ProjectsViews() override
    {
        // The page goes first, while the theme it reads still has its appearance. Left to the
        // member destructors, the harness would outlive the next line and its items would stand on
        // a theme already detached.
        harness.reset();
        Theme::use(nullptr);
    }
    test::QmlHarness &ui() { return *harness; }
    // On the shell's panel, as the page stands in the window.
    bool loadPage()
    {
        // The adjacent literals join into one QML document. The fixed size keeps layout and
        // pictures the same from run to run. Tests wrap the call in ASSERT_TRUE, since nothing
        // after a failed load would mean anything.
        return ui().loadData("import QtQuick\nimport Marl\nRectangle {\n    color: Theme.panel\n"
                             "    ProjectsPage { anchors.fill: parent }\n}\n",
                             {}, QSize(1120, 720));
    }

    // Collects the text of the visible items with this name, in the order the harness lists them.
    // Hidden items are skipped, so an empty list means either that no such item exists or that
    // none is visible. An item without a text property adds an empty string rather than being left
    // out, so the list's size still counts the visible items.
    QStringList texts(const QString &name)
    {
        QStringList out;
        for (QObject *o : ui().objects(name)) {
            auto *item = qobject_cast<QQuickItem *>(o);
            if (item && item->isVisible())
                out.append(o->property("text").toString());
        }
        return out;
    }
    // Items that are visible, and sheets that are open.
    bool shown(const QString &name)
    {
        // Qt Quick popups are not items, so the cast fails for them and their "opened" property
        // decides instead. That property is true only once the enter transition has ended, and
        // turns false as soon as the exit transition starts. Waiting for shown therefore means
        // fully open, while waiting for not shown can return with the sheet still fading. For an
        // item, an opacity of 0 counts as hidden, but a parent's opacity is not looked at.
        for (QObject *o : ui().objects(name)) {
            if (auto *item = qobject_cast<QQuickItem *>(o)) {
                if (item->isVisible() && item->opacity() > 0)
                    return true;
            } else if (o->property("opened").toBool()) {
                return true;
            }
        }
        return false;
    }
    // Returns the visible item at index nth, counted from 0, or nullptr when there are fewer.
    QQuickItem *visibleItem(const QString &name, int nth = 0)
    {
        int seen = 0;
        for (QObject *o : ui().objects(name)) {
            auto *item = qobject_cast<QQuickItem *>(o);
            // The counter stands last in the condition, so hidden items do not move it. With a
            // hidden row followed by two visible ones, nth = 1 skips the first, sees 0 at the
            // second and returns the third.
            if (item && item->isVisible() && seen++ == nth)
                return item;
        }
        return nullptr;
    }

    // Finds a visible item by a property's value rather than its position, which keeps a test
    // steady when rows are reordered or two of them show the same folder name.
    QQuickItem *itemWith(const QString &name, const char *property, const QVariant &value)
    {
        for (QObject *o : ui().objects(name)) {
            auto *item = qobject_cast<QQuickItem *>(o);
            if (item && item->isVisible() && o->property(property) == value)
                return item;
        }
        return nullptr;
    }

    // A computer with two folders at work, a saved one and two imported conversations.
    void busyDay()
    {
        // One busy session puts web under the running header; api has a single idle one. The
        // titles ending in 2 and 10 are there for the sort order, since plain text order would put
        // 10 first. Only a1 is marked as Git, which is what gives api its isolated-session menu.
        sessions({S{.id = "w1", .cwd = web, .title = "Fix the login redirect loop", .state = MacSessionState::busy},
                  S{.id = "w2", .cwd = web, .provider = AssistantProvider::codex, .title = "Tidy the style sheets 2"},
                  S{.id = "w3", .cwd = web, .title = "Tidy the style sheets 10", .state = MacSessionState::viewOnly},
                  S{.id = "a1", .cwd = api, .provider = AssistantProvider::codex, .title = "Split billing", .git = true}});
        // A saved folder without sessions: it is listed with a count of 0, and is the one the
        // tests can remove.
        model.putSavedFolders({QDir::homePath() + QStringLiteral("/notes")});
        ImportedSession first;
        first.provider = AssistantProvider::claude;
        first.sessionID = *ImportedSession::parseSessionID(QStringLiteral("3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b"));
        // The trailing slash is deliberate input: the history still has to appear under web, whose
        // sessions carry the path without it. The test of the imported history expects both
        // conversations there.
        first.project = web + QStringLiteral("/");
        first.title = QStringLiteral("Write the release notes for 2.4 from every merged pull request since the last tag");
        first.modified = 1717000000000;
        // The copy keeps the project of the first, so both belong to web; provider, ID, title and
        // time are then replaced. The smaller time makes this the older one, and the reader test
        // expects it in the second row.
        ImportedSession second = first;
        second.provider = AssistantProvider::codex;
        second.sessionID = *ImportedSession::parseSessionID(QStringLiteral("A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D"));
        second.title = QStringLiteral("Remove unused CSS classes");
        second.modified = 1716000000000;
        model.putImportedSessions({first, second});
    }

    // Declared before the harness, so it is destroyed after it: members go in reverse order.
    FakeAppearance appearance;
    std::unique_ptr<test::QmlHarness> harness = std::make_unique<test::QmlHarness>();
};

} // namespace

// No folders and no sessions are set up here, so the page starts with its invitation alone:
// search, footer and detail stay away until there is something to list.
TEST_F(ProjectsViews, WithoutFoldersThePageInvitesTheFirst)
{
    ASSERT_TRUE(loadPage());
    EXPECT_TRUE(shown(QStringLiteral("projects.empty")));
    EXPECT_FALSE(shown(QStringLiteral("projects.search")));
    EXPECT_FALSE(shown(QStringLiteral("projects.footer")));
    EXPECT_FALSE(shown(QStringLiteral("projectDetail")));
    EXPECT_EQ(texts(QStringLiteral("emptyState.title")), QStringList{"Add your first project"});
    ui().grab(QStringLiteral("projects-empty"));

    // "Add folders" asks the desktop's chooser; what it picks becomes the list.
    chooser.answer = {FolderChooser::Outcome::chosen, {web}};
    ASSERT_TRUE(ui().click(QStringLiteral("projects.addFolders")));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("projects.list")); }));
    EXPECT_EQ(texts(QStringLiteral("projects.row.name")), QStringList{"web"});
    EXPECT_EQ(texts(QStringLiteral("projects.footer")), QStringList{"1 folder"});
    // The folder was added by hand and has no session, so the detail explains how to get one
    // instead of listing any.
    EXPECT_EQ(texts(QStringLiteral("project.status")),
              QStringList{"Connect a Claude Code or Codex session in this folder to make it available here."});
}

TEST_F(ProjectsViews, RunningFoldersTheDetailAndTheSearch)
{
    busyDay();
    ASSERT_TRUE(loadPage());
    ui().settle();
    // The escape is decoded explicitly as UTF-8 so that the middle dot compares equal to the one
    // on the page.
    EXPECT_EQ(texts(QStringLiteral("projects.runningHeader")), QStringList{QString::fromUtf8("Running \u00B7 1")});
    EXPECT_EQ(texts(QStringLiteral("projects.otherHeader")), QStringList{"Other folders"});
    EXPECT_EQ(texts(QStringLiteral("projects.row.name")), (QStringList{"web", "api", "notes"}));
    EXPECT_EQ(texts(QStringLiteral("projects.row.path"))[2], "~/notes");
    // Texts of hidden items are left out, so a single entry means that only web shows a running
    // count; api and notes show none.
    EXPECT_EQ(texts(QStringLiteral("projects.row.running")), QStringList{"1 running"});
    EXPECT_EQ(texts(QStringLiteral("projects.row.live")), (QStringList{"3 live sessions", "1 live session", "0 live sessions"}));
    EXPECT_EQ(texts(QStringLiteral("projects.footer")), QStringList{"3 folders"});
    // The first folder is chosen; its live sessions, busy first, then "2" before "10".
    EXPECT_EQ(texts(QStringLiteral("project.name")), QStringList{"web"});
    EXPECT_EQ(texts(QStringLiteral("project.session.title")),
              (QStringList{"Fix the login redirect loop", "Tidy the style sheets 2", "Tidy the style sheets 10"}));
    EXPECT_EQ(texts(QStringLiteral("project.session.state")), (QStringList{"Working", "Ready", "View only"}));
    EXPECT_EQ(texts(QStringLiteral("project.liveCount")), QStringList{"3"});
    EXPECT_TRUE(ui().item(QStringLiteral("project.assistant.claude"))->isEnabled());
    ui().grab(QStringLiteral("projects-running"));
    // The appearance changes under a loaded page, which has to repaint without being loaded again.
    // It goes back to light after the picture so that the later ones are comparable.
    appearance.set(Appearance::dark);
    ui().settle();
    ui().grab(QStringLiteral("projects-running-dark"));
    appearance.set(Appearance::light);

    // Choosing another row shows its detail, with the isolated-session menu of a Git folder.
    ASSERT_TRUE(ui().click(visibleItem(QStringLiteral("projects.row"), 1)));
    ASSERT_TRUE(ui().waitFor([&] { return texts(QStringLiteral("project.name")) == QStringList{"api"}; }));
    EXPECT_TRUE(shown(QStringLiteral("project.isolated")));

    // A search that hides the choice shows the first match; one that matches nothing, no detail.
    ASSERT_TRUE(ui().type(QStringLiteral("projects.search"), QStringLiteral("WEB")));
    ASSERT_TRUE(ui().waitFor([&] { return texts(QStringLiteral("project.name")) == QStringList{"web"}; }));
    EXPECT_EQ(texts(QStringLiteral("projects.footer")), QStringList{"1 folder"});
    ASSERT_TRUE(ui().type(QStringLiteral("projects.search"), QStringLiteral(" zzz")));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("projects.noMatches")); }));
    EXPECT_EQ(texts(QStringLiteral("projects.footer")), QStringList{"0 folders"});
    EXPECT_FALSE(shown(QStringLiteral("projectDetail")));
    ui().grab(QStringLiteral("projects-no-matches"));
    ASSERT_TRUE(ui().click(QStringLiteral("projects.clearSearch")));
    // The detail returns to api, not to web, the first row. The search only covered the choice for
    // a while; a page that stored the first match as the new choice would fail here.
    ASSERT_TRUE(ui().waitFor([&] { return texts(QStringLiteral("project.name")) == QStringList{"api"}; }));
}

TEST_F(ProjectsViews, ASessionRowOpensItsConversationInPlace)
{
    busyDay();
    ASSERT_TRUE(loadPage());
    ui().settle();
    // From the keyboard: the control that swapped the views goes with its view, and the shown
    // view's first control takes the focus.
    const auto focusIn = [&](const char *view) {
        QQuickItem *focus = ui().window()->activeFocusItem();
        QQuickItem *shownView = ui().item(QString::fromLatin1(view));
        return focus && shownView && shownView->isAncestorOf(focus) && focus->isVisible() && focus->activeFocusOnTab();
    };
    // Index 1 is the second session of web, "Tidy the style sheets 2". Focus is given with the Tab
    // reason, as if reached from the keyboard, and Space then goes to the focused row without any
    // pointer involved.
    visibleItem(QStringLiteral("project.session"), 1)->forceActiveFocus(Qt::TabFocusReason);
    ui().keyClick(Qt::Key_Space);
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("projects.conversation")); }));
    EXPECT_FALSE(shown(QStringLiteral("projects.directory")));
    EXPECT_TRUE(shown(QStringLiteral("sessionDetail")));
    // Waited for separately, because the view can be visible a moment before the focus has moved
    // into it.
    EXPECT_TRUE(ui().waitFor([&] { return focusIn("projects.conversation"); })) << "the focus is in the conversation";
    ui().grab(QStringLiteral("projects-conversation"));

    ui().item(QStringLiteral("projects.session.back"))->forceActiveFocus(Qt::TabFocusReason);
    ui().keyClick(Qt::Key_Space);
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("projects.directory")); }));
    EXPECT_TRUE(ui().waitFor([&] { return focusIn("projects.directory"); })) << "the focus is in the folders";
    // Going back keeps the chosen folder, and the model no longer holds a conversation path; a
    // leftover path would mean the view had changed while the state behind it had not.
    EXPECT_EQ(texts(QStringLiteral("project.name")), QStringList{"web"});
    EXPECT_FALSE(model.projectConversationPath());
}

// "View Codex" and "View Claude Code" work on Return as on Space and a click.
TEST_F(ProjectsViews, TheAssistantButtonsAnswerReturn)
{
    busyDay();
    ASSERT_TRUE(loadPage());
    ui().settle();
    int viewed = 0;
    for (const char *provider : {"claude", "codex"}) {
        SCOPED_TRACE(provider);
        QQuickItem *button = ui().item(QStringLiteral("project.assistant.") + QString::fromLatin1(provider));
        ASSERT_NE(button, nullptr);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(iface, nullptr);
        // The accessible name tells what the button would do now. A button that offers something
        // other than viewing would not open a conversation, so it is passed over instead of being
        // waited on.
        if (!iface->text(QAccessible::Name).startsWith(QLatin1String("View ")))
            continue;
        ++viewed;
        button->forceActiveFocus(Qt::TabFocusReason);
        ui().keyClick(Qt::Key_Return);
        ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("projects.conversation")); }));
        // Return is used for the way back too, which leaves the folders shown again before the
        // next provider's turn.
        ui().item(QStringLiteral("projects.session.back"))->forceActiveFocus(Qt::TabFocusReason);
        ui().keyClick(Qt::Key_Return);
        ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("projects.directory")); }));
    }
    // Without this count the test would pass with nothing checked if both buttons were passed over
    // above.
    EXPECT_GE(viewed, 1) << "a folder with live sessions offers to view them";
}

TEST_F(ProjectsViews, ImportedHistoryAndItsReader)
{
    busyDay();
    ASSERT_TRUE(loadPage());
    ui().settle();
    EXPECT_EQ(texts(QStringLiteral("projectHistory.count")), QStringList{"2"});
    EXPECT_EQ(texts(QStringLiteral("projectHistory.title")).size(), 2);
    ui().grab(QStringLiteral("projects-detail-history"));

    auto &connector = model.fakeConnector;
    // A held read stays unanswered until release is called, which gives the test time to look at
    // the loading state. Without the hold the reply could arrive before the sheet is inspected.
    connector.read.hold = true;
    connector.read.value = HistoryPreview{
        {{QStringLiteral("user"), QStringLiteral("Draft release notes from the merged pull requests since 2.3.")},
         {QStringLiteral("assistant"), QStringLiteral("# 2.4\n\n1. Faster sign-in\n2. A new billing page\n\n```sh\ngit log v2.3..HEAD --merges\n```")},
         {QStringLiteral("tool"), QStringLiteral("git log v2.3..HEAD --merges\n  <b>not markup</b>")}},
        true};
    ASSERT_TRUE(ui().click(visibleItem(QStringLiteral("projectHistory.row"), 0)));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("historyReader")); }));
    EXPECT_TRUE(shown(QStringLiteral("historyReader.loading")));
    EXPECT_EQ(texts(QStringLiteral("historyReader.provider")), QStringList{"Claude Code"});
    EXPECT_EQ(texts(QStringLiteral("historyReader.primary")), QStringList{"Resume session"});
    ui().grab(QStringLiteral("history-reader-loading"));

    connector.read.release();
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("historyReader.excerpt")); }));
    // Three messages give three speakers: the user becomes "You", and both the assistant and the
    // tool are shown under the provider's name.
    EXPECT_EQ(texts(QStringLiteral("historyReader.speaker")), (QStringList{"You", "Claude Code", "Claude Code"}));
    // The tool's output is the last message. Its line break, indent and angle brackets must come
    // through as they are, since it is program output and not formatted text.
    EXPECT_EQ(texts(QStringLiteral("historyReader.plain")).last(), "git log v2.3..HEAD --merges\n  <b>not markup</b>");
    EXPECT_FALSE(shown(QStringLiteral("historyReader.loading")));
    ui().grab(QStringLiteral("history-reader-excerpt"));

    // Resuming: the note and the progress; Close gives the resume up and closes the sheet.
    model.holdResume = true;
    ASSERT_TRUE(ui().click(QStringLiteral("historyReader.primary")));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("historyReader.resuming")); }));
    EXPECT_FALSE(ui().item(QStringLiteral("historyReader.primary"))->isEnabled());
    ui().grab(QStringLiteral("history-reader-resuming"));
    ASSERT_TRUE(ui().click(QStringLiteral("historyReader.close")));
    ASSERT_TRUE(ui().waitFor([&] { return !shown(QStringLiteral("historyReader")); }));
    // Gives pending events a chance to run first. A resume that was not truly given up could
    // otherwise set its ID or raise a notice just after the checks had passed.
    ui().settle();
    EXPECT_FALSE(model.historyResumeID());
    EXPECT_FALSE(model.hasNotice());

    // A read that fails: the sentence and "Try again".
    connector.read.hold = false;
    connector.read.value = failUser(QStringLiteral("Reading session history took too long. Try again with fewer projects."));
    ASSERT_TRUE(ui().click(visibleItem(QStringLiteral("projectHistory.row"), 1)));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("historyReader.retry")); }));
    EXPECT_EQ(texts(QStringLiteral("historyReader.issue")),
              QStringList{"Reading session history took too long. Try again with fewer projects."});
    EXPECT_EQ(texts(QStringLiteral("historyReader.provider")), QStringList{"Codex"});
    ui().grab(QStringLiteral("history-reader-failed"));
    ui().keyClick(Qt::Key_Escape);
    ASSERT_TRUE(ui().waitFor([&] { return !shown(QStringLiteral("historyReader")); }));
}

// A screen reader hears the sheet by its title, each folder with its count, and a failure as an alert.
TEST_F(ProjectsViews, TheImportSheetIsReadWithItsCountsAndItsAlert)
{
    busyDay();
    ASSERT_TRUE(loadPage());
    ui().settle();
    auto &connector = model.fakeConnector;
    // Opening the sheet starts a scan by itself, so the failure must be set before the click.
    connector.scan.value = failUser(QStringLiteral("Marl could not read the local session history. Check access to the files and try again."));
    ASSERT_TRUE(ui().click(QStringLiteral("projects.importHistory")));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("historyImport.retry")); }));
    auto *sheet = ui().object(QStringLiteral("historyImportSheet"));
    ASSERT_NE(sheet, nullptr);
    // The sheet is a popup, not an item, so it is asked for its content item; that item's parent
    // is the popup's own visual item, which carries the dialog role and name.
    QAccessibleInterface *dialog =
        QAccessible::queryAccessibleInterface(sheet->property("contentItem").value<QQuickItem *>()->parentItem());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Import session history"));
    QAccessibleInterface *issue = QAccessible::queryAccessibleInterface(ui().item(QStringLiteral("historyImport.issue")));
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->role(), QAccessible::AlertMessage);
    EXPECT_EQ(issue->text(QAccessible::Name),
              QStringLiteral("Marl could not read the local session history. Check access to the files and try again."));

    // The braces hold the folders with their conversation counts, then the number of session files
    // that could not be read. Counts of 3 and 1 cover both the plural and the singular wording.
    connector.scan.value = HistoryScan{{{web, 3}, {api, 1}}, 0};
    ASSERT_TRUE(ui().click(QStringLiteral("historyImport.retry")));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("historyImport.folders")); }));
    QStringList heard;
    for (const QString &path : {web, api}) {
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(itemWith(QStringLiteral("historyImport.folder"), "path", path));
        ASSERT_NE(row, nullptr);
        heard.append(row->text(QAccessible::Description));
    }
    EXPECT_EQ(heard, (QStringList{QStringLiteral("3 conversations"), QStringLiteral("1 conversation")}));
    // The sentence under the title is read too, and each row's box stands clear of its texts.
    EXPECT_NE(marl::test::findAccessible(ui().window(), QAccessible::StaticText,
                                         QStringLiteral("Choose projects with Claude or Codex conversations from the past 30 days. "
                                                        "Imported messages stay on this computer.")),
              nullptr);
    for (QObject *object : ui().objects(QStringLiteral("historyImport.folder"))) {
        auto *box = qobject_cast<QQuickItem *>(object);
        auto *indicator = box->property("indicator").value<QQuickItem *>();
        ASSERT_NE(indicator, nullptr);
        // Both rectangles are mapped to the scene because the indicator and the text may have
        // different parents, and positions local to each could not be compared. Rectangles that
        // merely touch do not intersect, so a path starting exactly where the box ends still
        // passes.
        const QRectF mark = indicator->mapRectToScene(QRectF(0, 0, indicator->width(), indicator->height()));
        for (QQuickItem *text : box->findChildren<QQuickItem *>()) {
            if (text->objectName() != QLatin1String("historyImport.folderPath"))
                continue;
            const QRectF path = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
            EXPECT_FALSE(mark.intersects(path)) << "the box ends at x " << mark.right() << ", the path starts at x " << path.left();
        }
    }
    ui().grab(QStringLiteral("projects-import-sheet-rows"));
}

TEST_F(ProjectsViews, TheImportSheetThroughItsStates)
{
    busyDay();
    ASSERT_TRUE(loadPage());
    ui().settle();
    auto &connector = model.fakeConnector;
    // The hold stays on through the retry below, so both scans wait for their own release and the
    // scanning state can be seen each time.
    connector.scan.hold = true;
    connector.scan.value = failUser(QStringLiteral("Marl could not read the local session history. Check access to the files and try again."));
    ASSERT_TRUE(ui().click(QStringLiteral("projects.importHistory")));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("historyImport.scanning")); }));
    EXPECT_FALSE(ui().item(QStringLiteral("historyImport.import"))->isEnabled());
    ui().grab(QStringLiteral("history-import-scanning"));

    connector.scan.release();
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("historyImport.retry")); }));
    EXPECT_FALSE(shown(QStringLiteral("historyImport.scanning")));
    EXPECT_TRUE(shown(QStringLiteral("historyImport.issue")));
    ui().grab(QStringLiteral("history-import-failed"));

    // No folders but 3 unreadable files: the sheet must say that there is nothing to import and
    // still mention the files. The old error has to go as soon as the retry starts, not when its
    // answer arrives.
    connector.scan.value = HistoryScan{{}, 3};
    ASSERT_TRUE(ui().click(QStringLiteral("historyImport.retry")));
    EXPECT_TRUE(shown(QStringLiteral("historyImport.scanning")));
    EXPECT_FALSE(shown(QStringLiteral("historyImport.issue")));
    connector.scan.release();
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("historyImport.nothing")); }));
    EXPECT_EQ(texts(QStringLiteral("historyImport.note")), QStringList{"3 session files could not be read."});
    ui().grab(QStringLiteral("history-import-empty"));
    ui().keyClick(Qt::Key_Escape);
    ASSERT_TRUE(ui().waitFor([&] { return !shown(QStringLiteral("historyImportSheet")); }));

    // Opened again: a fresh scan, folders to tick, nothing ticked.
    connector.scan.hold = false;
    // Two folders end in "web" on purpose. They can only be told apart by their full path, which
    // is why the row is looked up by path and the request is checked for it later. One unreadable
    // file gives the singular note.
    connector.scan.value = HistoryScan{{{web, 3}, {api, 1}, {QStringLiteral("/srv/ci/web"), 2}}, 1};
    ASSERT_TRUE(ui().click(QStringLiteral("projects.importHistory")));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("historyImport.folders")); }));
    EXPECT_EQ(texts(QStringLiteral("historyImport.folderCount")), (QStringList{"3", "1", "2"}));
    EXPECT_EQ(texts(QStringLiteral("historyImport.note")), QStringList{"1 session file could not be read."});
    // Told as it shows: an alert.
    QAccessibleInterface *note = QAccessible::queryAccessibleInterface(ui().item(QStringLiteral("historyImport.note")));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->role(), QAccessible::AlertMessage);
    ui().keyClick(Qt::Key_Return); // nothing ticked: nothing starts
    // The scans have left requests of their own, so the check is that the latest one is not an
    // import. The empty case comes first because last() must not be called on an empty list.
    EXPECT_TRUE(connector.requests.isEmpty() || connector.requests.last().action != HistoryRequest::Action::import);
    // The sheet may still be moving into place: click the row once it stands still.
    QQuickItem *webRow = itemWith(QStringLiteral("historyImport.folder"), "path", web);
    ASSERT_TRUE(webRow);
    // A position the row is not expected to have, so the first pass should not match. The wait
    // ends once two passes in a row agree: for y values of 40, 12 and 12 it ends at the third.
    QPointF last(-1, -1);
    ASSERT_TRUE(ui().waitFor([&] {
        ui().settle();
        const QPointF now = webRow->mapToScene(QPointF(0, 0));
        const bool still = now == last;
        last = now;
        return still;
    }));
    // Ticked as a click does (checked, then toggled), so no other row can take the press under load.
    ASSERT_TRUE(QMetaObject::invokeMethod(webRow, "toggle"));
    ASSERT_TRUE(QMetaObject::invokeMethod(webRow, "toggled"));
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("historyImport.import"))->isEnabled(); }));
    // The enabled button shows that the choice was taken in; this shows that the row still
    // displays it afterwards.
    ASSERT_TRUE(webRow->property("checked").toBool());
    ui().grab(QStringLiteral("history-import-choosing"));

    // Return imports; while it runs the sheet stays, whatever Escape says.
    connector.catalog.hold = true;
    // The 3 is the number that the closing notice reports as available.
    connector.catalog.value = HistoryCatalog{{}, 3, std::nullopt};
    ui().keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui().waitFor([&] { return texts(QStringLiteral("historyImport.import")) == QStringList{QString::fromUtf8("Importing\u2026")}; }));
    // Just the ticked path is sent, not the other folder of the same name.
    EXPECT_EQ(connector.requests.last().projects, QStringList{web});
    EXPECT_FALSE(ui().item(QStringLiteral("historyImport.cancel"))->isEnabled());
    ui().grab(QStringLiteral("history-import-importing"));
    ui().keyClick(Qt::Key_Escape);
    // A check that nothing closed needs time for a close to happen, so the events are run first.
    ui().settle();
    EXPECT_TRUE(shown(QStringLiteral("historyImportSheet")));

    connector.catalog.release();
    ASSERT_TRUE(ui().waitFor([&] { return !shown(QStringLiteral("historyImportSheet")); }));
    // An assertion rather than an expectation, because the next line dereferences the notice.
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text, "3 conversations available in Projects.");
}

TEST_F(ProjectsViews, TheActionsMenuAndTheIsolatedMenu)
{
    busyDay();
    ASSERT_TRUE(loadPage());
    ui().settle();
    // A saved folder: "Show in Files" and "Remove from Marl".
    ASSERT_TRUE(ui().click(visibleItem(QStringLiteral("projects.row"), 2)));
    ASSERT_TRUE(ui().waitFor([&] { return texts(QStringLiteral("project.name")) == QStringList{"notes"}; }));
    ASSERT_TRUE(ui().click(QStringLiteral("project.actions")));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("project.actionsMenu")); }));
    EXPECT_TRUE(shown(QStringLiteral("project.reveal")));
    EXPECT_TRUE(shown(QStringLiteral("project.remove")));
    ui().grab(QStringLiteral("project-actions-menu"));
    ASSERT_TRUE(ui().click(QStringLiteral("project.remove")));
    ASSERT_TRUE(ui().waitFor([&] { return !texts(QStringLiteral("projects.row.name")).contains("notes"); }));
    EXPECT_TRUE(model.savedFolders().isEmpty());

    // A folder of sessions on a Git project: the isolated-session menu starts one.
    ASSERT_TRUE(ui().click(visibleItem(QStringLiteral("projects.row"), 1)));
    ASSERT_TRUE(ui().waitFor([&] { return texts(QStringLiteral("project.name")) == QStringList{"api"}; }));
    EXPECT_FALSE(shown(QStringLiteral("project.remove")));
    ASSERT_TRUE(ui().click(QStringLiteral("project.isolated")));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("project.isolatedMenu")); }));
    ui().grab(QStringLiteral("project-isolated-menu"));
    ASSERT_TRUE(ui().click(QStringLiteral("project.isolated.claude")));
    // Waiting for exactly one start body makes the index 0 below valid, and also shows that one
    // click sent one request.
    ASSERT_TRUE(ui().waitFor([&] { return model.fakeBackend.startBodies.size() == 1; }));
    EXPECT_EQ(model.fakeBackend.startBodies[0].value("isolated"), QJsonValue(true));
    // The provider comes from the menu entry, not from the folder: the session already running in
    // api is a Codex one.
    EXPECT_EQ(model.fakeBackend.startBodies[0].value("provider"), "claude");
    // The button is disabled after the start has been sent, so a second click cannot start another
    // session.
    EXPECT_FALSE(ui().item(QStringLiteral("project.isolated"))->isEnabled());
}

TEST_F(ProjectsViews, NoFileManagerNoShowInFiles)
{
    // Set before the page loads, so the page is built without a file manager. The menu itself must
    // still open; only the entry that needs one is left out.
    revealer.isAvailable = false;
    busyDay();
    ASSERT_TRUE(loadPage());
    ui().settle();
    ASSERT_TRUE(ui().click(QStringLiteral("project.actions")));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("project.actionsMenu")); }));
    EXPECT_FALSE(shown(QStringLiteral("project.reveal")));
}

// With a screen reader running, every Tab stop of the page is named; the list's own stop, where
// the arrows move the selection, is read as the list of folders.
TEST_F(ProjectsViews, EveryTabStopIsNamed)
{
    busyDay();
    ASSERT_TRUE(loadPage());
    ui().settle();
    // Switches accessibility on as a running screen reader would, then lets the page react, since
    // the Tab stops may differ while one is active.
    QAccessible::setActive(true);
    ui().settle();
    const marl::test::TabWalk walk = marl::test::walkTabStops(ui());
    ASSERT_FALSE(walk.stops.isEmpty());
    bool list = false;
    // The list is one stop: its rows are reached with the arrows.
    QQuickItem *folders = ui().item(QStringLiteral("projects.list"));
    ASSERT_NE(folders, nullptr);
    // The list itself is compared separately because an item is not its own ancestor. A count of 1
    // means that Tab passes the folders in one step, however many there are.
    EXPECT_EQ(std::ranges::count_if(walk.stops, [&](QQuickItem *stop) { return stop == folders || folders->isAncestorOf(stop); }), 1);
    for (QQuickItem *stop : walk.stops) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(stop);
        ASSERT_NE(iface, nullptr);
        EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << "an unnamed " << marl::test::roleName(iface->role()).toStdString();
        if (stop->objectName() == QLatin1String("projects.list")) {
            list = true;
            EXPECT_EQ(iface->role(), QAccessible::List);
            EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Folders"));
        }
        if (stop->objectName() == QLatin1String("projects.row")) {
            EXPECT_EQ(iface->role(), QAccessible::ListItem);
        }
    }
    // The role and name checks above run only if the walk meets the list, so its presence among
    // the stops is required here.
    EXPECT_TRUE(list);
    // The setting belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    QAccessible::setActive(false);
}
