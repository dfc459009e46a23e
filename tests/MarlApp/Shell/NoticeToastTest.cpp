/*
 * Checks how long a notice stays and what ends it: its six seconds, the close button or a key on
 * that button. A test puts a notice in the model, settles the UI, and moves time on with
 * advance(), in milliseconds. Whether the notice is over is read from the model's hasNotice(), and
 * the toast's items are used for its text, size, opacity and focus. The later tests cover keyboard
 * users, for whom the countdown must leave time to reach the button.
 */
#include "AccessibleTree.h"
#include "ShellFixture.h"

#include <QQuickItem>
#include <QQuickWindow>

class NoticeToastTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        model.signInReady();
        ASSERT_TRUE(loadRoot());
    }
    bool toastShown() { return ui().property(QStringLiteral("noticeToast"), "shown").toBool(); }
};

TEST_F(NoticeToastTest, DismissesItselfAfterSixSeconds)
{
    model.showNotice(QStringLiteral("success"), QStringLiteral("Saved."));
    ui().settle();
    EXPECT_TRUE(toastShown());
    EXPECT_EQ(ui().property(QStringLiteral("noticeToast.text"), "text").toString(), QStringLiteral("Saved."));
    EXPECT_EQ(ui().property(QStringLiteral("noticeToast.symbol"), "symbol").toString(), QStringLiteral("checkmark.circle.fill"));
    // The two steps stand on either side of the limit: 5990 ms is just before six seconds, and 20
    // ms more makes 6010.
    advance(5990);
    EXPECT_TRUE(model.hasNotice());
    advance(20);
    EXPECT_FALSE(model.hasNotice());
}

TEST_F(NoticeToastTest, ANewNoticeGetsItsOwnSixSeconds)
{
    model.showNotice(QStringLiteral("info"), QStringLiteral("First."));
    ui().settle();
    advance(2000);
    model.showNotice(QStringLiteral("warning"), QStringLiteral("Second."));
    ui().settle();
    // The second notice is only 5 s old here. If it had kept the first one's countdown it would be
    // gone by now. The next 1010 ms bring it to 6010 ms of its own.
    advance(5000); // 7 s after the first
    EXPECT_EQ(model.noticeText(), QStringLiteral("Second."));
    advance(1010);
    EXPECT_FALSE(model.hasNotice());
}

TEST_F(NoticeToastTest, TheCloseButtonDismissesAtOnce)
{
    model.showNotice(QStringLiteral("warning"), QStringLiteral("Marl could not finish restoring this computer. Try quitting again."));
    ui().settle();
    // Waits for the fade-in to finish, so the picture shows the toast at full opacity and the
    // click meets a settled button.
    ASSERT_TRUE(ui().waitFor([&] { return ui().property(QStringLiteral("noticeToast"), "opacity").toDouble() == 1.0; }));
    ui().grab(QStringLiteral("toast-warning"));
    ASSERT_TRUE(ui().click(QStringLiteral("noticeToast.dismiss")));
    EXPECT_FALSE(model.hasNotice());
}

TEST_F(NoticeToastTest, LongTextStopsAtThreeLinesWithinTheWidthLimit)
{
    model.showNotice(QStringLiteral("info"), QStringLiteral("one\ntwo\nthree\nfour\nfive"));
    ui().settle();
    QQuickItem *toast = ui().item(QStringLiteral("noticeToast"));
    QQuickItem *text = ui().item(QStringLiteral("noticeToast.text"));
    ASSERT_TRUE(toast && text);
    EXPECT_EQ(text->property("lineCount").toInt(), 3);
    EXPECT_TRUE(text->property("truncated").toBool());
    // Turns 400 letters into 100 groups of three letters and a space. The text then has places to
    // wrap, and the toast is held to its width by wrapping and not by one unbreakable word.
    model.showNotice(QStringLiteral("info"), QString(400, QLatin1Char('x')).replace(QStringLiteral("xxxx"), QStringLiteral("xxx ")));
    ui().settle();
    EXPECT_LE(toast->width(), 560);
}

