/*
 * Drives MainWindowPlacement with real QWindows on the primary screen, while the defaults, the
 * clock and the list of full-screen windows are in-memory objects that a case sets by hand. The
 * defaults and the full-screen list are filled first; attachAndShow() then attaches the window
 * before showing it and moves the virtual clock on, so the delayed part of the placement runs
 * without real waiting. Geometry changes come back through the event loop, so events are pumped
 * before results are compared.
 */
#include "AppModel/MainWindowPlacement.h"

#include "Defaults/MemoryUserDefaults.h"
#include "Runtime/VirtualClock.h"
#include "Windows/FullScreenWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

using namespace marl;
using namespace std::chrono_literals;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The X server answers a geometry change with an event of its own: wait for it, a moment at most.
template<typename F>
bool eventually(F condition)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before any event is processed, so one that already holds returns at
    // once. It is asked again after the loop, so a change brought by the last pass still counts
    // when the time is up.
    while (!condition() && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

struct Placement : ::testing::Test {
    VirtualClock clock;
    MemoryUserDefaults defaults;
    FakeFullScreenWindows fullScreen;
    bool active = false;
    bool hidden = false;
    // Built from the clock, defaults and full-screen list, and declared after them so that it is
    // destroyed before them.
    std::unique_ptr<MainWindowPlacement> placement;
    QScreen *screen = QGuiApplication::primaryScreen();

    void SetUp() override
    {
        placement = std::make_unique<MainWindowPlacement>(defaults, clock, fullScreen);
        // Both callbacks read the fixture's flags when called, so a case can change the answer
        // midway.
        placement->applicationActive = [this] { return active; };
        placement->applicationHidden = [this] { return hidden; };
    }
    void store(const QRectF &frame)
    {
        const WindowPlacement::Saved saved(MainWindowPlacement::id(screen), frame, QRectF(screen->geometry()));
        defaults.setValue(MainWindowPlacement::placementKey, QJsonDocument(saved.toJson()).toJson());
    }
    std::optional<WindowPlacement::Saved> stored() const
    {
        const auto data = defaults.data(MainWindowPlacement::placementKey);
        return data ? WindowPlacement::Saved::fromJson(QJsonDocument::fromJson(*data).object()) : std::nullopt;
    }
    void attachAndShow(QWindow &window)
    {
        placement->attach(&window);
        // Attaching makes the window transparent, so it cannot be seen at its old place before the
        // stored frame is applied.
        EXPECT_EQ(window.opacity(), 0);
        window.show();
        clock.advance(25ms);
        settle();
    }
};

} // namespace

TEST_F(Placement, TheWindowGoesBackWhereItWasAndItsMovesAreSaved)
{
    ASSERT_TRUE(screen);
    ASSERT_FALSE(MainWindowPlacement::id(screen).isEmpty());
    store(QRectF(40, 50, 300, 200));
    QWindow window;
    window.setGeometry(0, 0, 100, 100);
    attachAndShow(window);
    EXPECT_EQ(window.geometry(), QRect(40, 50, 300, 200));
    EXPECT_EQ(window.opacity(), 1);

    window.setGeometry(60, 70, 320, 210);
    EXPECT_TRUE(eventually([&] { return stored() && stored()->frame(QRectF(screen->geometry())) == QRectF(60, 70, 320, 210); }));

    const auto before = stored();
    placement->attach(&window); // the same window again: nothing changes
    settle();
    EXPECT_EQ(window.opacity(), 1);
    EXPECT_EQ(stored(), before);
}

TEST_F(Placement, ATooLargePlacementIsFittedIntoTheDisplay)
{
    const QRect area = screen->availableGeometry();
    // With an available area of 1000 by 800 at 0,0 this stores -50,0 and 1400 by 1200; the window
    // must end up exactly on the area.
    store(QRectF(area.x() - 50, area.y(), area.width() + 400, area.height() + 400));
    QWindow window;
    attachAndShow(window);
    EXPECT_EQ(window.geometry(), area);
}

TEST_F(Placement, ADisplayTakenByAFullScreenApplicationKeepsTheWindowOut)
{
    store(QRectF(40, 50, 300, 200));
    fullScreen.windows = {QRectF(screen->geometry())};
    QWindow window;
    attachAndShow(window);
    EXPECT_TRUE(placement->waiting());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.opacity(), 1);

    window.setGeometry(5, 5, 100, 100); // moved while waiting: not saved
    eventually([&] { return window.geometry() == QRect(5, 5, 100, 100); });
    settle();
    EXPECT_EQ(stored()->frame(QRectF(screen->geometry())), QRectF(40, 50, 300, 200));

    hidden = true;
    fullScreen.windows.clear();
    // The display is free again, yet three seconds of clock time do not end the wait while the
    // application is hidden. Once it is no longer hidden, one more second does.
    clock.advance(3s); // hidden: only the user's activation ends the wait
    EXPECT_TRUE(placement->waiting());
    hidden = false;
    clock.advance(1s);
    EXPECT_FALSE(placement->waiting());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(40, 50, 300, 200));
}

TEST_F(Placement, ActivatingTheApplicationShowsTheWindowWhereItIs)
{
    store(QRectF(40, 50, 300, 200));
    fullScreen.windows = {QRectF(screen->geometry())};
    QWindow window;
    window.setGeometry(0, 0, 120, 90);
    attachAndShow(window);
    ASSERT_TRUE(placement->waiting());
    // True stands for the user's activation, which ends the wait although the display is still
    // taken, and leaves the stored frame unapplied.
    placement->checkWaiting(true);
    EXPECT_FALSE(placement->waiting());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(0, 0, 120, 90)); // kept: the user asked
}

TEST_F(Placement, WithoutAnyPlacementTheWindowStaysPut)
{
    QWindow window;
    window.setGeometry(11, 12, 130, 140);
    attachAndShow(window);
    EXPECT_EQ(window.geometry(), QRect(11, 12, 130, 140));
    EXPECT_FALSE(placement->waiting());
}
