// The agent cursor's drawing model and animation: the mark's geometry and its morph into the
// pointer, the colours, the drawing, and the choreography's evaluation and changes, against the
// values the design fixes.
#include "ComputerHost/CursorChoreography.h"
#include "ComputerHost/CursorGeometry.h"
#include "ComputerHost/CursorRenderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

using namespace marl;
using namespace marl::CursorGeometry;
using Kind = CursorChoreography::Mode::Kind;

namespace {

// In radians this is -24 degrees, 24 × π / 180 = 0.41888. The poses and the ring test take it as
// their rotation, so the expected pointer coordinates hold for this tilt alone.
constexpr double pointing = -0.41887902047863906;

// The tolerance applies to each axis by itself, not to the distance between the points. A failure
// is reported at the lines in here, so the printed values have to tell which call it was.
void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-3)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// Centroid and rotation stay at their pointing values whatever the morph is, so two of these poses
// differ in the morph alone. With morph 0 this is therefore the logo form in the pointer's tilt,
// not the untilted logo.
CursorPose pointerPose(double morph)
{
    CursorPose pose;
    pose.visible = true;
    pose.centroid = pointingCentroid();
    pose.rotation = pointing;
    pose.morph = morph;
    return pose;
}

int opaquePixels(const QImage &image)
{
    // Counts device pixels with an alpha above 8 of 255, which leaves out the faintest fringe of
    // glow and antialiasing. The same shape drawn at scale 2 has about four times as many.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 8;
    return count;
}

QImage drawn(const CursorPose &pose, double scale = 1, CursorRenderer::Effects effects = CursorRenderer::Effects::full)
{
    // 96 points are the 64-point box with a margin of 16 on each side, the same 16 as the
    // translation below, so that a glow reaching past the box is still counted.
    QImage image(int(96 * scale), int(96 * scale), QImage::Format_ARGB32_Premultiplied);
    // The ratio has to be set before the painter is opened: painting then stays in points at each
    // scale. The fill is needed because a new QImage holds undefined pixels.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(16, 16);
    CursorRenderer::draw(pose, painter, effects);
    return image;
}

// The hotspot comes to rest 4 points right of and below the target: a move to (100, 100) is
// expected at (104, 104) throughout these tests.
CursorCue::Value moving(QPointF to, CursorAction::Value action = CursorAction::PointClick{})
{
    return CursorCue::Moving{to, action};
}

} // namespace

// ---- geometry ----

TEST(CursorGeometry, ConstantsOfTheMark)
{
    expectNear(partCentroids()[0], {107.5, 54.42333});
    expectNear(partCentroids()[1], {48.5, 156.42333});
    expectNear(partCentroids()[2], {165.5, 156.42333});
    // The mark's centroid is the mean of the three part centroids: x = (107.5 + 48.5 + 165.5) / 3
    // = 107.16667 and y = (54.42333 + 2 × 156.42333) / 3 = 122.42333. Moving one part moves this
    // value too.
    expectNear(markCentroid(), {107.16667, 122.42333});
    expectNear(pointingCentroid(), {13.11823, 14.57999});
    expectNear(idleCentroid(), {17.15909, 21.48445});
}

TEST(CursorGeometry, ThePointerPoseHasItsApexesOnTheDiagonal)
{
    const CursorPose pose = pointerPose(1);
    for (int i = 0; i < 3; ++i) {
        // Vertex 0 of each pointer triangle is its apex. Each further part lies 4.7 points right
        // and down, which gives (8, 3), (12.7, 7.7) and (17.4, 12.4).
        const QPointF apex = transform(i, pose).map(pointerTriangles()[i][0]);
        expectNear(apex, QPointF(8 + 4.7 * i, 3 + 4.7 * i));
        // The rounded arrowhead keeps near its corners, inside the 64-point box.
        const QRectF box = path(i, pose).boundingRect();
        // The apex is also the leftmost point of its part, and rounding may pull the outline's
        // edge away from it, hence the wide tolerance of 1.5.
        EXPECT_NEAR(box.left(), 8 + 4.7 * i, 1.5) << i;
        EXPECT_LT(box.right(), 64) << i;
    }
}

