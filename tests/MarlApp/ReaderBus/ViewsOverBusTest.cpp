// Views as a screen reader gets them over the accessibility bus: a combo box with its label and its
// current choice, and, open, a named list whose highlighted option has the focus; a heading that
// takes the focus on a view's arrival.
#include "Adapters/Linux/AtspiRoles.h"
#include "BusReader.h"
#include "Components/WindowFocus.h"
#include "QmlHarness.h"
#include "TestDesktop.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QQuickItem>

#include <algorithm>

namespace marl {
namespace {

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
    height: 200
    color: Theme.panel
    Column {
        objectName: "view"
        x: 20; y: 20
        spacing: 12
        readonly property Item arrivalFocus: heading
        FocusHeading { id: heading; objectName: "heading"; text: "Settings"; color: Theme.ink }
        SecondaryButton { objectName: "stop"; text: "Stop" }
    }
}
)"),
                     QSize(420, 200)));
    QQuickItem *view = ui.item(QStringLiteral("view"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WindowFocus().focusArrival(view));
    EXPECT_TRUE(test::BusReader::spinUntil([&] {
        const auto focus = reader.focused();
        return focus && focus->name == u"Settings" && focus->role == AtspiRole::heading;
    })) << "the heading is focused";
    EXPECT_TRUE(test::BusReader::spinUntil([&] {
        const std::vector<QString> heard = reader.focusEvents();
        return std::ranges::find(heard, QStringLiteral("Settings")) != heard.end();
    })) << "its taking the focus is announced";
    // Tab going on from the heading is the shell's case (QTest's keys on this desktop do not reach a
    // focused text item).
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
