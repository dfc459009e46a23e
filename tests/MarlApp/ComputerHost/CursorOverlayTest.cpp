// The overlay around the choreography: the surface made on the first visible frame, frames on
// the clock only while something moves, the placement snapped to device pixels, hiding.
#include "ComputerHost/CursorWindow.h"
#include "ComputerHost/MarlCursor.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace marl;
using namespace std::chrono_literals;

namespace {

// Drives a MarlCursor against a surface that draws nothing and a clock that moves when told, so
// that frames can be counted exactly. The fixture's factory gives the cursor a FakeSurface, which
// writes its calls into a log the fixture owns; a test sends cues, advances the clock and compares
// the log with what it held before. The last tests do without the fixture and look at pixel
// placement, the window's outline and its flags directly.
struct SurfaceLog {
    int made = 0;
    int presents = 0;
    int shows = 0;
    int hides = 0;
    bool shown = false;
    QRectF frame;
    CursorPose pose;
};

class FakeSurface final : public CursorSurface {
public:
    // Construction is counted in the shared log, so a second surface would show as made == 2
    // instead of passing unnoticed.
    FakeSurface(SurfaceLog &log, double scale) : m_log(log), m_scale(scale) { ++m_log.made; }
    double scale() const override { return m_scale; }
    void present(const QRectF &frame, const CursorPose &placed) override
    {
        ++m_log.presents;
        m_log.frame = frame;
        m_log.pose = placed;
    }
    bool isShown() const override { return m_log.shown; }
    void show() override
    {
        ++m_log.shows;
        m_log.shown = true;
    }
    void hide() override
    {
        ++m_log.hides;
        m_log.shown = false;
    }

private:
    // Held by reference: the log has to outlive the surface, which it does because the cursor that
    // owns the surface is a local of the test body.
    SurfaceLog &m_log;
    double m_scale;
};

class Overlay : public ::testing::Test {
protected:
    std::unique_ptr<MarlCursor> make(double scale = 1)
    {
        MarlCursor::Options options;
        options.clock = &clock;
        // A factory rather than a ready surface, so made stays 0 until the cursor asks for one.
        options.makeSurface = [this, scale] { return std::make_unique<FakeSurface>(log, scale); };
        // Read through the fixture at the time of the call, so a test can flip reduce or screens
        // after the cursor exists.
        options.reduceMotion = [this] { return reduce; };
        options.hasScreen = [this] { return screens; };
        return std::make_unique<MarlCursor>(options);
    }
    // Advances to well past the frame interval, as a display would.
    void run(std::chrono::milliseconds by) { clock.advance(by); }

    VirtualClock clock;
    SurfaceLog log;
    bool reduce = false;
    bool screens = true;
};

} // namespace

TEST_F(Overlay, TheSurfaceComesWithTheFirstVisibleFrame)
{
    auto cursor = make();
    // Acting carries no position, so before the first move there is nothing to place and no
    // surface is made.
    cursor->apply(CursorCue::Acting{CursorAction::Press{}});
    EXPECT_EQ(log.made, 0);
    EXPECT_FALSE(cursor->framesRunning());

    cursor->apply(CursorCue::Moving{{200, 100}, CursorAction::Press{}});
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.presents, 1);
    EXPECT_TRUE(log.shown);
    EXPECT_TRUE(cursor->framesRunning());
    run(1s);
    EXPECT_EQ(log.made, 1);
}