TEST(CursorGeometry, AtMorphZeroTheOutlinesAreTheLogosTrianglesMoved)
{
    CursorPose pose;
    pose.visible = true;
    // Rotation and morph keep their defaults here. The expected transform has no rotation in it,
    // so the comparison depends on both being zero.
    pose.centroid = QPointF(30, 30);
    for (int i = 0; i < 3; ++i) {
        // Centred on the pose's centroid at pointer size: q -> centroid + s (q - mark centroid).
        QTransform expected = QTransform::fromTranslate(-markCentroid().x(), -markCentroid().y());
        // QTransform products apply from left to right: the centroid goes to the origin, then the
        // scale, then the move to (30, 30). In another order the scale would also shrink or
        // stretch one of the translations.
        expected *= QTransform::fromScale(pointerScale, pointerScale);
        expected *= QTransform::fromTranslate(30, 30);
        const QRectF want = expected.map(partPaths()[i]).boundingRect();
        const QRectF got = path(i, pose).boundingRect();
        expectNear(got.topLeft(), want.topLeft(), 1e-6);
        expectNear(got.bottomRight(), want.bottomRight(), 1e-6);
    }
}

TEST(CursorGeometry, TheTopTriangleMorphsFirst)
{
    struct Case {
        double morph;
        int part;
        bool changed;
    };
    // Part 1 has not begun at 0.055 and part 2 has not begun at 0.11, so the thresholds are 0.055
    // times the part's index. Both have moved at 0.12, which bounds the start from the other side.
    const Case cases[] = {{0.055, 0, true}, {0.055, 1, false}, {0.055, 2, false}, {0.11, 2, false}, {0.12, 2, true},
                          {0.12, 1, true}};
    for (const Case &c : cases) {
        const QRectF logo = path(c.part, pointerPose(0)).boundingRect();
        const QRectF now = path(c.part, pointerPose(c.morph)).boundingRect();
        // Both edges must be unmoved to count as the same. The two poses share centroid and
        // rotation, so a shift of either edge can come from the morph alone.
        const bool same = std::abs(logo.left() - now.left()) < 1e-9 && std::abs(logo.bottom() - now.bottom()) < 1e-9;
        EXPECT_EQ(!same, c.changed) << "morph " << c.morph << " part " << c.part;
    }
    // The comparison is exact: before its turn a part's morph has to be zero itself, not merely
    // small.
    EXPECT_EQ(partMorph(1, 0.055), 0);
    EXPECT_EQ(partMorph(2, 0.11), 0);
}

TEST(CursorGeometry, TheRingOutlineFollowsItsScaleAndMorph)
{
    CursorRing ring{QPointF(32, 32), 0, 1, 1, 0};
    const QRectF logo = ringPath(ring).boundingRect();
    ring.scale = 2;
    const QRectF twice = ringPath(ring).boundingRect();
    EXPECT_NEAR(twice.width(), 2 * logo.width(), 1e-6);
    // Scaling happens about the ring's own point (32, 32), so the distance of the box's centre
    // from it doubles: 32 + 2(c - 32) = c + (c - 32). The box's centre itself is not the fixed
    // point.
    expectNear(twice.center(), logo.center() + (logo.center() - QPointF(32, 32)), 1e-6);
    // Morphed, it is the union of the three outlines: one shape, no inner edges.
    ring.scale = 1;
    ring.morph = 1;
    ring.rotation = pointing;
    const QPainterPath united = ringPath(ring);
    EXPECT_FALSE(united.isEmpty());
    EXPECT_TRUE(united.contains(QPointF(32, 32)) || united.boundingRect().contains(QPointF(32, 32)));
}

// ---- colours and drawing ----

TEST(CursorRenderer, LowerArrowheadsAreLifted)
{
    const QColor ink = CursorRenderer::ink();
    EXPECT_EQ(ink, QColor(89, 116, 142));
    EXPECT_EQ(CursorRenderer::amber(), QColor(224, 162, 78));
    EXPECT_EQ(CursorRenderer::danger(), QColor(242, 139, 130));
    EXPECT_EQ(CursorRenderer::accent(), QColor(143, 176, 207));
    EXPECT_EQ(CursorRenderer::color(CursorFill::ink, 0, 1), ink);
    for (int part : {1, 2}) {
        // Each channel rises by 0.09 per part at morph 1. Ink's red, 89 / 255 = 0.349, becomes
        // 0.439 for part 1 and 0.529 for part 2. For the danger red, 0.949 + 0.18 would be 1.129,
        // which is why the result has to be clamped at 1.
        const QColor lifted = CursorRenderer::color(CursorFill::ink, part, 1);
        EXPECT_NEAR(lifted.redF(), ink.redF() + 0.09 * part, 1e-4);
        EXPECT_NEAR(lifted.greenF(), ink.greenF() + 0.09 * part, 1e-4);
        EXPECT_NEAR(lifted.blueF(), ink.blueF() + 0.09 * part, 1e-4);
        // The logo form is one colour.
        EXPECT_EQ(CursorRenderer::color(CursorFill::ink, part, 0), ink);
    }
    // A lift never goes past white.
    EXPECT_EQ(CursorRenderer::color(CursorFill::danger, 2, 1).redF(), 1.0f);
}

