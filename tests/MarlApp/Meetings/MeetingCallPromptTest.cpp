/*
 * Checks the small window that offers to record a detected call: its text and placement rules as
 * plain functions, then the live window, then pictures of its content in light and dark. The
 * fixture makes the prompt from a real QML engine and a virtual clock, so clicks travel through
 * the actual scene while the thirty-second limit passes without waiting. The two callbacks only
 * count, which shows that the prompt leaves closing after an answer to its caller.
 */
#include "Meetings/MeetingCallPrompt.h"

#include "Appearance/FakeAppearance.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Components/Theme.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>

namespace marl {
namespace {

using namespace std::chrono_literals;

// Without a title the call has no event at all; with an empty QString it has an event whose title
// is empty. Both must lead to the app's name in the prompt.
MeetingCall zoomCall(std::optional<QString> title = std::nullopt)
{
    const MeetingCallApp app = *MeetingCalls::app(QStringLiteral("us.zoom.xos"));
    std::optional<MeetingEvent> event;
    if (title)
        event = MeetingEvent{QStringLiteral("e"), *title, QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(), {}, {}};
    return MeetingCall{MeetingCalls::key(app, event), app, event};
}

TEST(MeetingCallPromptRules, NamesScreensAndPlacement)
{
    EXPECT_EQ(MeetingCallPrompt::callName(zoomCall()), QStringLiteral("Call in Zoom"));
    EXPECT_EQ(MeetingCallPrompt::callName(zoomCall(QString())), QStringLiteral("Call in Zoom"));
    EXPECT_EQ(MeetingCallPrompt::callName(zoomCall(QStringLiteral("Design review"))), QStringLiteral("Design review"));

    // The second display covers x from 1920 to 4479 and y from -200 to 1239, so (2500, 100) lies
    // on it. The last argument is the primary's index and counts only when the point is on no
    // display.
    const QList<QRect> displays{QRect(0, 0, 1920, 1080), QRect(1920, -200, 2560, 1440)};
    EXPECT_EQ(MeetingCallPrompt::screenFor(displays, QPoint(2500, 100), 0), 1);
    EXPECT_EQ(MeetingCallPrompt::screenFor(displays, QPoint(10, 10), 1), 0);
    EXPECT_EQ(MeetingCallPrompt::screenFor(displays, QPoint(-500, -500), 1), 1); // off every screen: the primary
    // With no displays the result is the primary index passed in, here -1.
    EXPECT_EQ(MeetingCallPrompt::screenFor({}, QPoint(), -1), -1);
    // 16 from the right edge, 12 below the top of the second display's available area.
    EXPECT_EQ(MeetingCallPrompt::placement(QRect(1920, -172, 2560, 1412), QSize(338, 140)), QPoint(1920 + 2560 - 338 - 16, -160));
}

// Theme holds a pointer to this fixture's appearance beyond any one object, so each test sets it
// before the prompt is shown and takes it back at the end.
class PromptTest : public ::testing::Test {
protected:
    PromptTest()
    {
        Theme::use(&appearance);
        engine.addImportPath(QStringLiteral("qrc:/"));
    }
    ~PromptTest() override
    {
        // The window goes and pending events run while the theme still points at a living
        // appearance. The members are destroyed only after this body, so the pointer is cleared in
        // time.
        prompt.hide();
        QCoreApplication::processEvents();
        Theme::use(nullptr);
    }
    // Null when there is no window or no item with that object name.
    QQuickItem *item(const char *name) const
    {
        return prompt.window() ? prompt.window()->rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name))
                               : nullptr;
    }
    void click(const char *name)
    {
        QQuickItem *button = item(name);
        // A failed ASSERT leaves only this helper; the test that called click() carries on.
        ASSERT_TRUE(button);
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        test::mouseClick(prompt.window(), centre.toPoint());
    }

    FakeAppearance appearance;
    QQmlEngine engine;
    VirtualClock clock;
    // Declared after the engine and the clock it is given, so it is destroyed before them.
    MeetingCallPrompt prompt{engine, &clock};
    int records = 0;
    int dismissals = 0;
};

TEST_F(PromptTest, FloatsWithoutFocusInTheTopRightCornerAndAnswersTheFirstClick)
{
    prompt.show(zoomCall(), [this] { ++records; }, [this] { ++dismissals; });
    ASSERT_TRUE(prompt.isShown());
    QQuickView *view = prompt.window();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
    EXPECT_EQ(view->title(), QStringLiteral("Marl meeting reminder"));
    const Qt::WindowFlags flags = view->flags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(view->width(), 338);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(view->position(), MeetingCallPrompt::placement(available, view->size()));
    EXPECT_EQ(item("meetings.prompt.name")->property("text").toString(), QStringLiteral("Call in Zoom"));
    // Event titles come from outside the app. As plain text, a title with markup in it appears as
    // typed.
    EXPECT_EQ(item("meetings.prompt.name")->property("textFormat").toInt(), int(Qt::PlainText));

    click("meetings.prompt.record");
    EXPECT_EQ(records, 1);
    EXPECT_TRUE(prompt.isShown()); // the callback decides
    click("meetings.prompt.dismiss");
    EXPECT_EQ(dismissals, 1);
}

TEST_F(PromptTest, ClosesAfterThirtySecondsWithoutAnswerAndASecondShowRestartsTheTime)
{
    prompt.show(zoomCall(), [this] { ++records; }, [this] { ++dismissals; });
    clock.advance(29s);
    EXPECT_TRUE(prompt.isShown());
    prompt.show(zoomCall(QStringLiteral("Design review")), [this] { ++records; }, [this] { ++dismissals; });
    // The second show() replaces the running timer instead of adding one. Otherwise the first
    // would close the prompt 1 s later, at 30 s, although the new call has been up for only that
    // second.
    EXPECT_EQ(clock.pendingTimers(), 1);
    EXPECT_EQ(item("meetings.prompt.name")->property("text").toString(), QStringLiteral("Design review"));
    clock.advance(29s);
    EXPECT_TRUE(prompt.isShown());
    clock.advance(1s);
    EXPECT_FALSE(prompt.isShown());
    // Running out of time is not an answer, so neither callback is called.
    EXPECT_EQ(records, 0);
    EXPECT_EQ(dismissals, 0);

    prompt.show(zoomCall(), [] {}, [] {});
    prompt.hide();
    prompt.hide();
    EXPECT_EQ(clock.pendingTimers(), 0); // the time-out never fires after hide
}

// The inner block destroys the QML scene before the theme lets go of the appearance. The dark
// picture comes from the same scene, so it also shows that a live view follows a change of
// appearance.
TEST(CallPromptContent, Screenshots)
{
    FakeAppearance appearance;
    Theme::use(&appearance);
    {
        test::QmlHarness ui;
        ASSERT_TRUE(ui.load(QStringLiteral("Meetings/CallPromptContent.qml"),
                            {{QStringLiteral("callName"), QStringLiteral("Quarterly planning with the design and research teams")}},
                            QSize(370, 170)));
        EXPECT_FALSE(ui.grab(QStringLiteral("call-prompt")).isEmpty());
        appearance.set(Appearance::dark);
        ui.settle();
        EXPECT_FALSE(ui.grab(QStringLiteral("call-prompt-dark")).isEmpty());
    }
    Theme::use(nullptr);
}

} // namespace
} // namespace marl
