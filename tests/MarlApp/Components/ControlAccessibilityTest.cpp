#include "AccessibleTree.h"
#include "FakeAppModel.h"
#include "QmlHarness.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

using marl::test::QmlHarness;

namespace {

QAccessibleInterface *accessible(QmlHarness &ui, const QString &name)
{
    QQuickItem *item = ui.item(name);
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

} // namespace

// A screen reader hears a dimmed button as dimmed: every button style of the application hands its enabled
// state to accessibility, also when it changes after the button was first read.
TEST(ControlAccessibility, ButtonsReportWhetherTheyAreEnabled)
{
    const char *const styles[] = {"PrimaryButton", "SecondaryButton", "QuietButton", "DestructiveButton"};
    for (const char *style : styles) {
        SCOPED_TRACE(style);
        marl::test::FakeAppModel model;
        QmlHarness ui;
        ASSERT_TRUE(ui.loadData(QStringLiteral(R"(
import QtQuick
import Marl
Item {
    width: 300; height: 120
    property bool allowed: false
    Column {
        %1 { objectName: "off"; text: "Sign In"; enabled: parent.parent.allowed }
        %1 { objectName: "on"; text: "Continue" }
    }
}
)").arg(QString::fromLatin1(style)).toUtf8()));
        QAccessibleInterface *off = accessible(ui, QStringLiteral("off"));
        QAccessibleInterface *on = accessible(ui, QStringLiteral("on"));
        ASSERT_TRUE(off && on);
        EXPECT_EQ(off->role(), QAccessible::Button);
        EXPECT_EQ(off->text(QAccessible::Name), QStringLiteral("Sign In"));
        EXPECT_TRUE(off->state().disabled);
        EXPECT_FALSE(on->state().disabled);
        // The rest of what Qt reports stays, the press action among it.
        ASSERT_TRUE(on->actionInterface());
        EXPECT_TRUE(on->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        ui.root()->setProperty("allowed", true);
        ui.settle();
        EXPECT_FALSE(off->state().disabled);
        ui.root()->setProperty("allowed", false);
        ui.settle();
        EXPECT_TRUE(off->state().disabled);
    }
}

// Return on a focused button works that button, not the page's default action; elsewhere Return
// is the default action. A screen reader hears which button is the default.
TEST(ControlAccessibility, ReturnWorksTheFocusedButtonAndTheDefaultIsMarked)
{
    const char *const styles[] = {"PrimaryButton", "SecondaryButton", "QuietButton", "DestructiveButton"};
    for (const char *style : styles) {
        SCOPED_TRACE(style);
        marl::test::FakeAppModel model;
        QmlHarness ui;
        ASSERT_TRUE(ui.loadData(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls.Basic
import Marl
Item {
    width: 400; height: 160
    property int defaults: 0
    property int others: 0
    Column {
        TextField { objectName: "field" }
        %1 { objectName: "other"; text: "Not Now"; onClicked: others++ }
        %1 { objectName: "default"; text: "Continue"; isDefault: true; onClicked: defaults++ }
    }
    Shortcut { sequences: ["Return", "Enter"]; onActivated: defaults++ }
}
)").arg(QString::fromLatin1(style)).toUtf8()));
        const auto count = [&](const char *name) { return ui.root()->property(name).toInt(); };
        ui.item(QStringLiteral("other"))->forceActiveFocus(Qt::TabFocusReason);
        ui.keyClick(Qt::Key_Return);
        ui.keyClick(Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(count("others"), 2);
        EXPECT_EQ(count("defaults"), 0);
        ui.item(QStringLiteral("field"))->forceActiveFocus(Qt::TabFocusReason);
        ui.keyClick(Qt::Key_Return);
        EXPECT_EQ(count("defaults"), 1);
        EXPECT_EQ(count("others"), 2);
        EXPECT_TRUE(accessible(ui, QStringLiteral("default"))->state().defaultButton);
        EXPECT_FALSE(accessible(ui, QStringLiteral("other"))->state().defaultButton);
    }
}

// Text that carries meaning is in the tree with its role and its words: titles as headings, the
// rest as labels, styled text without its markup.
TEST(ControlAccessibility, TheKitsTextsAreReadWithTheirRoles)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(QByteArrayLiteral(R"(
import QtQuick
import Marl
Column {
    width: 500
    PageHeader { width: 500; title: "Projects"; subtitle: "3 folders" }
    EmptyState { width: 500; height: 160; title: "No sessions yet"; message: "Start one from your terminal." }
    AccessibleText { text: "By <b>continuing</b> you &amp; we agree." }
    AccessibleText { heading: true; text: "Your computers" }
}
)")));
    const struct {
        QAccessible::Role role;
        const char *name;
    } expected[] = {
        {QAccessible::Heading, "Projects"},
        {QAccessible::StaticText, "3 folders"},
        {QAccessible::Heading, "No sessions yet"},
        {QAccessible::StaticText, "Start one from your terminal."},
        {QAccessible::StaticText, "By continuing you & we agree."},
        {QAccessible::Heading, "Your computers"},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_NE(marl::test::findAccessible(ui.window(), e.role, QString::fromUtf8(e.name)), nullptr)
            << marl::test::dumpAccessibleTree(ui.window()).toStdString();
    }
}
