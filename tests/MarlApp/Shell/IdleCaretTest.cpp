// A focused text field redraws its window for its blinking caret while the user works, and
// draws nothing once they have been idle for the timeout; the next key starts the blink again.
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Shell/IdleCaret.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QByteArray fields = R"(
import QtQuick
import QtQuick.Controls
Column {
    width: 320
    height: 160
    TextField { objectName: "field"; width: 300; text: "a line" }
    TextEdit { objectName: "edit"; width: 300; height: 60; text: "a message being written" }
}
)";

// Frames the window draws in `span` of real time (the caret's own timer is real).
int framesDuring(QQuickWindow *window, std::chrono::milliseconds span)
{
    int frames = 0;
    const auto counting = QObject::connect(window, &QQuickWindow::afterRendering, window, [&] { ++frames; }, Qt::DirectConnection);
    QTest::qWait(int(span.count()));
    QObject::disconnect(counting);
    return frames;
}

} // namespace

TEST(IdleCaret, AnIdleWindowWithAFocusedFieldDrawsNoFrame)
{
    QGuiApplication::styleHints()->setCursorFlashTime(1000);
    marl::VirtualClock clock;
    marl::test::QmlHarness ui;
    ASSERT_TRUE(ui.loadData(fields));
    marl::IdleCaret caret(clock, 10s);

    for (const char *name : {"field", "edit"}) {
        SCOPED_TRACE(name);
        QQuickItem *item = ui.item(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr);
        item->forceActiveFocus();
        ASSERT_TRUE(item->hasActiveFocus());
        ui.keyClick(Qt::Key_End);
        EXPECT_TRUE(caret.blinking());
        EXPECT_GT(framesDuring(ui.window(), 1200ms), 0) << "the caret blinks while the user works";

        clock.advance(9s);
        EXPECT_TRUE(caret.blinking());
        clock.advance(1s);
        EXPECT_FALSE(caret.blinking());
        QTest::qWait(100);
        EXPECT_EQ(framesDuring(ui.window(), 1200ms), 0) << "a frame while nothing changes";
        EXPECT_TRUE(item->property("cursorVisible").toBool()) << "the caret stays shown";

        ui.keyClick(Qt::Key_Home);
        EXPECT_TRUE(caret.blinking());
        EXPECT_GT(framesDuring(ui.window(), 1200ms), 0) << "a key starts the blink again";
    }
}

// The timeout counts from the last input, not from the start.
TEST(IdleCaret, InputPutsTheStopOff)
{
    QGuiApplication::styleHints()->setCursorFlashTime(1000);
    marl::VirtualClock clock;
    marl::test::QmlHarness ui;
    ASSERT_TRUE(ui.loadData(fields));
    {
        marl::IdleCaret caret(clock, 10s);
        clock.advance(6s);
        ui.keyClick(Qt::Key_End);
        clock.advance(6s);
        EXPECT_TRUE(caret.blinking());
        clock.advance(4s);
        EXPECT_FALSE(caret.blinking());
        EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    }
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 1000) << "the desktop's flash time is put back";
}

// Held while a reply streams, the caret draws no frame whatever the keys; let go, it blinks
// again, and stops once the user has been idle for the timeout.
TEST(IdleCaret, AHeldCaretStaysStill)
{
    QGuiApplication::styleHints()->setCursorFlashTime(1000);
    marl::VirtualClock clock;
    marl::test::QmlHarness ui;
    ASSERT_TRUE(ui.loadData(fields));
    marl::IdleCaret caret(clock, 10s);
    QQuickItem *field = ui.item(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    ui.keyClick(Qt::Key_End);
    ASSERT_TRUE(caret.blinking());

    caret.holdStill(true);
    ui.keyClick(Qt::Key_Home);
    EXPECT_FALSE(caret.blinking()) << "a key does not start the blink while held";
    QTest::qWait(100);
    EXPECT_EQ(framesDuring(ui.window(), 1200ms), 0);
    EXPECT_TRUE(field->property("cursorVisible").toBool());

    caret.holdStill(false);
    EXPECT_TRUE(caret.blinking());
    clock.advance(10s);
    EXPECT_FALSE(caret.blinking());
}
