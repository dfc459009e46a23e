// What a keyboard and screen-reader user meets on the shell's pages: every page is built whole,
// the focus lands on a control after a page change, Return works the rail, and the menus are read
// by their names with their states. Qt's controls rewrite parts of their accessible properties when
// a reader starts, so the cases that read states start accessibility first, as a reader would.
#include "AccessibleTree.h"
#include "AppModel/SetupProgress.h"
#include "ShellFixture.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

class ScreenReaderTest : public ShellFixture
{
protected:
    ~ScreenReaderTest() override { QAccessible::setActive(false); }

    bool loadMain()
    {
        model.signInReady();
        return ui().load(QStringLiteral("Shell/Main.qml"));
    }
    void startReader()
    {
        QAccessible::setActive(true);
        ui().settle();
    }
    QQuickItem *focusItem() const { return harness->window()->activeFocusItem(); }
    QString focusName() const
    {
        QQuickItem *item = focusItem();
        QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    QAccessibleInterface *accessible(const QString &name)
    {
        QObject *object = ui().object(name);
        return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    }
    // The focus is on a control of the shown page that a key can work.
    ::testing::AssertionResult focusOnPage()
    {
        QQuickItem *page = ui().item(QStringLiteral("mainShell.page"));
        QQuickItem *focus = focusItem();
        if (!page || !focus)
            return ::testing::AssertionFailure() << "no focus";
        if (!page->isAncestorOf(focus))
            return ::testing::AssertionFailure() << "the focus is outside the page, on " << focus->metaObject()->className()
                                                 << " \"" << focusName().toStdString() << "\"";
        if (!focus->isVisible() || !(focus->activeFocusOnTab() || focus->property("holdsFocus").toBool()))
            return ::testing::AssertionFailure() << "the focus is on no control and no heading that holds it";
        return ::testing::AssertionSuccess();
    }
};

} // namespace

// Each page of the shell is made without a QML warning (a part of a page that fails to build
// prints one and is missing), the profile page with its set-up checklist among them.
TEST_F(ScreenReaderTest, EveryPageIsBuiltWithoutAWarning)
{
    marl::SetupProgress setup;
    setup.running = true;
    model.setSetup(setup);
    ASSERT_TRUE(loadMain());
    for (const char *page : {"home", "timeline", "meetings", "sessions", "projects", "awake", "profile"}) {
        SCOPED_TRACE(page);
        model.setPageName(QString::fromLatin1(page));
        ui().settle();
        ui().settle();
        EXPECT_EQ(ui().warnings(), QStringList());
        ui().clearWarnings();
    }
    QQuickItem *checklist = ui().item(QStringLiteral("settings.checklist"));
    ASSERT_NE(checklist, nullptr);
    EXPECT_TRUE(checklist->isVisible());
    EXPECT_NE(ui().item(QStringLiteral("setupChecklist")), nullptr);
    ui().grab(QStringLiteral("profile-with-checklist"));
}

// A page shortcut used from a control of the page it leaves gives the new page's first control
// the focus: keys go on from there, not from the window's root.
TEST_F(ScreenReaderTest, APageShortcutHandsTheFocusToTheNewPage)
{
    ASSERT_TRUE(loadMain());
    QQuickItem *rail = ui().item(QStringLiteral("navigation.profile"));
    ASSERT_NE(rail, nullptr);
    rail->forceActiveFocus(Qt::TabFocusReason);
    for (int i = 0; i < 20 && !focusOnPage(); ++i)
        ui().keyClick(Qt::Key_Tab);
    ASSERT_TRUE(focusOnPage());

    const std::pair<const char *, const char *> shortcuts[] = {
        {"Ctrl+2", "timeline"}, {"Ctrl+4", "projects"}, {"Ctrl+5", "awake"}, {"Ctrl+6", "meetings"},
        {"Ctrl+,", "profile"},  {"Ctrl+3", "sessions"}, {"Ctrl+1", "home"},
    };
    for (const auto &[keys, page] : shortcuts) {
        SCOPED_TRACE(keys);
        ui().keySequence(QKeySequence(QString::fromLatin1(keys)));
        ui().settle();
        ui().settle();
        ASSERT_EQ(model.pageName(), QString::fromLatin1(page));
        EXPECT_TRUE(focusOnPage());
        EXPECT_FALSE(focusName().isEmpty());
    }
}

