// Views as a screen reader gets them over the accessibility bus: a combo box with its label and its
// current choice, and, open, a named list whose highlighted option has the focus; a heading that
// takes the focus on a view's arrival, and Tab from it typed on the X server's keyboard.
#include "Adapters/Linux/AtspiRoles.h"
#include "BusReader.h"
#include "Components/WindowFocus.h"
#include "QmlHarness.h"
#include "TestDesktop.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>

namespace marl {
namespace {

// Another client on the display typing through XTest, as a person's keyboard reaches the window
// that holds the X input focus.
struct XKeyboard {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    ~XKeyboard() { xcb_disconnect(c); }
    xcb_window_t focus()
    {
        auto *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t window = reply ? reply->focus : xcb_window_t(XCB_NONE);
        std::free(reply);
        return window;
    }
    void tap(xcb_keycode_t code)
    {
        for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)})
            xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_keycode_t keycodeOf(xcb_keysym_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto *map = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
        xcb_keycode_t found = 0;
        if (map) {
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i)
                if (syms[i] == keysym)
                    found = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
            std::free(map);
        }
        return found;
    }
};

// A view on a private desktop, and a reader of it over that desktop's accessibility bus.
class ViewsOverBus : public ::testing::Test {
protected:
    ::testing::AssertionResult load(const QByteArray &qml, QSize size)
    {
        if (!desktop.ready())
            return ::testing::AssertionFailure() << desktop.problem().toStdString();
        if (!ui.loadData(qml, {}, size))
            return ::testing::AssertionFailure() << "the view does not load";
        ui.settle();
        if (!reader.ready())
            return ::testing::AssertionFailure() << reader.problem().toStdString();
        return ::testing::AssertionSuccess();
    }

    testing::TestDesktop desktop;
    test::QmlHarness ui;
    test::BusReader reader;
};

TEST_F(ViewsOverBus, AReaderHearsTheChoiceAndFollowsTheOpenList)
{
    ASSERT_TRUE(load(QByteArrayLiteral(R"(
import QtQuick
import Marl
Rectangle {
    width: 520
    height: 360
    color: Theme.panel
    DictationMenu {
        x: 20; y: 20; width: 480
        label: "Key"
        menuObjectName: "menu"
        currentIndex: 1
        entries: [{ title: "Right Super", value: 0 }, { title: "Right Alt", value: 1 }, { title: "Right Ctrl", value: 2 }]
    }
}
)"),
                     QSize(520, 360)));

    const auto combo = reader.find(QStringLiteral("Key"), AtspiRole::comboBox);
    ASSERT_TRUE(combo) << "the menu is a combo box named by its label";
    EXPECT_EQ(combo->text.value_or(QStringLiteral("<no text>")), QStringLiteral("Right Alt")) << "its text is the current choice";

    QQuickItem *menu = ui.item(QStringLiteral("menu"));
    ASSERT_NE(menu, nullptr);
    menu->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::BusReader::spinUntil([&] {
        const auto focus = reader.focused();
        return focus && focus->name == u"Key";
    })) << "the closed combo box has the focus";

    ui.keyClick(Qt::Key_Space);
    auto *popup = menu->property("popup").value<QObject *>();
    ASSERT_TRUE(ui.waitFor([&] { return popup->property("opened").toBool(); }));
    const auto list = reader.find(QStringLiteral("Key"), AtspiRole::list);
    ASSERT_TRUE(list) << "the open list is a list named as the combo box";
    QStringList options;
    for (const test::BusReader::Node &option : reader.children(list->ref))
        if (option.role == AtspiRole::listItem)
            options.append(option.name);
    EXPECT_EQ(options, (QStringList{QStringLiteral("Right Super"), QStringLiteral("Right Alt"), QStringLiteral("Right Ctrl")}));
    EXPECT_FALSE(reader.find(QString(), AtspiRole::dialog)) << "no unnamed dialog around the list";

    // The reader follows the arrows through the list: the option they reach has the focus, and
    // the focus event says so.
    EXPECT_TRUE(test::BusReader::spinUntil([&] {
        const auto focus = reader.focused();
        return focus && focus->name == u"Right Alt" && focus->role == AtspiRole::listItem;
    })) << "on opening, the current choice has the focus";
    reader.clearEvents();
    ui.keyClick(Qt::Key_Down);
    EXPECT_TRUE(test::BusReader::spinUntil([&] {
        const auto focus = reader.focused();
        return focus && focus->name == u"Right Ctrl" && focus->has(AtspiState::selected);
    })) << "the highlighted option has the focus";
    EXPECT_TRUE(test::BusReader::spinUntil([&] {
        const std::vector<QString> heard = reader.focusEvents();
        return std::ranges::find(heard, QStringLiteral("Right Ctrl")) != heard.end();
    })) << "the move is announced as a focus change";

    // Chosen, the list closes and the combo box has the focus again, read with its new choice.
    ui.keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return !popup->property("visible").toBool(); }));
    EXPECT_TRUE(test::BusReader::spinUntil([&] {
        const auto focus = reader.focused();
        return focus && focus->name == u"Key" && focus->text == u"Right Ctrl";
    })) << "the combo box is focused and reads its new choice";
}

