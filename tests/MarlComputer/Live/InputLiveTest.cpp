// XTest input and the user-input guard against the test application.
#include "LiveFixture.h"

#include "Adapters/Linux/InputSynth.h"
#include "Adapters/Linux/UserInputGuard.h"
#include "Adapters/Linux/X11Windows.h"
#include "Windows/X11Desktop.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <thread>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

namespace {

struct Input : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
        app = std::make_unique<TestApp>(QStringList{});
        window = waitForWindow(ax, app->pid(), QStringLiteral("Marl Test Form"));
        ASSERT_TRUE(window.has_value());
        const AXTreeRead read = ax.readTree(window->handle, pid(), {});
        const AXTreeItem *button = find(read, QStringLiteral("AXButton"), QStringLiteral("Save"));
        const AXTreeItem *list = find(read, QStringLiteral("AXRow"), QStringLiteral("Item 2"));
        ASSERT_TRUE(button && list);
        save = button->info.frame->center();
        row = list->info.frame->center();
        input.focusedElement = [this](qint32 p) { return ax.focusedElement(p); };
    }
    qint32 pid() const { return qint32(app->pid()); }

    TestDesktop desktop;
    std::unique_ptr<TestApp> app;
    LiveAccessibility ax;
    std::optional<AXWindowInfo> window;
    QPointF save;
    QPointF row;
    std::chrono::milliseconds now{1000};
    std::shared_ptr<PostedInputClock> posted = std::make_shared<PostedInputClock>([this] { return now; });
    InputSynth input{posted};
};

// Another X client sending keys through XTest, as a remote-control tool would.
void otherClientPresses(const char *keysymName)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const quint8 keycode = std::string(keysymName) == "Escape" ? 9 : 36;
    xcb_test_fake_input(c, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// Moves a managed window as a program laying itself out does, through the window manager, from a
// connection of its own.
void moveWindow(quint32 window, const QPointF &to)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const quint32 values[] = {quint32(to.x()), quint32(to.y())};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

} // namespace

// A window whose X11 window is elsewhere for a moment while its accessibility frame reads as it
// was observed (a program still laying its window out) is waited for and clicked once it is back;
// one whose frame reads otherwise now is refused at once.
TEST_F(Input, AClickWaitsForAWindowStillBeingLaidOutAndRefusesOneThatChanged)
{
    const auto x11 = X11Windows::desktop();
    ASSERT_TRUE(x11);
    const auto shown = X11Windows::addressed(*x11, pid(), window->frame, window->title);
    ASSERT_TRUE(shown.has_value());
    const QPointF home = shown->frame.topLeft();
    const auto placedAt = [&] {
        const auto now = X11Windows::of(*x11, pid());
        return now.empty() ? QPointF(-1, -1) : now.front().frame.topLeft();
    };
    AXWindowInfo reading = *window;
    input.windowNow = [&reading](const AXHandle &) { return std::optional(reading); };

    // The window manager places the frame where asked: the window itself lands `offset` from there.
    const QPointF away = home + QPointF(40, 0);
    moveWindow(shown->id, away);
    ASSERT_TRUE(QTest::qWaitFor([&] { return placedAt() != home; }, 5000));
    const QPointF offset = placedAt() - away;
    app->clearLines();
    std::thread back([&] {
        std::this_thread::sleep_for(150ms);
        moveWindow(shown->id, home - offset);
    });
    const auto clicked = input.click(save, pid(), *window);
    back.join();
    ASSERT_TRUE(clicked.has_value()) << clicked.error().message.toStdString();
    EXPECT_TRUE(app->waitFor(QStringLiteral("clicked Save"), 3s).has_value()) << app->lines().join(u'|').toStdString();

    // Elsewhere again, and its reading moved too: the window changed since the look.
    moveWindow(shown->id, away);
    ASSERT_TRUE(QTest::qWaitFor([&] { return placedAt() != home; }, 5000));
    reading.frame.translate(placedAt() - home);
    app->clearLines();
    EXPECT_EQ(input.click(save, pid(), *window),
              std::unexpected(ComputerError::stale(
                  QStringLiteral("Marl could not address that exact window. No mouse event was sent. Observe again."))));
    EXPECT_FALSE(app->waitFor(QStringLiteral("clicked"), 200ms).has_value());
}

