/*
 * Loads the main window with an account signed in and checks the Go menu: which items are enabled,
 * what the recording item says and what the shortcuts do. For the items, the tests change the
 * model, settle so that the bindings catch up, and read the items by object name. Shortcuts run
 * the other way: keys go to the window and the effect is read from the model. While an update is
 * offered the page items keep working and the rest are switched off.
 */
#include "ShellFixture.h"

#include <QAccessible>
#include <QQuickWindow>

class GoMenuTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        model.signInReady();
        ASSERT_TRUE(ui().load(QStringLiteral("Shell/Main.qml")));
    }
    bool enabled(const char *item) { return ui().property(QString::fromLatin1(item), "enabled").toBool(); }
    // The item's text as read (the drawn text marks its access key).
    QString text(const char *item)
    {
        // An object without an accessible interface gives an empty string, so the comparison fails
        // instead of dereferencing null.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(ui().object(QString::fromLatin1(item)));
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    // Returns names in the order of this list, and the tests compare whole lists. A new menu item
    // has to be added here and at the same place in the expected lists.
    QStringList enabledItems()
    {
        QStringList on;
        for (const char *item : {"menu.settings", "go.searchChats", "go.home", "go.timeline", "go.sessions", "go.projects",
                                 "go.awake", "go.meetings", "go.recordMeeting", "go.refresh"})
            if (enabled(item))
                on << QString::fromLatin1(item);
        return on;
    }
};

TEST_F(GoMenuTest, EnablingFollowsTheAccountAndTheUpdateBlock)
{
    const QStringList pages{QStringLiteral("go.home"), QStringLiteral("go.timeline"), QStringLiteral("go.sessions"),
                            QStringLiteral("go.projects"), QStringLiteral("go.awake"), QStringLiteral("go.meetings")};
    const QStringList all = QStringList{QStringLiteral("menu.settings"), QStringLiteral("go.searchChats")} + pages
        + QStringList{QStringLiteral("go.recordMeeting"), QStringLiteral("go.refresh")};
    EXPECT_EQ(enabledItems(), all);

    // Onboarding takes away chat search and recording only; being signed out gives the same set.
    model.setNeedsOnboarding(true);
    ui().settle();
    EXPECT_EQ(enabledItems(), QStringList{QStringLiteral("menu.settings")} + pages + QStringList{QStringLiteral("go.refresh")});

    model.setSignedOut();
    ui().settle();
    EXPECT_EQ(enabledItems(), QStringList{QStringLiteral("menu.settings")} + pages + QStringList{QStringLiteral("go.refresh")});

    // Signs in again first, so that the update offer alone accounts for what is disabled next.
    // Even the settings item goes then.
    model.signInReady();
    model.updatesOffer();
    ui().settle();
    EXPECT_EQ(enabledItems(), pages);
    model.updatesCurrent();
    ui().settle();
    EXPECT_EQ(enabledItems(), all);
}

TEST_F(GoMenuTest, TheRecordingItemFollowsTheRecorder)
{
    EXPECT_EQ(text("go.recordMeeting"), QStringLiteral("Record Meeting"));
    // "starting" already counts as recording, so a meeting can be stopped before the recorder is
    // fully running.
    for (const char *phase : {"starting", "recording"}) {
        model.setMeetingsPhase(QString::fromLatin1(phase));
        ui().settle();
        EXPECT_EQ(text("go.recordMeeting"), QStringLiteral("Stop Meeting Recording")) << phase;
        EXPECT_TRUE(enabled("go.recordMeeting"));
    }
    model.setMeetingsPhase(QStringLiteral("stopping"));
    ui().settle();
    EXPECT_EQ(text("go.recordMeeting"), QStringLiteral("Record Meeting"));
    // While the recorder stops, the text is already back to "Record Meeting", but the item stays
    // disabled until that phase ends.
    EXPECT_FALSE(enabled("go.recordMeeting"));
}

TEST_F(GoMenuTest, ShortcutsSelectPagesAndOnlyMeetingsRaisesTheWindow)
{
    // Home comes last so that its shortcut has another page to leave; pressed first, it could pass
    // without doing anything.
    const std::pair<const char *, const char *> keys[] = {
        {"Ctrl+2", "timeline"}, {"Ctrl+3", "sessions"}, {"Ctrl+4", "projects"}, {"Ctrl+5", "awake"}, {"Ctrl+1", "home"},
    };
    for (const auto &[key, page] : keys) {
        ui().keySequence(QKeySequence(QString::fromLatin1(key)));
        EXPECT_EQ(model.pageName(), QString::fromLatin1(page)) << key;
    }
    EXPECT_EQ(model.showMainWindowCalls, 0);
    // The counter was still 0 after five page shortcuts, so the one call comes from this key.
    ui().keySequence(QKeySequence(QStringLiteral("Ctrl+6")));
    EXPECT_EQ(model.pageName(), QStringLiteral("meetings"));
    EXPECT_EQ(model.showMainWindowCalls, 1);

    ui().keySequence(QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_TRUE(model.showingChatSearch());
    ui().keySequence(QKeySequence(QStringLiteral("Ctrl+Shift+R")));
    EXPECT_EQ(model.recordToggles, 1);
    ui().keySequence(QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_EQ(model.menuRefreshes, 1);

    // Blocked by a required update: the page shortcuts still work, the others do nothing.
    model.setShowingChatSearch(false);
    model.updatesOffer();
    ui().settle();
    // Search has been closed and the refresh count stands at 1, so a key that got through would
    // show as an open search or a count of 2.
    ui().keySequence(QKeySequence(QStringLiteral("Ctrl+K")));
    ui().keySequence(QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_FALSE(model.showingChatSearch());
    EXPECT_EQ(model.menuRefreshes, 1);
    // The page is still "meetings" from Ctrl+6, so reaching "timeline" proves that this shortcut
    // works during the block.
    ui().keySequence(QKeySequence(QStringLiteral("Ctrl+2")));
    EXPECT_EQ(model.pageName(), QStringLiteral("timeline"));
}

TEST_F(GoMenuTest, TheMainWindowKeepsTheDesignedSizeAndReportsItsVisibility)
{
    EXPECT_EQ(ui().window()->size(), QSize(1220, 800));
    EXPECT_EQ(ui().window()->minimumSize(), QSize(980, 640));
    EXPECT_TRUE(model.windowVisible());
    // Opened by calling the menu's own method, with no pointer or key involved; the wait lets its
    // transition finish before the picture is taken.
    ASSERT_TRUE(QMetaObject::invokeMethod(ui().object(QStringLiteral("menu.go")), "open"));
    ASSERT_TRUE(ui().waitFor([&] { return ui().property(QStringLiteral("menu.go"), "opened").toBool(); }));
    ui().grab(QStringLiteral("main-window-go-menu"));
    // Hiding the window itself must reach the model, which was reporting it visible until now.
    ui().window()->hide();
    ui().settle();
    EXPECT_FALSE(model.windowVisible());
}
