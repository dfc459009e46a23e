// A scrolling view follows the keyboard: the control Tab reaches is brought into view, and the keys
// its controls leave unused scroll the view.
#include "FakeAppModel.h"
#include "QmlHarness.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

using marl::test::QmlHarness;

namespace {

// Ten buttons of 60 px in a view 200 px high, in each kind of scrolling view the pages use.
const char *const views[] = {
    R"(Flickable {
        objectName: "view"
        KeyboardScroll.enabled: true
        anchors.fill: parent
        contentHeight: column.height
        Column { id: column; width: parent.width; spacing: 10; Repeater { model: 10; delegate: row } }
    })",
    R"(ScrollView {
        id: scroller
        KeyboardScroll.enabled: true
        anchors.fill: parent
        contentWidth: availableWidth
        Component.onCompleted: contentItem.objectName = "view"
        Column { width: scroller.availableWidth; spacing: 10; Repeater { model: 10; delegate: row } }
    })",
    R"(ListView {
        objectName: "view"
        KeyboardScroll.enabled: true
        anchors.fill: parent
        spacing: 10
        cacheBuffer: 400
        model: 10
        delegate: row
    })",
};

QByteArray page(const char *view)
{
    return QStringLiteral(R"(
import QtQuick
import QtQuick.Controls.Basic
import Marl
Item {
    width: 300; height: 200
    Component {
        id: row
        Button { required property int index; objectName: "button" + index; text: "Button " + index
                 width: 280; height: 60 }
    }
    %1
}
)").arg(QString::fromLatin1(view)).toUtf8();
}

bool inView(QmlHarness &ui, QQuickItem *item)
{
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return box.top() >= 0 && box.bottom() <= ui.window()->height();
}

} // namespace

TEST(KeyboardScroll, TabKeepsTheFocusedControlInView)
{
    for (const char *view : views) {
        SCOPED_TRACE(view);
        marl::test::FakeAppModel model;
        QmlHarness ui;
        ASSERT_TRUE(ui.loadData(page(view)));
        // Forward to the last and back to the first.
        for (int i = 0; i < 10; ++i) {
            ui.keyClick(Qt::Key_Tab);
            ui.settle();
            QQuickItem *button = ui.item(QStringLiteral("button%1").arg(i));
            ASSERT_NE(button, nullptr) << i;
            ASSERT_TRUE(button->hasActiveFocus()) << i;
            EXPECT_TRUE(inView(ui, button)) << i;
        }
        EXPECT_GT(ui.property(QStringLiteral("view"), "contentY").toDouble(), 400);
        for (int i = 8; i >= 0; --i) {
            ui.keyClick(Qt::Key_Backtab, Qt::ShiftModifier);
            ui.settle();
            QQuickItem *button = ui.item(QStringLiteral("button%1").arg(i));
            ASSERT_TRUE(button->hasActiveFocus()) << i;
            EXPECT_TRUE(inView(ui, button)) << i;
        }
    }
}

TEST(KeyboardScroll, PageKeysAndArrowsScrollFromAFocusedControl)
{
    for (const char *view : views) {
        SCOPED_TRACE(view);
        marl::test::FakeAppModel model;
        QmlHarness ui;
        ASSERT_TRUE(ui.loadData(page(view)));
        ui.keyClick(Qt::Key_Tab);
        ASSERT_TRUE(ui.item(QStringLiteral("button0"))->hasActiveFocus());
        const auto y = [&] { return ui.property(QStringLiteral("view"), "contentY").toDouble(); };
        const double top = y();
        const struct {
            Qt::Key key;
            double moved; // from where the view was; NaN for an end
        } steps[] = {
            {Qt::Key_PageDown, 160}, {Qt::Key_Down, 40}, {Qt::Key_Up, -40}, {Qt::Key_PageUp, -160},
            {Qt::Key_Up, 0}, // already at the top
        };
        for (const auto &step : steps) {
            SCOPED_TRACE(step.key);
            const double before = y();
            ui.keyClick(step.key);
            EXPECT_DOUBLE_EQ(y() - before, step.moved);
        }
        ui.keyClick(Qt::Key_End);
        EXPECT_DOUBLE_EQ(y(), top + 10 * 60 + 9 * 10 - 200);
        ui.keyClick(Qt::Key_Home);
        EXPECT_DOUBLE_EQ(y(), top);
        // The focus stays where it was, and a key the control uses is still its own.
        EXPECT_TRUE(ui.item(QStringLiteral("button0"))->hasActiveFocus());
    }
}

// A held page key in a long list: once the frame that shows a jump is drawn, the next page in the
// direction of travel is made, so the next key makes no row in its own turn; any other move gives
// the list its own margins back.
TEST(KeyboardScroll, APageKeyFindsTheRowsItLandsOnMadeAhead)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(R"(
import QtQuick
import Marl
Item {
    id: root
    objectName: "root"
    width: 300; height: 200
    property int made: 0
    ListView {
        objectName: "view"
        KeyboardScroll.enabled: true
        anchors.fill: parent
        focus: true
        spacing: 10
        cacheBuffer: 0
        model: 60
        delegate: Rectangle {
            required property int index
            width: 280; height: 60
            Component.onCompleted: ++root.made
        }
    }
}
)"));
    auto *view = ui.item(QStringLiteral("view"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->hasActiveFocus());
    const auto made = [&] { return ui.property(QStringLiteral("root"), "made").toInt(); };
    const auto y = [&] { return view->property("contentY").toDouble(); };
    // Every row the page after this one shows (a page is the height less a line: 160 px).
    const auto nextPageMade = [&](bool down) {
        const double from = down ? y() + 200 : y() - 160;
        const double to = down ? y() + 360 : y();
        for (int row = 0; row < 60; ++row) {
            const double top = row * 70.0;
            if (top + 60 <= from || top >= to)
                continue;
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
            if (!item)
                return false;
        }
        return true;
    };
    ui.keyClick(Qt::Key_PageDown);
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(ui.waitFor([&] { return nextPageMade(true); }));
        const int before = made();
        const double at = y();
        ui.keyClick(Qt::Key_PageDown);
        EXPECT_DOUBLE_EQ(y() - at, 160);
        EXPECT_EQ(made(), before) << "rows made in the key's own turn";
    }
    // Going back up, ahead is above.
    ui.keyClick(Qt::Key_PageUp);
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(ui.waitFor([&] { return nextPageMade(false); }));
        const int before = made();
        ui.keyClick(Qt::Key_PageUp);
        EXPECT_EQ(made(), before) << "rows made in the key's own turn";
    }
    ASSERT_TRUE(ui.waitFor([&] { return nextPageMade(false); }));
    EXPECT_GT(view->property("displayMarginBeginning").toDouble(), 0);
    view->setProperty("contentY", y() + 35);
    EXPECT_DOUBLE_EQ(view->property("displayMarginBeginning").toDouble(), 0);
    EXPECT_DOUBLE_EQ(view->property("displayMarginEnd").toDouble(), 0);
}