TEST_F(Input, ClickLandsOnlyWhereTheWindowIsOnTopRaisingACoveredOne)
{
    EXPECT_TRUE(input.canPost());
    ASSERT_TRUE(input.click(save, pid(), *window).has_value());
    EXPECT_TRUE(app->waitFor(QStringLiteral("clicked Save"), 3s).has_value()) << app->lines().join(u'|').toStdString();
    EXPECT_EQ(posted->lastPost(), now);

    const ComputerError stale = ComputerError::stale(
        QStringLiteral("Marl could not address that exact window. No mouse event was sent. Observe again."));
    EXPECT_EQ(input.click(window->frame.topLeft() - QPointF(1, 1), pid(), *window), std::unexpected(stale));
    EXPECT_EQ(input.click(save, 0, *window),
              std::unexpected(ComputerError::badRequest(QStringLiteral("Input needs a specific running app."))));
    AXWindowInfo moved = *window;
    moved.frame.translate(40, 0);
    EXPECT_EQ(input.click(save, pid(), moved), std::unexpected(stale)) << "a window that is not the observed one";

    // Another window over the button: the form is raised first, then clicked, as a person would.
    TestApp cover({QStringLiteral("--solid"), QStringLiteral("#00aa00"), QStringLiteral("--place"), QStringLiteral("40,40,900,800"),
                   QStringLiteral("--window-title"), QStringLiteral("Cover")});
    ASSERT_TRUE(waitForWindow(ax, cover.pid(), QStringLiteral("Cover")).has_value());
    const auto x11 = X11Windows::desktop();
    ASSERT_TRUE(x11);
    const auto coverWindow = X11Windows::of(*x11, cover.pid());
    ASSERT_FALSE(coverWindow.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return x11->clients().back() == coverWindow.front().id; }, 5000)) << "the cover is in front";
    app->clearLines();
    ASSERT_TRUE(input.click(save, pid(), *window).has_value());
    EXPECT_TRUE(app->waitFor(QStringLiteral("clicked Save"), 3s).has_value()) << app->lines().join(u'|').toStdString();

    // A window that stays above it there: nothing is sent, and the answer names the cause.
    TestApp above({QStringLiteral("--solid"), QStringLiteral("#aa0000"), QStringLiteral("--place"), QStringLiteral("40,40,900,800"),
                   QStringLiteral("--window-title"), QStringLiteral("Above"), QStringLiteral("--on-top")});
    ASSERT_TRUE(waitForWindow(ax, above.pid(), QStringLiteral("Above")).has_value());
    app->clearLines();
    const auto refused = input.click(save, pid(), *window);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().message.contains(QStringLiteral("Another window covers that point"))) << refused.error().message.toStdString();
    EXPECT_FALSE(input.scroll(0, -300, row, pid(), *window).has_value());
    EXPECT_FALSE(app->waitFor(QStringLiteral("clicked"), 200ms).has_value());
}

TEST_F(Input, ScrollTurnsTheWheelOncePerHundredPixels)
{
    EXPECT_EQ(InputSynth::wheelClicks(0), 0);
    EXPECT_EQ(InputSynth::wheelClicks(30), 1);
    EXPECT_EQ(InputSynth::wheelClicks(-300), 3);
    EXPECT_EQ(InputSynth::wheelClicks(249), 2);
    ASSERT_TRUE(input.scroll(0, -300, row, pid(), *window).has_value());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(app->waitFor(QStringLiteral("wheel ")).value_or(QString()).section(u' ', 2), QStringLiteral("-120")) << i;
    EXPECT_TRUE(app->waitFor(QStringLiteral("scrolled ")).has_value());
}

TEST_F(Input, KeysGoOnlyToTheTargetProcess)
{
    // The form does not hold the focus: another application's window is in front.
    TestApp other({QStringLiteral("--solid"), QStringLiteral("#0000aa"), QStringLiteral("--place"), QStringLiteral("700,40,300,300"),
                   QStringLiteral("--window-title"), QStringLiteral("Other")});
    ASSERT_TRUE(waitForWindow(ax, other.pid(), QStringLiteral("Other")).has_value());
    const auto result = run(input.press(*Keystroke::parse(QStringLiteral("cmd+s")), pid(), *window));
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    EXPECT_TRUE(app->waitFor(QStringLiteral("menu Save")).has_value()) << "activated first, then Ctrl+S";
    EXPECT_TRUE(posted->lastPost().has_value());

    const auto noWindow = run(input.press(*Keystroke::parse(QStringLiteral("return")), 1, *window));
    EXPECT_EQ(noWindow, std::unexpected(ComputerError::stale(
                            QStringLiteral("Marl could not address that exact window. No key was sent. Observe again."))));
    EXPECT_EQ(run(input.press(Keystroke::returnKey(), 0, *window)),
              std::unexpected(ComputerError::badRequest(QStringLiteral("Input needs a specific running app."))));
    // Typing without editable text (the button has the focus) goes as keys.
    const AXTreeRead read = ax.readTree(window->handle, pid(), {});
    const AXTreeItem *button = find(read, QStringLiteral("AXButton"), QStringLiteral("Save"));
    ASSERT_EQ(ax.setBool(QStringLiteral("AXFocused"), true, button->handle), AXCallResult::success);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ax.info(button->handle)->focused; }, 5000));
    app->clearLines();
    ASSERT_TRUE(input.type(QStringLiteral("aB"), pid(), *window).has_value());
    EXPECT_TRUE(app->waitFor(QStringLiteral("key saveButton %1 0").arg(Qt::Key_A)).has_value());
    EXPECT_TRUE(app->waitFor(QStringLiteral("key saveButton %1 %2").arg(Qt::Key_B).arg(int(Qt::ShiftModifier))).has_value());
    EXPECT_EQ(input.type(QString(), pid(), *window).has_value(), true);
}