// After a click on the rail the focus is on the rail; a page shortcut from there still hands it to
// the new page's first control, while the clicked page keeps it on its button.
TEST_F(ScreenReaderTest, APageShortcutAfterARailClickHandsTheFocusToTheNewPage)
{
    ASSERT_TRUE(loadMain());
    ASSERT_TRUE(ui().click(QStringLiteral("navigation.timeline")));
    ui().settle();
    ui().settle();
    ASSERT_EQ(model.pageName(), QStringLiteral("timeline"));
    ASSERT_EQ(focusItem(), ui().item(QStringLiteral("navigation.timeline"))) << "a click keeps the focus on the rail";

    const std::pair<const char *, const char *> shortcuts[] = {{"Ctrl+4", "projects"}, {"Ctrl+1", "home"}, {"Ctrl+2", "timeline"}};
    for (const auto &[keys, page] : shortcuts) {
        SCOPED_TRACE(keys);
        ui().keySequence(QKeySequence(QString::fromLatin1(keys)));
        ui().settle();
        ui().settle();
        ASSERT_EQ(model.pageName(), QString::fromLatin1(page));
        EXPECT_TRUE(focusOnPage());
    }
    // Back on the rail by a click on the page shown: the next shortcut is not the rail's choice.
    ASSERT_TRUE(ui().click(QStringLiteral("navigation.timeline")));
    ui().settle();
    ui().keySequence(QKeySequence(QStringLiteral("Ctrl+3")));
    ui().settle();
    ui().settle();
    ASSERT_EQ(model.pageName(), QStringLiteral("sessions"));
    EXPECT_TRUE(focusOnPage());
}

// The settings open with the focus on their heading, not on their first control, which stops this
// computer's connection: a Return pressed on arrival does nothing, and Tab goes on to the controls.
TEST_F(ScreenReaderTest, TheSettingsOpenOnTheirHeading)
{
    ASSERT_TRUE(loadMain());
    startReader();
    // From a control of the page shown before, which goes with it.
    ui().item(QStringLiteral("navigation.home"))->forceActiveFocus(Qt::TabFocusReason);
    for (int i = 0; i < 20 && !focusOnPage(); ++i)
        ui().keyClick(Qt::Key_Tab);
    ASSERT_TRUE(focusOnPage());
    ui().keySequence(QKeySequence(QStringLiteral("Ctrl+,")));
    ui().settle();
    ui().settle();
    ASSERT_EQ(model.pageName(), QStringLiteral("profile"));
    QQuickItem *heading = ui().item(QStringLiteral("settings.heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(focusItem(), heading);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(heading);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Heading);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Settings"));
    EXPECT_TRUE(iface->state().focused);
    ui().grab(QStringLiteral("settings-heading-focus"));
    ui().keyClick(Qt::Key_Return);
    ui().settle();
    EXPECT_EQ(focusItem(), heading) << "Return on the heading works nothing";
    ui().keyClick(Qt::Key_Tab);
    ui().settle();
    QQuickItem *section = ui().item(QStringLiteral("settings.thisMac"));
    ASSERT_TRUE(focusItem() && section);
    EXPECT_TRUE(section->isAncestorOf(focusItem())) << "Tab goes on to the first control after the heading";
}