// A keyboard walk from the rail, at the pace of a screen reader user who listens at each stop,
// reaches the close button before the notice goes, and Return or Space on it closes the notice.
TEST_F(NoticeToastTest, AKeyboardWalkReachesDismissAndItsKeysClose)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Space");
        QQuickItem *first = ui().item(QStringLiteral("navigation.home"));
        ASSERT_NE(first, nullptr);
        // Each round starts from the rail again, because the round before ended on the close
        // button.
        first->forceActiveFocus(Qt::TabFocusReason);
        ui().settle();
        model.showNotice(QStringLiteral("success"), QStringLiteral("Saved."));
        ui().settle();
        ASSERT_TRUE(ui().waitFor([&] { return ui().property(QStringLiteral("noticeToast"), "opacity").toDouble() == 1.0; }));
        QQuickItem *dismiss = ui().item(QStringLiteral("noticeToast.dismiss"));
        ASSERT_NE(dismiss, nullptr);
        QStringList walked;
        bool reached = false;
        // Every stop costs 2.5 s, so a plain six-second countdown would run out during the third.
        // The loop also ends when the notice goes, and the bound of 60 keeps a focus cycle that
        // misses the button from running forever. The names gathered on the way go into the
        // failure message.
        for (int i = 0; i < 60 && !reached && model.hasNotice(); ++i) {
            ui().keyClick(Qt::Key_Tab);
            advance(2500);
            QQuickItem *focus = ui().window()->activeFocusItem();
            walked.append(focus ? focus->objectName() : QStringLiteral("(none)"));
            reached = dismiss->hasActiveFocus();
        }
        ASSERT_TRUE(reached) << "Tab never reached Dismiss: " << walked.join(QStringLiteral(", ")).toStdString();
        ui().grab(QStringLiteral("toast-dismiss-focused"));
        EXPECT_NE(marl::test::findAccessible(ui().window(), QAccessible::StaticText, QStringLiteral("Saved.")), nullptr);
        EXPECT_NE(marl::test::findAccessible(ui().window(), QAccessible::Button, QStringLiteral("Dismiss")), nullptr);
        ui().keyClick(key);
        ui().settle();
        EXPECT_FALSE(model.hasNotice());
    }
}

// A keyboard user who reached the close button is not raced by the six seconds, and closing the
// notice leaves the focus on a control of the page, not on the button that went.
TEST_F(NoticeToastTest, TheNoticeWaitsWhileItsCloseButtonHasTheFocus)
{
    model.showNotice(QStringLiteral("warning"), QStringLiteral("Marl could not finish restoring this computer. Try quitting again."));
    ui().settle();
    QQuickItem *dismiss = ui().item(QStringLiteral("noticeToast.dismiss"));
    ASSERT_NE(dismiss, nullptr);
    dismiss->forceActiveFocus(Qt::TabFocusReason);
    // Well past the six seconds, so the notice can still be here only because the focused button
    // holds it.
    advance(10000);
    EXPECT_TRUE(model.hasNotice());
    ui().keyClick(Qt::Key_Space);
    ui().settle();
    EXPECT_FALSE(model.hasNotice());
    QQuickItem *focus = ui().window()->activeFocusItem();
    QQuickItem *page = ui().item(QStringLiteral("mainShell.page"));
    ASSERT_TRUE(focus && page);
    // isAncestorOf() is false for the page itself, so the focus has to be on something inside it,
    // and that must be a tab stop.
    EXPECT_TRUE(page->isAncestorOf(focus) && focus->activeFocusOnTab()) << focus->metaObject()->className();

    // Once the focus has moved on, the next notice goes by itself again.
    model.showNotice(QStringLiteral("info"), QStringLiteral("Saved."));
    ui().settle();
    advance(6010);
    EXPECT_FALSE(model.hasNotice());
}
