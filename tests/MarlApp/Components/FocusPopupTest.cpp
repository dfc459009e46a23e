// A sheet that works from the keyboard: the first control takes the focus when it opens, a
// confirmation opened from inside it keeps the focus it took, and each gives the focus back.
#include "FakeAppModel.h"
#include "QmlHarness.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

using marl::test::QmlHarness;

namespace {

const QByteArray kPage = R"(
import QtQuick
import QtQuick.Controls.Basic
import Marl
Item {
    width: 500; height: 400
    Button { objectName: "opener"; text: "Open"; onClicked: sheet.open() }
    FocusPopup {
        id: sheet
        objectName: "sheet"
        title: "Sheet"
        width: 400; height: 300
        Column {
            Button { objectName: "sheetFirst"; text: "Done" }
            Button { objectName: "ask"; text: "Ask"; onClicked: confirm.open() }
        }
        FocusPopup {
            id: confirm
            objectName: "confirm"
            title: "Sure?"
            width: 200; height: 100
            Row {
                Button { objectName: "cancel"; text: "Cancel" }
                Button { objectName: "action"; text: "Do it" }
            }
        }
    }
}
)";

QString focusName(QmlHarness &ui)
{
    QQuickItem *focus = ui.window()->activeFocusItem();
    return focus ? focus->objectName() : QString();
}

} // namespace

TEST(FocusPopup, AConfirmationOpenedFromASheetKeepsTheFocusAndGivesItBack)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kPage));
    ui.item(QStringLiteral("opener"))->forceActiveFocus(Qt::TabFocusReason);
    ui.keyClick(Qt::Key_Space);
    ASSERT_TRUE(ui.waitFor([&] { return focusName(ui) == QStringLiteral("sheetFirst"); })) << focusName(ui).toStdString();
    ui.keyClick(Qt::Key_Tab);
    ASSERT_EQ(focusName(ui), QStringLiteral("ask"));
    ui.keyClick(Qt::Key_Space);
    ASSERT_TRUE(ui.waitFor([&] { return focusName(ui) == QStringLiteral("cancel"); })) << focusName(ui).toStdString();
    // The sheet under it does not take the focus back on a later turn.
    for (int i = 0; i < 4; ++i)
        ui.settle();
    EXPECT_EQ(focusName(ui), QStringLiteral("cancel"));
    ui.keyClick(Qt::Key_Tab);
    ui.settle();
    EXPECT_EQ(focusName(ui), QStringLiteral("action"));

    ui.keyClick(Qt::Key_Escape);
    EXPECT_TRUE(ui.waitFor([&] { return focusName(ui) == QStringLiteral("ask"); })) << focusName(ui).toStdString();
    ui.keyClick(Qt::Key_Escape);
    EXPECT_TRUE(ui.waitFor([&] { return focusName(ui) == QStringLiteral("opener"); })) << focusName(ui).toStdString();
}