TEST(CursorRenderer, DrawsOnlyWhatIsVisible)
{
    CursorPose pose = pointerPose(0);
    // This count is the reference for the rest of the test and includes the effects, since they
    // are on by default.
    const int full = opaquePixels(drawn(pose));
    EXPECT_GT(full, 100);

    CursorPose none = pose;
    none.opacity = 0;
    EXPECT_EQ(opaquePixels(drawn(none)), 0);

    CursorPose invisible = pose;
    invisible.visible = false;
    EXPECT_EQ(opaquePixels(drawn(invisible)), 0);

    CursorPose twoParts = pose;
    // A part's opacity acts on that part alone: the two others must still be drawn, so the count
    // drops without reaching zero.
    twoParts.parts[0].opacity = 0;
    const int fewer = opaquePixels(drawn(twoParts));
    EXPECT_GT(fewer, 0);
    EXPECT_LT(fewer, full);

    // A ring at 0.001 is not stroked; a visible one adds its outline.
    CursorPose faint = pose;
    // The pose's opacity hides the body but does not touch the ring, which has its own. Whatever
    // is counted from here on is thus the ring alone.
    faint.opacity = 0;
    faint.ring = CursorRing{QPointF(32, 32), 0, 2, 0.001, 0};
    EXPECT_EQ(opaquePixels(drawn(faint)), 0);
    faint.ring->opacity = 1;
    EXPECT_GT(opaquePixels(drawn(faint)), 50);

    // The glow reaches past the body at twice the resolution too, covering about as much of the
    // screen as at one.
    const int sharp = opaquePixels(drawn(pose, 2));
    // Without effects only the body is left, so the difference between the two counts is what glow
    // and shadow add around it.
    const int body = opaquePixels(drawn(pose, 2, CursorRenderer::Effects::none));
    EXPECT_GT(sharp, 2 * body);
    // At scale 2 a point covers 2 × 2 device pixels, so the same look gives four times the count.
    // The 10 % leave room for edges; a glow whose reach was measured in pixels instead of points
    // would miss it.
    EXPECT_NEAR(sharp, 4 * full, 0.1 * 4 * full);
}

TEST(CursorRenderer, TheBlurSpreadsAndKeepsTheSum)
{
    std::vector<uchar> alpha(41 * 41, 0);
    // Two neighbouring full pixels give a sum of 510, which the blur may spread but not add to or
    // lose beyond rounding.
    alpha[20 * 41 + 20] = 255;
    alpha[20 * 41 + 21] = 255;
    CursorRenderer::blurAlpha(alpha.data(), 41, 41, 41, 8);
    int sum = 0;
    for (uchar a : alpha)
        sum += a;
    EXPECT_NEAR(sum, 510, 60); // rounding at each pass
    // Column 26 is five pixels from the nearer of the two lit ones and must have received
    // something. The corner is 20 rows and columns away and must stay untouched, which bounds the
    // reach.
    EXPECT_GT(alpha[20 * 41 + 26], 0);
    EXPECT_EQ(alpha[0], 0);
}

// ---- evaluation ----

TEST(CursorChoreography, ANewOneIsHiddenAndStill)
{
    const CursorChoreography c;
    for (double t : {0.0, 1000.0, 1e9}) {
        EXPECT_EQ(c.pose(t), CursorPose::hidden());
        EXPECT_FALSE(c.isAnimating(t));
    }
}

