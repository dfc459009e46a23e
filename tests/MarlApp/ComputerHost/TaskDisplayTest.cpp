// The task display on a fake desktop and the virtual clock: the wake phase and the virtual
// display's phase with their poll counts, reuse and release of the virtual display, cancellation;
// and the Linux desktop's rule for a usable display.
#include "ComputerHost/TaskDisplay.h"

#include "Adapters/DesktopState.h"
#include "ComputerHost/LiveTaskDisplaySystem.h"
#include "Display/DisplayControl.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

using namespace marl;
using namespace std::chrono_literals;

namespace {

// The state shared by a test and its fakes. The fakes hold references to it, so it has to be
// declared before the TaskDisplay that owns them and outlive it.
struct Desktop {
    // Whether a screen is usable at the n-th check (counted from 1), given whether a virtual
    // display exists.
    std::function<bool(int check, bool virtualExists)> on = [](int, bool) { return false; };
    // When set, creating a virtual display fails with this sentence.
    std::optional<QString> createFails;
    int checks = 0;
    int activity = 0;
    int created = 0;
    int invalidated = 0;
    // Handles made and not yet invalidated. Destroying a handle does not lower it, so a display
    // dropped without invalidate() still counts as live.
    int live = 0;
};

class FakeHandle final : public TaskDisplayHandle {
public:
    explicit FakeHandle(Desktop &d) : m_d(d) { ++m_d.live; }
    void invalidate() override
    {
        // Does not guard against a second call: that would raise the count to 2 and take live
        // below zero, which lets the tests see a double release.
        ++m_d.invalidated;
        --m_d.live;
    }

private:
    Desktop &m_d;
};

class FakeSystem final : public TaskDisplaySystem {
public:
    explicit FakeSystem(Desktop &d) : m_d(d) {}
    // Counts before it asks, so the first check is number 1. The second argument turns true as
    // soon as a handle is live.
    bool displayOn() override { return m_d.on(++m_d.checks, m_d.live > 0); }
    void declareUserActivity() override { ++m_d.activity; }
    Result<std::unique_ptr<TaskDisplayHandle>> createVirtualDisplay() override
    {
        // A failed creation leaves created and live as they were, so created counts successes.
        if (m_d.createFails)
            return failUser(*m_d.createFails);
        ++m_d.created;
        return std::make_unique<FakeHandle>(m_d);
    }

private:
    Desktop &m_d;
};

// Lets a plain function start a coroutine and look at its result later. The task starts running at
// the call and *out stays empty until it ends, so the optional has to live that long. Taking the
// task by value keeps it in this coroutine's frame.
QCoro::Task<void> store(std::optional<Result<>> *out, QCoro::Task<Result<>> task) { *out = co_await std::move(task); }

struct Preparation {
    std::optional<Result<>> result;
    std::chrono::milliseconds took{0};
};

// Runs one preparation to its end on the virtual clock, stepping 10 ms at a time.
Preparation prepareToEnd(TaskDisplay &display, VirtualClock &clock, CancelToken token = {})
{
    Preparation run;
    const auto began = clock.monotonic();
    store(&run.result, display.prepare(token));
    // At most 1000 steps of 10 ms, thus 10 s of virtual time. A preparation that ends without
    // waiting has its result before the loop, so no step is made and took is 0 ms.
    for (int i = 0; i < 1000 && !run.result; ++i)
        clock.advance(10ms);
    run.took = clock.monotonic() - began;
    return run;
}

// Empty for a success and also for a run without a result, so callers that must tell these apart
// look at the result first.
QString message(const Preparation &run) { return run.result && !*run.result ? run.result->error().message() : QString(); }

const QString unavailable
    = QStringLiteral("Marl created a virtual display, but the desktop did not make a screen available. Marl will try again.");

TEST(TaskDisplay, PreparesAScreenByWakingThenByAVirtualDisplay)
{
    struct Case {
        const char *name;
        std::function<bool(int, bool)> on;
        std::optional<QString> createFails;
        bool ok;
        QString error;
        int checks;
        int activity;
        int created;
        std::chrono::milliseconds took;
    };
    // The numbers follow from checks 100 ms apart. One check comes first, then activity is
    // declared and the wake phase makes 13 checks with 12 waits: 14 checks, 1200 ms. A created
    // display brings a second declaration and 25 checks with 24 waits, 2400 ms more: 1 + 13 + 25 =
    // 39 checks and 3600 ms. Waking at check 4 is the wake phase's third, after two waits, so 200
    // ms.
    const std::vector<Case> cases{
        {"already on: nothing declared", [](int, bool) { return true; }, {}, true, {}, 1, 0, 0, 0ms},
        {"asleep, wakes at the third check of the wake phase", [](int check, bool) { return check >= 4; }, {}, true, {}, 4, 1, 0,
         200ms},
        {"wakes at the wake phase's last check", [](int check, bool) { return check >= 14; }, {}, true, {}, 14, 1, 0, 1200ms},
        {"lid closed: the virtual display comes up", [](int, bool virt) { return virt; }, {}, true, {}, 15, 2, 1, 1200ms},
        {"the virtual display comes up at the last check", [](int check, bool) { return check >= 39; }, {}, true, {}, 39, 2, 1,
         3600ms},
        {"no screen in either phase: 13 and 25 checks", [](int, bool) { return false; }, {}, false, unavailable, 39, 2, 1,
         3600ms},
        {"creation fails: its sentence, unchanged", [](int, bool) { return false; }, QStringLiteral("No virtual display here."),
         false, QStringLiteral("No virtual display here."), 14, 1, 0, 1200ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        desktop.on = c.on;
        desktop.createFails = c.createFails;
        VirtualClock clock;
        TaskDisplay display(std::make_unique<FakeSystem>(desktop), clock);
        const Preparation run = prepareToEnd(display, clock);
        ASSERT_TRUE(run.result);
        EXPECT_EQ(run.result->has_value(), c.ok);
        EXPECT_EQ(message(run), c.error);
        EXPECT_EQ(desktop.checks, c.checks);
        EXPECT_EQ(desktop.activity, c.activity);
        EXPECT_EQ(desktop.created, c.created);
        // Holds for the failing case as well: when no screen appears in the second phase, the
        // virtual display is kept for the next try.
        EXPECT_EQ(display.hasVirtualDisplay(), c.created > 0);
        EXPECT_EQ(run.took, c.took);
    }
}

TEST(TaskDisplay, KeepsOneVirtualDisplayUntilReleased)
{
    Desktop desktop;
    VirtualClock clock;
    TaskDisplay display(std::make_unique<FakeSystem>(desktop), clock);

    display.releaseVirtualDisplay(); // nothing held: nothing happens
    EXPECT_EQ(desktop.invalidated, 0);

    // The default desktop never has a screen, so both runs go through both phases and fail with
    // the same sentence.
    EXPECT_EQ(message(prepareToEnd(display, clock)), unavailable);
    EXPECT_EQ(message(prepareToEnd(display, clock)), unavailable);
    EXPECT_EQ(desktop.created, 1) << "a second preparation reuses the display";
    EXPECT_EQ(desktop.live, 1);

    // The second call finds nothing held, so the handle is invalidated once.
    display.releaseVirtualDisplay();
    display.releaseVirtualDisplay();
    EXPECT_EQ(desktop.invalidated, 1);
    EXPECT_FALSE(display.hasVirtualDisplay());

    prepareToEnd(display, clock);
    EXPECT_EQ(desktop.created, 2) << "after a release the next preparation makes a new one";
}

TEST(TaskDisplay, CancellationEndsQuietlyAndKeepsAVirtualDisplay)
{
    struct Case {
        const char *name;
        std::chrono::milliseconds cancelAfter; // negative: before the call
        int checks;
        bool virtualKept;
    };
    // The times fall halfway between two checks, so the counts don't depend on what runs first at
    // the same instant. By 550 ms there was the first check and those at 0 to 500 ms: 1 + 6 = 7.
    // By 2050 ms the first 14 are done, and the second phase checked at 1200 to 2000 ms: 14 + 9 =
    // 23.
    const std::vector<Case> cases{
        {"before the first check", -1ms, 0, false},
        {"while sleeping in the wake phase", 550ms, 7, false},
        {"while sleeping in the virtual display's phase", 2050ms, 23, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        VirtualClock clock;
        TaskDisplay display(std::make_unique<FakeSystem>(desktop), clock);
        CancelSource cancel;
        if (c.cancelAfter < 0ms)
            cancel.cancel();
        else
            clock.schedule(c.cancelAfter, [&cancel] { cancel.cancel(); });
        const Preparation run = prepareToEnd(display, clock, cancel.token());
        ASSERT_TRUE(run.result);
        ASSERT_FALSE(run.result->has_value());
        EXPECT_TRUE(run.result->error().isCancelled());
        EXPECT_EQ(desktop.checks, c.checks);
        EXPECT_EQ(display.hasVirtualDisplay(), c.virtualKept);
        // Cancelling stops the waiting and does not give the display back; that is left to a
        // release or to the owner's end.
        EXPECT_EQ(desktop.invalidated, 0);
    }
}

TEST(TaskDisplay, DestroyedWhileWaitingEndsAsCancelled)
{
    Desktop desktop;
    VirtualClock clock;
    auto display = std::make_unique<TaskDisplay>(std::make_unique<FakeSystem>(desktop), clock);
    std::optional<Result<>> result;
    store(&result, display->prepare());
    // Past the 1200 ms of the wake phase, so the preparation is waiting in the second phase with a
    // display held.
    clock.advance(1500ms);
    ASSERT_EQ(desktop.live, 1);
    display.reset();
    EXPECT_EQ(desktop.invalidated, 1) << "the held display goes with its owner";
    // Gives a wait that was still pending the time to run out. The coroutine then has to end as
    // cancelled without its owner.
    clock.advance(5s);
    ASSERT_TRUE(result);
    EXPECT_TRUE(!*result && result->error().isCancelled());
}

TEST(TaskDisplay, ALinuxDisplayCountsWhenAwakeAndNotTheClosedPanel)
{
    using DesktopState::Display;
    struct Case {
        const char *name;
        bool lidClosed;
        std::vector<Display> displays;
        bool on;
    };
    // In each pair the first value marks the built-in panel and the second a display that is
    // asleep. One display that is awake is enough, except that the panel does not count while the
    // lid is closed.
    const std::vector<Case> cases{
        {"no displays", false, {}, false},
        {"the panel awake, lid open", false, {{true, false}}, true},
        {"the panel asleep", false, {{true, true}}, false},
        {"lid closed, only the panel", true, {{true, false}}, false},
        {"lid closed, an external display awake", true, {{true, false}, {false, false}}, true},
        {"lid closed, the external display asleep", true, {{true, false}, {false, true}}, false},
        {"an X server without outputs (one awake screen)", false, {{false, false}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopState::displayOn(c.lidClosed, c.displays), c.on);
    }
}

class CountingDisplays final : public DisplayControl {
public:
    // Counts through a pointer because the object itself is moved into the system under test,
    // where the test can't reach it any more.
    explicit CountingDisplays(int *wakes) : m_wakes(wakes) {}
    QList<DisplayInfo> onlineDisplays() override { return {}; }
    bool canSleepDisplays() override { return false; }
    void sleepNow() override {}
    void wake() override { ++*m_wakes; }

private:
    int *m_wakes;
};

TEST(TaskDisplay, TheLinuxDesktopWakesButMakesNoVirtualDisplay)
{
    int wakes = 0;
    VirtualClock clock;
    // Naming a connection does not open one, so the test needs no running bus.
    auto live = std::make_unique<LiveTaskDisplaySystem>(QDBusConnection(QStringLiteral("none")),
                                                        std::make_unique<CountingDisplays>(&wakes));
    live->declareUserActivity();
    EXPECT_EQ(wakes, 1);
    const auto created = live->createVirtualDisplay();
    ASSERT_FALSE(created);
    const QString sentence = QStringLiteral("This desktop does not provide the virtual display interface that Marl needs.");
    EXPECT_EQ(created.error().message(), sentence);

    // What the user is told when a task finds no screen: the creation's sentence.
    struct Dark final : TaskDisplaySystem {
        // Reports no screen at any check but passes the other calls on to the live system, so the
        // preparation is sure to reach creation and get its real answer.
        explicit Dark(std::unique_ptr<LiveTaskDisplaySystem> live) : m_live(std::move(live)) {}
        bool displayOn() override { return false; }
        void declareUserActivity() override { m_live->declareUserActivity(); }
        Result<std::unique_ptr<TaskDisplayHandle>> createVirtualDisplay() override { return m_live->createVirtualDisplay(); }
        std::unique_ptr<LiveTaskDisplaySystem> m_live;
    };
    TaskDisplay display(std::make_unique<Dark>(std::move(live)), clock);
    const Preparation run = prepareToEnd(display, clock);
    EXPECT_EQ(message(run), sentence);
    // One wake from the direct call above and one from the wake phase. The failed creation ends
    // the run before a second declaration.
    EXPECT_EQ(wakes, 2);
    EXPECT_FALSE(display.hasVirtualDisplay());
}

} // namespace