TEST_F(Overlay, NoFramesAtRest)
{
    reduce = true;
    auto cursor = make();
    cursor->apply(CursorCue::Moving{{200, 100}, CursorAction::Press{}}); // pointing at once, no blend
    run(100ms);
    EXPECT_FALSE(cursor->framesRunning());
    // The timers are compared with their own count, not with zero: at rest the choreography may
    // keep one, as long as it brings no frame. After Finished has run out, further down, the count
    // has to be zero.
    const int drawn = log.presents;
    const int timers = clock.pendingTimers();
    run(10s);
    EXPECT_EQ(log.presents, drawn);
    EXPECT_EQ(clock.pendingTimers(), timers);

    // The next change starts frames at once, and they draw while it moves.
    cursor->apply(CursorCue::Acting{CursorAction::Press{}});
    EXPECT_TRUE(cursor->framesRunning());
    run(100ms);
    EXPECT_GT(log.presents, drawn);
    cursor->apply(CursorCue::Finished{CursorAction::Press{}, ComputerStatus::done});
    run(2s);
    EXPECT_FALSE(cursor->framesRunning());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(Overlay, AChangeWhileFramesRunWaitsForTheNextFrame)
{
    auto cursor = make();
    cursor->apply(CursorCue::Moving{{200, 100}, CursorAction::Press{}});
    ASSERT_TRUE(cursor->framesRunning());
    const int drawn = log.presents;
    cursor->apply(CursorCue::Acting{CursorAction::Press{}});
    EXPECT_EQ(log.presents, drawn);
    // Eight milliseconds must bring exactly one frame, which then carries the change.
    run(8ms);
    EXPECT_EQ(log.presents, drawn + 1);
}

TEST_F(Overlay, NoScreenHidesAndStops)
{
    auto cursor = make();
    cursor->apply(CursorCue::Moving{{200, 100}, CursorAction::Press{}});
    ASSERT_TRUE(log.shown);
    // No cue follows the flip, so a frame that is already due has to notice that the screen is
    // gone.
    screens = false;
    run(50ms);
    EXPECT_FALSE(log.shown);
    EXPECT_FALSE(cursor->framesRunning());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(Overlay, HideAndShowAgainOverTheNewWindow)
{
    auto cursor = make();
    cursor->targetSeen(QRectF(0, 0, 100, 100));
    run(50ms);
    cursor->hide();
    EXPECT_FALSE(log.shown);
    EXPECT_FALSE(cursor->framesRunning());
    EXPECT_TRUE(cursor->isHidden());
    // Hiding forgets the pose as well, so the next target does not start from the old window.
    EXPECT_FALSE(cursor->lastPose().has_value());

    cursor->targetSeen(QRectF(400, 300, 200, 100));
    EXPECT_TRUE(log.shown);
    EXPECT_EQ(log.made, 1);
    // The centre of the new window: 400 + 200 / 2 = 500 and 300 + 100 / 2 = 350. The surface made
    // for the first window is used again.
    EXPECT_EQ(cursor->choreography().target, QPointF(500, 350));
}

TEST_F(Overlay, ReducedMotionIsReadAtEachChange)
{
    auto cursor = make();
    cursor->apply(CursorCue::Moving{{0, 0}, CursorAction::Press{}});
    EXPECT_FALSE(cursor->choreography().reduceMotion);
    reduce = true;
    // Flipping the setting alone changes nothing; the next cue picks it up.
    EXPECT_FALSE(cursor->choreography().reduceMotion);
    cursor->apply(CursorCue::Moving{{300, 0}, CursorAction::Press{}});
    EXPECT_TRUE(cursor->choreography().reduceMotion);
    // The second move has a place to leave from, (0, 0), so there is a glide to look at. ASSERT,
    // because the next line dereferences it.
    ASSERT_TRUE(cursor->choreography().glide);
    EXPECT_TRUE(cursor->choreography().glide->reduced);
}

TEST_F(Overlay, TimeNeverRunsBackwards)
{
    auto cursor = make();
    cursor->apply(CursorCue::Moving{{100, 100}, CursorAction::Press{}});
    run(40ms);
    const double before = cursor->choreography().start;
    cursor->apply(CursorCue::Acting{CursorAction::Press{}});
    run(8ms);
    EXPECT_GE(cursor->choreography().start, before);
}

TEST(CursorPlacement, SnapsTheCornerToDevicePixels)
{
    CursorPose pose;
    pose.visible = true;
    pose.panelOrigin = QPointF(100.3, 50.8);
    pose.centroid = QPointF(20, 20);
    pose.ring = CursorRing{QPointF(21, 22), 0, 1, 1, 0};
    struct Case {
        double scale;
        QPointF corner;
    };
    // The corner is floored in device pixels. At scale 2, y is 50.8 * 2 = 101.6, cut to 101, which
    // is 50.5; at scale 3, x is 100.3 * 3 = 300.9, cut to 300, which is 100, where rounding would
    // give 301.
    const Case cases[] = {{1, {100, 50}}, {2, {100, 50.5}}, {0.5, {100, 50}}, {3, {100, 50.0 + 2.0 / 3}}};
    for (const Case &c : cases) {
        const auto placed = CursorPlacement::aligned(pose, c.scale);
        // The frame starts 16 outside the snapped corner. 16 is a whole number of device pixels at
        // these four scales, so the frame's own corner stays on the grid too.
        EXPECT_NEAR(placed.frame.x(), c.corner.x() - 16, 1e-9) << c.scale;
        EXPECT_NEAR(placed.frame.y(), c.corner.y() - 16, 1e-9) << c.scale;
        EXPECT_EQ(placed.frame.size(), QSizeF(96, 96));
        // The mark stays where it was on the screen.
        const QPointF screen = placed.pose.panelOrigin + placed.pose.centroid;
        // What snapping takes from the origin has to be added to the centroid: 100.3 + 20 = 120.3
        // across and 50.8 + 20 = 70.8 down, at every scale. The ring is shifted likewise.
        EXPECT_NEAR(screen.x(), 120.3, 1e-9);
        EXPECT_NEAR(screen.y(), 70.8, 1e-9);
        EXPECT_NEAR((placed.pose.panelOrigin + placed.pose.ring->centroid).x(), 121.3, 1e-9);
    }
}

TEST(CursorWindowShape, WithoutCompositingTheShapeIsTheOutline)
{
    CursorPose pose;
    pose.visible = true;
    pose.centroid = QPointF(48, 48);
    pose.scale = 2;
    const QRegion shape = CursorWindow::outline(pose, QPointF());
    ASSERT_FALSE(shape.isEmpty());
    // Far smaller than the 96 x 96 window, and open where the triangles leave gaps.
    int area = 0;
    // The rectangles of a QRegion do not overlap, so their sum is the area.
    for (const QRect &r : shape)
        area += r.width() * r.height();
    EXPECT_LT(area, 96 * 96 / 4);
    EXPECT_FALSE(shape.contains(QPoint(1, 1)));
    EXPECT_TRUE(shape.boundingRect().intersects(QRect(40, 40, 16, 16)));
}

TEST(CursorWindowShape, TheWindowTakesNoInputAndNoFocus)
{
    // The callback answers whether the desktop is composited, so the test needs no compositor.
    CursorWindow window([] { return false; });
    const Qt::WindowFlags flags = window.flags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(window.composited());
}