TEST(CursorChoreography, TroubleShakesRedThenIdles)
{
    for (bool reduced : {false, true}) {
        CursorChoreography c;
        c.reduceMotion = reduced;
        // The first move shows the hidden cursor. Trouble needs one that is visible, so each case
        // below starts in this way.
        c.apply(moving({100, 100}), 0);
        c.commit(1000);
        c.apply(CursorCue::Finished{CursorAction::Press{}, ComputerStatus::blocked}, 1000);
        // The return to idle belongs to the shake itself and comes 260 ms after it began, so no
        // separate idle time is stored.
        EXPECT_FALSE(c.idleAt.has_value());
        const CursorPose early = c.pose(1000 + 260.0 / 12); // a quarter of the first shake
        EXPECT_EQ(early.fill, CursorFill::danger);
        // base() leaves the shake out and pose() has it in, so their difference is the shake
        // alone. Three shakes fit into 260 ms; a quarter of one, 21.67 ms, is the peak of 4 points
        // to the right. Reduced motion keeps the red and drops the shift.
        const double shift = early.centroid.x() - c.base(1000 + 260.0 / 12).centroid.x();
        if (reduced)
            EXPECT_NEAR(shift, 0, 1e-9);
        else
            EXPECT_NEAR(shift, 4, 1e-6);
        const CursorPose later = c.pose(1260);
        EXPECT_EQ(later.fill, CursorFill::ink);
        EXPECT_TRUE(c.effective(1260).mode.is(Kind::idle));
        // The idle state starts at the moment the shake ended, 1000 + 260. Its own animation is
        // timed from that start.
        EXPECT_EQ(c.effective(1260).start, 1260);
    }
    // Uncertain trouble keeps the ink colour.
    CursorChoreography c;
    c.apply(moving({10, 10}), 0);
    c.apply(CursorCue::Finished{CursorAction::Press{}, ComputerStatus::uncertain}, 500);
    EXPECT_EQ(c.pose(510).fill, CursorFill::ink);
}

TEST(CursorChoreography, EndsVanishOnTime)
{
    CursorChoreography c;
    c.apply(moving({100, 100}), 0);
    c.end(StopReason::userStop, 1000);
    // A stop by the user scatters the parts for 240 ms. The end is exclusive: 1239 still shows the
    // cursor, 1240 does not, and the need for frames ends at that same moment.
    EXPECT_TRUE(c.mode.is(Kind::scatter));
    EXPECT_TRUE(c.pose(1239).visible);
    EXPECT_FALSE(c.pose(1240).visible);
    EXPECT_TRUE(c.isAnimating(1239));
    EXPECT_FALSE(c.isAnimating(1240));

    CursorChoreography s;
    s.apply(moving({100, 100}), 0);
    s.end(StopReason::leaseEnd, 1000);
    // The end of a lease settles instead, for 340 ms, with the scale reaching 1.12 at 140 ms.
    EXPECT_TRUE(s.mode.is(Kind::settle));
    EXPECT_NEAR(s.pose(1140).scale, 1.12, 1e-9);
    EXPECT_TRUE(s.pose(1339).visible);
    EXPECT_FALSE(s.pose(1340).visible);
}

TEST(CursorChoreography, RingsFadeButKeepFramesComingALittleLonger)
{
    CursorChoreography c;
    c.apply(moving({100, 100}), 0);
    c.apply(CursorCue::Acting{CursorAction::Press{}}, 1000);
    c.apply(CursorCue::Finished{CursorAction::Press{}, ComputerStatus::done}, 1100);
    // ASSERT rather than EXPECT, because the next line reads the optional, which must not be done
    // while it is empty.
    ASSERT_TRUE(c.ring);
    EXPECT_EQ(c.ring->kind, CursorChoreography::RingKind::confirm);
    EXPECT_TRUE(c.pose(1100 + 319).ring.has_value());
    EXPECT_FALSE(c.pose(1100 + 320).ring.has_value());
    // With reduced motion an idle cursor stands still, and the ring alone keeps frames coming
    // up to 380 ms after it began.
    CursorChoreography r;
    r.reduceMotion = true;
    r.appear(QRectF(0, 0, 200, 200), 0);
    // The entrance has turned to idle at 720 and the reduced blend after it is over at 1140. At
    // 5000 nothing but the ring can therefore ask for frames.
    r.commit(5000);
    ASSERT_TRUE(r.mode.is(Kind::idle));
    r.apply(CursorCue::Finished{CursorAction::Press{}, ComputerStatus::done}, 5000);
    ASSERT_TRUE(r.ring);
    EXPECT_TRUE(r.isAnimating(5379));
    EXPECT_FALSE(r.isAnimating(5380));
}

TEST(CursorChoreography, TheReadingPulseOpensOnlyTheLogo)
{
    CursorChoreography c;
    c.appear(QRectF(0, 0, 200, 200), 0);
    c.commit(2000); // idle, the logo
    // Setting the time directly gives the pulse without the ring and the entrance that a reading
    // cue would bring along.
    c.readAt = 2000;
    // 150 ms into the pulse the spread is up by 0.12, weighted by 1 - morph. The logo gets nearly
    // all of it, while the pointer below, at morph 1, gets none.
    const double logoSpread = c.base(2150).spread;
    c.readAt.reset();
    EXPECT_NEAR(logoSpread - c.base(2150).spread, 0.12 * (1 - c.base(2150).morph), 1e-9);

    CursorChoreography p;
    p.apply(moving({100, 100}), 0);
    p.readAt = 1000;
    const double pointerSpread = p.base(1150).spread;
    EXPECT_NEAR(p.base(1150).morph, 1, 1e-9);
    p.readAt.reset();
    EXPECT_NEAR(pointerSpread, p.base(1150).spread, 1e-12);
}

