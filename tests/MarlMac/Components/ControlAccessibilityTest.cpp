#include "FakeAppModel.h"
#include "QmlHarness.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(MarlPlugin)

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
