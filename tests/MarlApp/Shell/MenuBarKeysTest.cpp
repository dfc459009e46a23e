/*
 * Drives the window's menu bar by key presses and checks it from two sides: which menu is open and
 * what the model was told, and what accessibility reports for titles, items and the popup. The
 * fixture signs in and loads the whole main window before each test. Key presses go through a
 * helper that settles the UI, so the state can be read straight after a press.
 */
#include "ShellFixture.h"

#include <QAccessible>
#include <QQuickWindow>

namespace {

class MenuBarKeysTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        model.signInReady();
        ASSERT_TRUE(ui().load(QStringLiteral("Shell/Main.qml")));
    }
    // A menu that does not exist reads as closed, so a false result means something only once the
    // same name has read as open.
    bool opened(const char *name)
    {
        QObject *menu = ui().object(QString::fromLatin1(name));
        return menu && menu->property("opened").toBool();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        ui().keyClick(key, modifiers);
        ui().settle();
    }
};

// F10 opens the first menu and the arrows walk the menus; Alt and a title's access key open its menu,
// an item's access key works it.
TEST_F(MenuBarKeysTest, F10AndAccessKeysOpenTheMenus)
{
    key(Qt::Key_F10);
    EXPECT_TRUE(opened("menu.marl"));
    ui().grab(QStringLiteral("menu-bar-f10"));
    key(Qt::Key_Right);
    EXPECT_FALSE(opened("menu.marl"));
    EXPECT_TRUE(opened("menu.go"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(opened("menu.go"));

    struct Case {
        Qt::Key item;
        const char *page;
    };
    // Each turn must leave the menu closed, or the next Alt+G would not start from a closed menu.
    // Home comes last, after projects, so its check needs a real change of page.
    for (const Case &c : {Case{Qt::Key_T, "timeline"}, Case{Qt::Key_P, "projects"}, Case{Qt::Key_C, "home"}}) {
        SCOPED_TRACE(c.page);
        key(Qt::Key_G, Qt::AltModifier);
        ASSERT_TRUE(opened("menu.go"));
        key(c.item);
        EXPECT_EQ(model.pageName(), QString::fromLatin1(c.page));
        EXPECT_FALSE(opened("menu.go"));
    }
    key(Qt::Key_M, Qt::AltModifier);
    ASSERT_TRUE(opened("menu.marl"));
    key(Qt::Key_S);
    EXPECT_EQ(model.settingsCalls, 1);
}

// A screen reader hears a title as a menu item (not as a second menu bar) and every name without its
// access-key marker; the menus draw the key underlined.
TEST_F(MenuBarKeysTest, TitlesAndItemsReadWithoutTheirMarkers)
{
    QStringList titles;
    for (QObject *title : ui().objects(QStringLiteral("menuTitle"))) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(title);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::MenuItem);
        titles.append(iface->text(QAccessible::Name));
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Marl"), QStringLiteral("Go")}));

    const std::pair<const char *, const char *> items[] = {
        {"menu.settings", "Settings…"}, {"menu.quit", "Quit Marl"}, {"go.searchChats", "Search Chats…"},
        {"go.home", "Chats"}, {"go.awake", "Lid-Closed Mode"}, {"go.recordMeeting", "Record Meeting"},
    };
    key(Qt::Key_G, Qt::AltModifier);
    for (const auto &[name, heard] : items) {
        SCOPED_TRACE(name);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(ui().object(QString::fromLatin1(name)));
        ASSERT_NE(iface, nullptr);
        // Two of the names end in an ellipsis, which Latin-1 does not have, so the expected text
        // is decoded as UTF-8.
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(heard));
    }
    QObject *menu = ui().object(QStringLiteral("menu.go"));
    // The menu object is not itself a visual item. The item that carries the popup role is found
    // as the parent of its contentItem.
    auto *popup = menu->property("contentItem").value<QQuickItem *>()->parentItem();
    QAccessibleInterface *popupIface = QAccessible::queryAccessibleInterface(popup);
    ASSERT_NE(popupIface, nullptr);
    EXPECT_EQ(popupIface->role(), QAccessible::PopupMenu);
    EXPECT_EQ(ui().property(QStringLiteral("go.timeline"), "accessKey").toString(), QStringLiteral("T"));
    ui().grab(QStringLiteral("menu-go-access-keys"));
}

} // namespace