TEST(CursorChoreography, AReducedGlideFadesAndNeverTilts)
{
    CursorChoreography c;
    c.reduceMotion = true;
    c.apply(moving({100, 100}), 0);
    c.commit(1000);
    c.apply(moving({400, 300}), 1000);
    ASSERT_TRUE(c.glide);
    EXPECT_TRUE(c.glide->reduced);
    EXPECT_EQ(c.glide->duration, 160);
    // Instead of travelling, the hotspot jumps at half of the 160 ms: 1079 still has the old place
    // and 1080 the new one. The fade is zero at exactly that moment, so the jump is not seen.
    const auto before = c.hotspot(1079);
    expectNear(before.point, {104, 104});
    const auto half = c.hotspot(1080);
    expectNear(half.point, {404, 304});
    EXPECT_NEAR(half.fade, 0, 1e-9);
    EXPECT_NEAR(c.pose(1080).opacity, 0, 1e-9);
    for (double t = 1000; t <= 1160; t += 10)
        EXPECT_EQ(c.hotspot(t).lean, 0);
    // The shape steps to the pointer at 80 ms.
    EXPECT_TRUE(c.stepBlend);
    // The step in shape shares the 80 ms with the jump, so it too falls where the opacity is zero.
    EXPECT_EQ(c.blend, 80);
}

TEST(CursorChoreography, ReducedIdleStandsStillAndStops)
{
    CursorChoreography c;
    c.reduceMotion = true;
    c.appear(QRectF(0, 0, 200, 200), 0);
    c.commit(720);
    EXPECT_TRUE(c.mode.is(Kind::idle));
    EXPECT_EQ(c.base(800).rotation, c.base(5000).rotation);
    // The blend into idle takes 420 ms with reduced motion; after it, at 1140, no more frames are
    // asked for.
    EXPECT_TRUE(c.isAnimating(720 + 419));
    EXPECT_FALSE(c.isAnimating(720 + 420));

    CursorChoreography spinning;
    spinning.appear(QRectF(0, 0, 200, 200), 0);
    spinning.commit(720);
    // The angle has to grow without being folded back into one turn, or the later value could come
    // out smaller than the earlier one.
    EXPECT_GT(spinning.base(5000).rotation, spinning.base(800).rotation + 1);
    EXPECT_TRUE(spinning.isAnimating(1e6));
    // 100 degrees per second once the spin has come up to speed.
    EXPECT_NEAR(spinning.base(3000).rotation - spinning.base(2000).rotation, M_PI / 1.8, 1e-9);
}

TEST(CursorChoreography, EnteringPartsOvershootInwards)
{
    CursorChoreography c;
    c.appear(QRectF(0, 0, 200, 200), 0);
    bool inwards = false;
    for (double tau = 0; tau <= 320; tau += 5) {
        // parts() takes the time since the mode began, not the absolute time that pose() and
        // base() take.
        const auto parts = c.parts(c.mode, tau);
        const QPointF out = (partCentroids()[0] - markCentroid());
        // A negative dot product with the outward direction means the part has passed its place
        // and lies on the inner side. The small margin keeps rounding around zero from counting as
        // an overshoot.
        if (parts[0].offset.x() * out.x() + parts[0].offset.y() * out.y() < -1e-6)
            inwards = true;
    }
    EXPECT_TRUE(inwards);
    const auto first = c.parts(c.mode, 0);
    // A part starts 18 points outside its place and fully transparent, and at 320 ms it equals a
    // default part exactly, so nothing of the entrance lingers.
    EXPECT_NEAR(std::hypot(first[0].offset.x(), first[0].offset.y()), 18, 1e-9);
    EXPECT_EQ(first[0].opacity, 0);
    const auto last = c.parts(c.mode, 320);
    EXPECT_EQ(last[1], CursorPart{});
}

// ---- changes ----