TEST_F(Input, GuardIgnoresMarlsEscapeAndStopsOnceForAnother)
{
    int stops = 0;
    std::optional<StopReason> reason;
    UserInputGuard guard(posted, [](quint32) { return false; }, [&](StopReason r) {
        ++stops;
        reason = r;
    });
    ASSERT_TRUE(guard.start());
    EXPECT_TRUE(guard.start());
    // Marl's own Escape, sent to the form.
    ASSERT_TRUE(run(input.press(*Keystroke::parse(QStringLiteral("escape")), pid(), *window)).has_value());
    ASSERT_TRUE(app->waitFor(QStringLiteral("key ")).has_value());
    QTest::qWait(50);
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(guard.isRunning());
    // Another key from elsewhere does nothing either.
    now += 1000ms;
    otherClientPresses("Return");
    QTest::qWait(50);
    EXPECT_EQ(stops, 0);
    // An Escape long after Marl's last post is someone else's.
    otherClientPresses("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stops > 0; }, 5000));
    EXPECT_EQ(reason, StopReason::userStop);
    EXPECT_FALSE(guard.isRunning());
    otherClientPresses("Escape");
    QTest::qWait(50);
    EXPECT_EQ(stops, 1);
    guard.stop();
}

TEST_F(Input, GuardIgnoresEscapeInTheHostsOwnWindows)
{
    int stops = 0;
    const quint32 formWindow = app->window();
    UserInputGuard guard(posted, [&](quint32 w) { return w == formWindow; }, [&](StopReason) { ++stops; });
    ASSERT_TRUE(guard.start());
    ASSERT_TRUE(run(input.press(*Keystroke::parse(QStringLiteral("tab")), pid(), *window)).has_value()); // the form has the focus now
    now += 1000ms;
    otherClientPresses("Escape");
    QTest::qWait(100);
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(guard.isRunning());
}

// The form in the background with a window of its own process above it: a key for the form must
// not land in the dialog (a Return there confirms it), whether pressed or typed as keys.
TEST_F(Input, KeysGoToTheCheckedWindowNotToADialogAboveIt)
{
    for (const QString &kind : {QStringLiteral("window"), QStringLiteral("modal")}) {
        SCOPED_TRACE(kind.toStdString());
        TestApp owner({QStringLiteral("--dialog"), kind});
        const auto form = waitForWindow(ax, owner.pid(), QStringLiteral("Marl Test Form"));
        const auto dialog = waitForWindow(ax, owner.pid(), QStringLiteral("Marl Test Dialog"));
        ASSERT_TRUE(form && dialog);
        TestApp other({QStringLiteral("--solid"), QStringLiteral("#0000aa"), QStringLiteral("--place"),
                       QStringLiteral("700,40,300,300"), QStringLiteral("--window-title"), QStringLiteral("Other")});
        ASSERT_TRUE(waitForWindow(ax, other.pid(), QStringLiteral("Other")).has_value());
        owner.clearLines();

        const qint32 ownerPid = qint32(owner.pid());
        const auto pressed = run(input.press(Keystroke::returnKey(), ownerPid, *form));
        InputSynth keysOnly(posted); // no editable text to go through: typing goes as key events
        const auto typed = keysOnly.type(QStringLiteral("ab"), ownerPid, *form);
        const ComputerError stale = ComputerError::stale(
            QStringLiteral("Marl could not address that exact window. No key was sent. Observe again."));
        if (kind == u"window") {
            ASSERT_TRUE(pressed.has_value()) << pressed.error().message.toStdString();
            ASSERT_TRUE(typed.has_value()) << typed.error().message.toStdString();
            EXPECT_EQ(owner.waitFor(QStringLiteral("key ")), QStringLiteral("name %1 0").arg(Qt::Key_Return));
            EXPECT_EQ(owner.waitFor(QStringLiteral("key ")), QStringLiteral("name %1 0").arg(Qt::Key_A));
        } else {
            // The modal dialog keeps the focus from the form: nothing is sent at all.
            EXPECT_EQ(pressed, std::unexpected(stale));
            EXPECT_EQ(typed, std::unexpected(stale));
            EXPECT_FALSE(owner.waitFor(QStringLiteral("key "), 300ms).has_value()) << owner.lines().join(u'|').toStdString();
        }
        EXPECT_FALSE(owner.waitFor(QStringLiteral("dialog confirmed"), 300ms).has_value()) << owner.lines().join(u'|').toStdString();
    }
}
