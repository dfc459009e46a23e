// A multi-line text field hands the keyboard on: Tab and Shift+Tab reach the controls beside it
// and type nothing, and Ctrl+Tab types a tab only where the field wants one.
#include "FakeAppModel.h"
#include "QmlHarness.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

using marl::test::QmlHarness;

namespace {

// A field between two buttons, in a scroll view as the follow-up field is; `%1` sets the
// attached behaviour.
QByteArray page(const QString &behaviour, const QString &text = QStringLiteral("ab"))
{
    return QStringLiteral(R"(
import QtQuick
import QtQuick.Controls.Basic
import Marl
Column {
    width: 300; height: 240
    Button { objectName: "before"; text: "Before" }
    ScrollView {
        width: 300; height: 80
        TextArea { objectName: "field"; text: "%2"; %1 }
    }
    Button { objectName: "after"; text: "After" }
}
)").arg(behaviour, text).toUtf8();
}

struct Case {
    const char *name;
    const char *behaviour;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // The control with the focus after the key, and the field's text.
    const char *focus;
    const char *text;
};

const Case cases[] = {
    {"Tab", "TabMovesOn.enabled: true", Qt::Key_Tab, Qt::NoModifier, "after", "ab"},
    {"Shift+Tab", "TabMovesOn.enabled: true", Qt::Key_Backtab, Qt::ShiftModifier, "before", "ab"},
    {"Shift+Tab sent as Tab with Shift", "TabMovesOn.enabled: true", Qt::Key_Tab, Qt::ShiftModifier, "before", "ab"},
    {"Ctrl+Tab types a tab", "TabMovesOn.enabled: true", Qt::Key_Tab, Qt::ControlModifier, "field", "a\tb"},
    {"Ctrl+Tab moves on in a field without tabs", "TabMovesOn.enabled: true; TabMovesOn.controlTypesTab: false", Qt::Key_Tab,
     Qt::ControlModifier, "after", "ab"},
    {"Ctrl+Shift+Tab moves back", "TabMovesOn.enabled: true", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "before", "ab"},
    // Without it the field keeps the keyboard, as Qt's does: what the behaviour mends.
    {"a plain field types the tab", "TabMovesOn.enabled: false", Qt::Key_Tab, Qt::NoModifier, "field", "a\tb"},
};

} // namespace

TEST(TabMovesOn, TabAndShiftTabLeaveTheFieldAndTypeNothing)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        marl::test::FakeAppModel model;
        QmlHarness ui;
        ASSERT_TRUE(ui.loadData(page(QString::fromLatin1(c.behaviour))));
        QQuickItem *field = ui.item(QStringLiteral("field"));
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus(Qt::TabFocusReason);
        field->setProperty("cursorPosition", 1);
        ui.keyClick(c.key, c.modifiers);
        ui.settle();
        QQuickItem *focus = ui.window()->activeFocusItem();
        EXPECT_EQ(focus ? focus->objectName() : QString(), QString::fromLatin1(c.focus));
        EXPECT_EQ(field->property("text").toString(), QString::fromLatin1(c.text));
    }
}

// A tab typed with Ctrl+Tab takes the selection's place, as a typed character does.
TEST(TabMovesOn, ControlTabReplacesTheSelection)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(page(QStringLiteral("TabMovesOn.enabled: true"), QStringLiteral("one two"))));
    QQuickItem *field = ui.item(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus(Qt::TabFocusReason);
    QMetaObject::invokeMethod(field, "select", Q_ARG(int, 3), Q_ARG(int, 4));
    ui.keyClick(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("one\ttwo"));
    EXPECT_EQ(field->property("cursorPosition").toInt(), 4);
    EXPECT_TRUE(field->hasActiveFocus());
}