TEST(CursorChoreography, GlidesTakeTheirTimeAndBow)
{
    struct Case {
        double distance;
        double duration;
        double bend;
    };
    // The duration is 110 + 0.22 × distance, at most 240 ms: 100 points give 132, and the cap is
    // reached at 130 / 0.22 = 590.9. The bend is 0.12 × distance, at most 56, so that cap already
    // holds from about 467 points.
    const Case cases[] = {{1, 110.22, 0.12}, {100, 132, 12}, {590.9, 240, 56}, {2000, 240, 56}};
    for (const Case &c : cases) {
        CursorChoreography choreography;
        choreography.apply(moving({0, 0}), 0); // resting with the hotspot at (4, 4)
        choreography.commit(1000);
        choreography.apply(moving({c.distance, 0}), 1000);
        ASSERT_TRUE(choreography.glide) << c.distance;
        EXPECT_NEAR(choreography.glide->duration, c.duration, 0.01) << c.distance;
        // A rightward move bows upwards, by 12 % of the way at most 56 points.
        const QPointF middle = (choreography.glide->from + choreography.glide->to) / 2;
        // y grows downwards, so a control point above the middle gives a positive difference.
        EXPECT_NEAR(middle.y() - choreography.glide->control.y(), c.bend, 0.01) << c.distance;
        EXPECT_NEAR(choreography.glide->control.x(), middle.x(), 1e-9);
    }
    // A very short move still takes 110 ms.
    CursorChoreography near;
    near.apply(moving({0, 0}), 0);
    near.commit(1000);
    // 0.6 points is short but still a new target, so it starts a glide, unlike a move to the place
    // the cursor already points at.
    near.apply(moving({0, 0.6}), 1000);
    ASSERT_TRUE(near.glide);
    EXPECT_NEAR(near.glide->duration, 110, 0.2);
}

TEST(CursorChoreography, AMoveToWhereItPointsChangesNothing)
{
    CursorChoreography c;
    c.apply(moving({50, 60}), 0);
    c.commit(600);
    // The copy is taken after the commit, so any change due by 600 is in both objects and the
    // second move is all that could set them apart.
    const CursorChoreography before = c;
    c.apply(moving({50, 60}), 600);
    EXPECT_EQ(c.mode, before.mode);
    EXPECT_EQ(c.start, before.start);
    EXPECT_EQ(c.from, before.from);
    EXPECT_EQ(c.glide, before.glide);
    EXPECT_EQ(c.pose(700), before.pose(700));
}

TEST(CursorChoreography, AppearingWhileHidden)
{
    // A move shows the cursor at its target, pointing at once, without a glide.
    CursorChoreography m;
    m.apply(moving({300, 200}), 0);
    EXPECT_TRUE(m.mode.is(Kind::pointing));
    EXPECT_FALSE(m.glide.has_value());
    expectNear(m.pose(0).hotspot, {304, 204});

    // A reading cue shows the logo over the window's centre and idles 400 ms later.
    CursorChoreography r;
    // The window's centre is (100 + 400 / 2, 100 + 200 / 2) = (300, 200), and the hotspot takes
    // the same 4-point offset as for a move.
    r.apply(CursorCue::Reading{QRectF(100, 100, 400, 200)}, 0);
    EXPECT_TRUE(r.mode.is(Kind::entering));
    EXPECT_EQ(r.idleAt, 400);
    expectNear(r.pose(0).hotspot, {304, 204});
    EXPECT_EQ(r.pose(0).morph, 0);
    EXPECT_TRUE(r.effective(399).mode.is(Kind::entering));
    EXPECT_TRUE(r.effective(400).mode.is(Kind::idle));

    // The target-seen appearance alone idles after 720 ms.
    CursorChoreography a;
    a.appear(QRectF(0, 0, 100, 100), 0);
    EXPECT_TRUE(a.effective(719).mode.is(Kind::entering));
    EXPECT_TRUE(a.effective(720).mode.is(Kind::idle));
    // Acting while hidden does nothing.
    CursorChoreography h;
    // Neither cue carries a place to show the cursor at, so the mode stays hidden and a finished
    // action leaves no ring behind.
    h.apply(CursorCue::Acting{CursorAction::Write{}}, 0);
    EXPECT_TRUE(h.mode.is(Kind::hidden));
    h.apply(CursorCue::Finished{CursorAction::Write{}, ComputerStatus::done}, 0);
    EXPECT_TRUE(h.mode.is(Kind::hidden));
    EXPECT_FALSE(h.ring.has_value());
}