// A view that names a heading as where the focus lands: the reader hears the heading focused.
TEST_F(ViewsOverBus, AHeadingThatTakesTheFocusOnArrivalIsHeardFocused)
{
    ASSERT_TRUE(load(QByteArrayLiteral(R"(
import QtQuick
import Marl
Rectangle {
    width: 420
    height: 240
    color: Theme.panel
    Column {
        objectName: "view"
        x: 20; y: 20
        spacing: 12
        readonly property Item arrivalFocus: heading
        SecondaryButton { text: "Back" }
        FocusHeading { id: heading; objectName: "heading"; text: "Settings"; color: Theme.ink }
        SecondaryButton { objectName: "stop"; text: "Stop" }
    }
}
)"),
                     QSize(420, 240)));
    QQuickItem *view = ui.item(QStringLiteral("view"));
    QQuickItem *heading = ui.item(QStringLiteral("heading"));
    ASSERT_TRUE(view && heading);
    ASSERT_TRUE(WindowFocus().focusArrival(view));
    EXPECT_TRUE(test::BusReader::spinUntil([&] {
        const auto focus = reader.focused();
        return focus && focus->name == u"Settings" && focus->role == AtspiRole::heading;
    })) << "the heading is focused";
    EXPECT_TRUE(test::BusReader::spinUntil([&] {
        const std::vector<QString> heard = reader.focusEvents();
        return std::ranges::find(heard, QStringLiteral("Settings")) != heard.end();
    })) << "its taking the focus is announced";

    // Tab typed on the display's keyboard, with the view's window holding the X input focus as
    // the window a person works in does, goes on from the heading to the control after it, not
    // from the top of the window.
    XKeyboard keyboard;
    ASSERT_FALSE(xcb_connection_has_error(keyboard.c));
    const xcb_keycode_t tab = keyboard.keycodeOf(0xff09); // Tab
    ASSERT_NE(tab, 0);
    const auto window = xcb_window_t(ui.window()->winId());
    ui.window()->requestActivate();
    ASSERT_TRUE(test::BusReader::spinUntil([&] { return keyboard.focus() == window && ui.window()->isActive(); }))
        << "the view's window holds the keyboard";
    ASSERT_TRUE(heading->hasActiveFocus());
    keyboard.tap(tab);
    EXPECT_TRUE(test::BusReader::spinUntil([&] {
        const auto focus = reader.focused();
        return focus && focus->name == u"Stop" && focus->role == AtspiRole::pushButton;
    })) << "Tab goes on to the button after the heading";
}

// A menu's drawn check marks and its submenu as the bridge passes them on: check boxes checked or
// not, and the submenu's item collapsed and described as a submenu.
TEST_F(ViewsOverBus, MenuChecksAndSubmenusReachTheReader)
{
    ASSERT_TRUE(load(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls.Basic
import Marl
Rectangle {
    width: 420
    height: 300
    color: Theme.panel
    Menu {
        objectName: "menu"
        delegate: ShellMenuItem { }
        Menu {
            title: "Call reminders"
            ShellMenuItem { text: "Off" }
        }
        ShellMenuItem { text: "Keep audio"; readonly property bool accessibleChecked: true; readonly property int accessibleRole: Accessible.CheckBox }
        ShellMenuItem { text: "Sync meetings"; readonly property bool accessibleChecked: false; readonly property int accessibleRole: Accessible.CheckBox }
    }
}
)"),
                     QSize(420, 300)));
    QMetaObject::invokeMethod(ui.object(QStringLiteral("menu")), "open");
    ASSERT_TRUE(ui.waitFor([&] { return ui.object(QStringLiteral("menu"))->property("opened").toBool(); }));
    struct Case {
        const char *name;
        quint32 role;
        quint32 state;
        bool has;
    };
    for (const Case &c : {Case{"Keep audio", AtspiRole::checkBox, AtspiState::checked, true},
                          Case{"Sync meetings", AtspiRole::checkBox, AtspiState::checked, false},
                          Case{"Call reminders", AtspiRole::menuItem, AtspiState::collapsed, true}}) {
        SCOPED_TRACE(c.name);
        std::optional<test::BusReader::Node> node;
        ASSERT_TRUE(test::BusReader::spinUntil([&] { return (node = reader.find(QString::fromLatin1(c.name))).has_value(); }));
        EXPECT_EQ(node->role, c.role);
        EXPECT_EQ(node->has(c.state), c.has);
    }
    const auto reminders = reader.find(QStringLiteral("Call reminders"));
    ASSERT_TRUE(reminders);
    EXPECT_EQ(reader.description(reminders->ref), QStringLiteral("Submenu"));
}

} // namespace
} // namespace marl