// Space on the lid-closed pill of the chat header opens the lid-closed page with the focus on it.
TEST_F(ScreenReaderTest, ThePillThatOpensLidClosedModeHandsOnTheFocus)
{
    ASSERT_TRUE(loadMain());
    QQuickItem *pill = ui().item(QStringLiteral("chat.awakeIndicator"));
    ASSERT_NE(pill, nullptr);
    pill->forceActiveFocus(Qt::TabFocusReason);
    ui().keyClick(Qt::Key_Space);
    ui().settle();
    ui().settle();
    ASSERT_EQ(model.pageName(), QStringLiteral("awake"));
    EXPECT_TRUE(focusOnPage());
}

// Return and Enter work a rail button as Space does.
TEST_F(ScreenReaderTest, ReturnWorksTheRailButtons)
{
    ASSERT_TRUE(loadMain());
    const std::pair<Qt::Key, const char *> presses[] = {
        {Qt::Key_Return, "timeline"}, {Qt::Key_Enter, "projects"}, {Qt::Key_Return, "awake"}, {Qt::Key_Return, "home"},
    };
    for (const auto &[key, page] : presses) {
        SCOPED_TRACE(page);
        QQuickItem *button = ui().item(QStringLiteral("navigation.") + QString::fromLatin1(page));
        ASSERT_NE(button, nullptr);
        button->forceActiveFocus(Qt::TabFocusReason);
        ui().keyClick(key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(model.pageName(), QString::fromLatin1(page));
        EXPECT_TRUE(button->hasActiveFocus());
    }
}

// With a reader running, the menu titles stay menu items, each menu is a popup menu named by its
// title, and a dimmed item is read as dimmed.
TEST_F(ScreenReaderTest, MenusAreReadByTheirNames)
{
    model.setSignedOut();
    ASSERT_TRUE(ui().load(QStringLiteral("Shell/Main.qml")));
    startReader();
    for (QObject *title : ui().objects(QStringLiteral("menuTitle"))) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(title);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::MenuItem) << iface->text(QAccessible::Name).toStdString();
    }
    for (const auto &[menu, name] : {std::pair{"menu.marl", "Marl"}, std::pair{"menu.go", "Go"}}) {
        SCOPED_TRACE(menu);
        QObject *object = ui().object(QString::fromLatin1(menu));
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(QMetaObject::invokeMethod(object, "open"));
        ASSERT_TRUE(ui().waitFor([&] { return object->property("opened").toBool(); }));
        auto *popup = object->property("contentItem").value<QQuickItem *>()->parentItem();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(popup);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::PopupMenu);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromLatin1(name));
        QMetaObject::invokeMethod(object, "close");
        ui().settle();
    }
    // Signed out: searching the chats cannot work.
    QAccessibleInterface *search = accessible(QStringLiteral("go.searchChats"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->state().disabled);
    EXPECT_FALSE(accessible(QStringLiteral("go.refresh"))->state().disabled);
}

// With a reader running, the settings' values are read beside their labels and the page's titles
// are headings.
TEST_F(ScreenReaderTest, TheProfileReadsItsValuesAndHeadings)
{
    ASSERT_TRUE(loadMain());
    model.setPageName(QStringLiteral("profile"));
    ui().settle();
    startReader();
    for (const char *row : {"settings.status", "settings.signedInAs", "settings.service"}) {
        SCOPED_TRACE(row);
        const QString value = ui().property(QString::fromLatin1(row), "value").toString();
        ASSERT_FALSE(value.isEmpty());
        EXPECT_NE(marl::test::findAccessible(ui().window(), QAccessible::StaticText, value), nullptr)
            << marl::test::dumpAccessibleTree(ui().window()).toStdString();
    }
    const QString version = ui().property(QStringLiteral("settings.version"), "text").toString();
    ASSERT_FALSE(version.isEmpty());
    EXPECT_NE(marl::test::findAccessible(ui().window(), QAccessible::StaticText, version), nullptr);
    for (const char *title : {"Settings", "This computer", "Account"})
        EXPECT_NE(marl::test::findAccessible(ui().window(), QAccessible::Heading, QString::fromLatin1(title)), nullptr) << title;
}