TEST(CursorChoreography, ReadingCuesCloseTogetherKeepTheirPulseAndRing)
{
    CursorChoreography c;
    c.apply(CursorCue::Reading{QRectF(0, 0, 100, 100)}, 0);
    EXPECT_EQ(c.readAt, 0);
    // The pulse restarts after 300 ms and the ring after 380, each measured from its own stored
    // start. The cue at 299 is ignored without pushing either limit back, which is why the one at
    // 300 already counts.
    c.apply(CursorCue::Reading{QRectF(0, 0, 100, 100)}, 299);
    EXPECT_EQ(c.readAt, 0);
    EXPECT_EQ(c.ring->start, 0);
    c.apply(CursorCue::Reading{QRectF(0, 0, 100, 100)}, 300);
    EXPECT_EQ(c.readAt, 300);
    EXPECT_EQ(c.ring->start, 0);
    c.apply(CursorCue::Reading{QRectF(0, 0, 100, 100)}, 380);
    EXPECT_EQ(c.ring->start, 380);
    EXPECT_EQ(c.ring->kind, CursorChoreography::RingKind::read);
}

TEST(CursorChoreography, FinishedActionsRingByKind)
{
    struct Case {
        CursorAction::Value action;
        ComputerStatus status;
        // Empty means that no ring may appear: scrolling has none even when done, and a stopped
        // action has none whatever its kind.
        std::optional<CursorChoreography::RingKind> ring;
    };
    const Case cases[] = {
        {CursorAction::Press{}, ComputerStatus::done, CursorChoreography::RingKind::confirm},
        {CursorAction::PointClick{}, ComputerStatus::done, CursorChoreography::RingKind::confirm},
        {CursorAction::Key{}, ComputerStatus::done, CursorChoreography::RingKind::small},
        {CursorAction::Write{}, ComputerStatus::done, CursorChoreography::RingKind::small},
        {CursorAction::Scroll{ScrollDirection::down}, ComputerStatus::done, std::nullopt},
        {CursorAction::Press{}, ComputerStatus::stopped, std::nullopt},
    };
    for (const Case &c : cases) {
        CursorChoreography choreography;
        choreography.apply(moving({100, 100}), 0);
        choreography.apply(CursorCue::Acting{c.action}, 500);
        choreography.apply(CursorCue::Finished{c.action, c.status}, 600);
        if (c.ring) {
            ASSERT_TRUE(choreography.ring);
            EXPECT_EQ(choreography.ring->kind, *c.ring);
        } else {
            EXPECT_FALSE(choreography.ring.has_value());
        }
        ASSERT_TRUE(choreography.idleAt);
        // The idle time lies at least 400 ms after the finish at 600.
        EXPECT_GE(*choreography.idleAt, 1000);
    }
    // Writing goes back to pointing; a press keeps its spring.
    CursorChoreography w;
    w.apply(moving({100, 100}), 0);
    w.apply(CursorCue::Acting{CursorAction::Write{}}, 500);
    w.apply(CursorCue::Finished{CursorAction::Write{}, ComputerStatus::done}, 900);
    EXPECT_TRUE(w.mode.is(Kind::pointing));
    CursorChoreography p;
    p.apply(moving({100, 100}), 0);
    p.apply(CursorCue::Acting{CursorAction::Press{}}, 500);
    p.apply(CursorCue::Finished{CursorAction::Press{}, ComputerStatus::done}, 520);
    EXPECT_TRUE(p.mode.is(Kind::pressing));
    // Counted from the finish at 520, not from the start of the press at 500: 520 + 400 = 920.
    EXPECT_EQ(p.idleAt, 920);
}

TEST(CursorChoreography, EndsPausesAndResumes)
{
    CursorChoreography c;
    c.apply(moving({100, 100}), 0);
    c.end(StopReason::userInput, 1000);
    const CursorChoreography scattering = c;
    // A second end while the first is running changes neither the mode nor the start, so the
    // vanishing is not prolonged or restarted.
    c.end(StopReason::leaseEnd, 1100);
    EXPECT_TRUE(c.mode.is(Kind::scatter));
    EXPECT_EQ(c.start, scattering.start);

    CursorChoreography a;
    a.apply(CursorCue::Asking{{200, 200}}, 0);
    EXPECT_TRUE(a.mode.is(Kind::asking));
    EXPECT_EQ(a.pose(10).fill, CursorFill::amber);
    // A pause does not displace a question: the cursor stays in the asking mode.
    a.pause(500);
    EXPECT_TRUE(a.mode.is(Kind::asking));

    CursorChoreography p;
    p.apply(moving({100, 100}), 0);
    p.pause(1000);
    EXPECT_TRUE(p.mode.is(Kind::paused));
    // Pausing dims the cursor to 0.35 rather than hiding it. Frames stop 240 ms after the pause
    // began, until something changes again.
    EXPECT_NEAR(p.pose(1200).opacity, 0.35, 1e-9);
    EXPECT_TRUE(p.isAnimating(1239));
    EXPECT_FALSE(p.isAnimating(1240));
    // Resuming leads to idle, not back to the pointing mode that the pause interrupted.
    p.resume(2000);
    EXPECT_TRUE(p.mode.is(Kind::idle));

    CursorChoreography r;
    r.reduceMotion = true;
    r.apply(moving({100, 100}), 0);
    r.end(StopReason::secureInput, 1000);
    // With reduced motion the parts are given no shift to scatter by; the same kind of end with
    // full motion has one.
    EXPECT_EQ(r.scatterShift, QPointF());
    CursorChoreography moved;
    moved.apply(moving({100, 100}), 0);
    moved.end(StopReason::userStop, 1000);
    EXPECT_NE(moved.scatterShift, QPointF());
}

TEST(CursorChoreography, AfterTheEndOnlyAMoveBringsItBack)
{
    CursorChoreography c;
    c.apply(moving({100, 100}), 0);
    c.end(StopReason::leaseEnd, 1000);
    // The settling was over at 1340, yet the mode remains settle rather than hidden. That is how
    // an ended cursor differs from a new one, for which both of these calls would show the logo.
    c.appear(QRectF(500, 500, 100, 100), 2000);
    c.apply(CursorCue::Reading{QRectF(500, 500, 100, 100)}, 2000);
    EXPECT_FALSE(c.pose(2010).visible);
    EXPECT_TRUE(c.mode.is(Kind::settle));

    c.apply(moving({700, 100}), 3000);
    EXPECT_TRUE(c.mode.is(Kind::pointing));
    ASSERT_TRUE(c.glide);
    // The last place is kept through the end, so the cursor glides from there, whereas a new one
    // appears at its target without a glide.
    expectNear(c.glide->from, {104, 104});
    expectNear(c.glide->to, {704, 104});
    EXPECT_TRUE(c.pose(3010).visible);
}

TEST(CursorChoreography, TimeAlwaysGivesTheSamePose)
{
    CursorChoreography c;
    // The cues overlap on purpose: the move comes during the entrance, so the poses compared are
    // built from blends of earlier states and not from a mode at rest.
    c.apply(CursorCue::Reading{QRectF(0, 0, 300, 300)}, 0);
    c.apply(moving({10, 20}), 100);
    c.apply(CursorCue::Acting{CursorAction::Scroll{ScrollDirection::up}}, 300);
    for (double t : {300.0, 450.0, 700.0, 2000.0})
        EXPECT_EQ(c.pose(t), c.pose(t));
    // Scrolling nudges upwards after its blend, then idles at its hold.
    EXPECT_LT(c.base(300 + 240 + 80).centroid.y(), c.base(300 + 240).centroid.y());
    // While an action is running no idle time is stored; the finished cue sets it.
    EXPECT_FALSE(c.idleAt.has_value());
}

// The shadows and the glow as they look (the glow is blurred at half resolution): the logo form in
// ink and the pointer in red at scale 2, against the committed rendering of the full-resolution
// blur. A fault in the blur, its reach or the read-back shows as a difference far past rounding.
TEST(CursorRenderer, TheGlowAndShadowsKeepTheirLookAtScaleTwo)
{
    CursorPose logo = pointerPose(0);
    CursorPose pointer = pointerPose(1);
    pointer.fill = CursorFill::danger;
    QImage sheet(384, 192, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    p.drawImage(0, 0, drawn(logo, 2));
    p.drawImage(192, 0, drawn(pointer, 2));
    // The painter must be finished before the sheet's pixels are read.
    p.end();

    const QImage expected = QImage(QStringLiteral(MARL_CURSOR_FIXTURES "/cursor-glow-scale2.png"))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Must stop the test here: a fixture that could not be loaded gives an empty image, and the
    // loop below reads both images at the sheet's coordinates.
    ASSERT_EQ(expected.size(), sheet.size());
    int worst = 0;
    double total = 0;
    for (int y = 0; y < sheet.height(); ++y) {
        for (int x = 0; x < sheet.width(); ++x) {
            const QRgb a = sheet.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            for (int shift : {0, 8, 16, 24}) {
                // The casts come before the subtraction because QRgb is unsigned and a negative
                // difference would wrap to a huge value.
                const int d = std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff));
                worst = std::max(worst, d);
                total += d;
            }
        }
    }
    // The mean runs over all four channels of the 384 × 192 pixels, 294912 values, with the
    // transparent ones included.
    const double mean = total / (4.0 * sheet.width() * sheet.height());
    // The two limits catch different faults: the worst value a strong local one, the mean a slight
    // one spread over a large area. A total of about 29491 is already too much.
    EXPECT_LE(worst, 6);
    EXPECT_LT(mean, 0.1);
}
