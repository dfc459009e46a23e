/*
 * Checks the visual parts one by one: theme colours, vector shapes, icon pixels, the launch
 * splash, symbol lookup and the preview switch. The shape tests probe bounds and chosen points,
 * while the splash canvas is compared pixel by pixel with the painted artwork. Theme holds its
 * appearance source statically, so a test that installs a local one clears it before that object
 * goes out of scope.
 */
#include "Components/DynamicColor.h"
#include "Shell/LaunchSplashArtwork.h"
#include "Components/MarlMarkGeometry.h"
#include "Shell/MenuBarIcon.h"
#include "Shell/NavigationGlyph.h"
#include "Components/SymbolIcon.h"
#include "Components/Theme.h"

#include "Appearance/FakeAppearance.h"
#include "QmlHarness.h"
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>

#include <cmath>

using namespace marl;

namespace {

// Compares the four edges instead of position and size, so a shift and a wrong scale are both held
// to the same tolerance.
void expectRect(const QRectF &actual, const QRectF &expected, double tolerance)
{
    EXPECT_NEAR(actual.left(), expected.left(), tolerance);
    EXPECT_NEAR(actual.top(), expected.top(), tolerance);
    EXPECT_NEAR(actual.right(), expected.right(), tolerance);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance);
}

} // namespace

TEST(Theme, ColoursResolvePerAppearanceWithTheirOwnOpacity)
{
    const QColor lightLine = palette::line.resolve(Appearance::light);
    // QColor::rgb() reports full opacity whatever the colour's own alpha, so the mask drops that
    // byte and alpha is checked separately.
    EXPECT_EQ(lightLine.rgb() & 0xFFFFFF, 0x293C4Cu);
    // The tolerance leaves room for an alpha rounded to a byte: 0.10 is 25.5 of 255, and 26 of 255
    // is about 0.102.
    EXPECT_NEAR(lightLine.alphaF(), 0.10, 0.005);
    const QColor darkLine = palette::line.resolve(Appearance::dark);
    EXPECT_EQ(darkLine.rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(darkLine.alphaF(), 0.08, 0.005);
    EXPECT_EQ(palette::ink, palette::primaryFill); // two names for one colour
}

TEST(Theme, FollowsTheAppearanceSourceAndIsLightWithoutOne)
{
    // Removes any source left installed earlier, so the light default is really what gets checked.
    Theme::use(nullptr);
    Theme theme;
    EXPECT_FALSE(theme.dark());
    EXPECT_EQ(theme.panel(), QColor(0xFB, 0xFA, 0xF7));

    FakeAppearance appearance(Appearance::dark);
    QSignalSpy changed(&theme, &Theme::appearanceChanged);
    Theme::use(&appearance);
    EXPECT_TRUE(theme.dark());
    EXPECT_EQ(theme.panel(), QColor(0x18, 0x19, 0x1C));
    appearance.set(Appearance::light);
    EXPECT_FALSE(theme.dark());
    // One signal for installing a dark source where there was none, one for its switch to light.
    EXPECT_EQ(changed.count(), 2);
    appearance.set(Appearance::light); // no change, no signal
    EXPECT_EQ(changed.count(), 2);
    // The checks above are EXPECTs, which do not return on failure, so this line is reached even
    // when one of them fails.
    Theme::use(nullptr);
}

TEST(MarlMarkGeometry, FillsTheDesignBoxAndCentresInWiderRectangles)
{
    // The rounded corners are arcs drawn as cubic curves, which stray by up to about 0.004 units.
    expectRect(MarlMarkGeometry::path(QRectF(0, 0, 214, 192)).boundingRect(), QRectF(0, 0, 214, 192), 0.005);
    // Twice the width at the same height: the smaller ratio is 192 / 192 = 1, so the mark keeps
    // its size and starts at (428 - 214) / 2 = 107.
    expectRect(MarlMarkGeometry::path(QRectF(0, 0, 428, 192)).boundingRect(), QRectF(107, 0, 214, 192), 0.005);
    // Half size: everything scales with the smaller ratio.
    expectRect(MarlMarkGeometry::path(QRectF(10, 10, 107, 200)).boundingRect(),
               QRectF(10, 10 + (200 - 96) / 2.0, 107, 96), 0.005);
}

TEST(MarlMarkGeometry, SelectsPartsAndIgnoresUnknownOnes)
{
    const QRectF box(0, 0, 214, 192);
    // An explicitly empty list selects nothing, whereas leaving the argument out gives the whole
    // mark, as in the test above.
    EXPECT_TRUE(MarlMarkGeometry::path(box, {}).isEmpty());
    EXPECT_TRUE(MarlMarkGeometry::path(box, {3}).isEmpty());
    EXPECT_TRUE(MarlMarkGeometry::path(box, {-1}).isEmpty());
    // Part 0 touches the top edge of the box and ends above y 91; part 1, below, reaches the left
    // and bottom edges.
    const QRectF top = MarlMarkGeometry::path(box, {0}).boundingRect();
    EXPECT_NEAR(top.top(), 0, 0.003);
    EXPECT_LT(top.bottom(), 91);
    const QRectF left = MarlMarkGeometry::path(box, {1}).boundingRect();
    EXPECT_NEAR(left.left(), 0, 0.003);
    EXPECT_NEAR(left.bottom(), 192, 0.003);
}

TEST(NavigationGlyph, ScalesEachAxisIntoTheRectangle)
{
    const QPainterPath grid = NavigationGlyph::grid(AppPage::timeline);
    const QPainterPath unit = NavigationGlyph::path(AppPage::timeline, QRectF(0, 0, 24, 24));
    // The axes scale apart, unlike the mark's: 48 / 24 doubles x and 24 / 24 keeps y, so grid
    // point (12, 12) lands at (34, 32).
    const QPainterPath stretched = NavigationGlyph::path(AppPage::timeline, QRectF(10, 20, 48, 24));
    // The counts must match before the loop, which uses the grid's indexes on all three paths.
    ASSERT_EQ(unit.elementCount(), grid.elementCount());
    ASSERT_EQ(stretched.elementCount(), grid.elementCount());
    for (int i = 0; i < grid.elementCount(); ++i) {
        EXPECT_DOUBLE_EQ(unit.elementAt(i).x, grid.elementAt(i).x);
        EXPECT_DOUBLE_EQ(unit.elementAt(i).y, grid.elementAt(i).y);
        EXPECT_DOUBLE_EQ(stretched.elementAt(i).x, grid.elementAt(i).x * 2 + 10);
        EXPECT_DOUBLE_EQ(stretched.elementAt(i).y, grid.elementAt(i).y + 20);
    }
}

TEST(SelectedNavigationGlyph, DetailStrokesCutIntoTheSolidShape)
{
    const QRectF grid(0, 0, 24, 24);
    // Sessions: the chevron and cursor are gaps inside the window; the title-bar stroke is solid.
    const QPainterPath sessions = SelectedNavigationGlyph::path(AppPage::sessions, grid);
    // Under the odd-even rule an area enclosed by two outlines counts as outside, so a stroke laid
    // over the solid shape becomes a gap.
    EXPECT_EQ(sessions.fillRule(), Qt::OddEvenFill);
    EXPECT_FALSE(sessions.contains(QPointF(13.5, 15))); // on the cursor line
    EXPECT_TRUE(sessions.contains(QPointF(13.5, 18))); // solid window below it
    EXPECT_TRUE(sessions.contains(QPointF(12, 2.5))); // the title-bar stroke
    // Projects: a gap across the folder at y 9.5, from x 5 to 19.
    const QPainterPath projects = SelectedNavigationGlyph::path(AppPage::projects, grid);
    EXPECT_FALSE(projects.contains(QPointF(12, 9.5)));
    EXPECT_TRUE(projects.contains(QPointF(12, 14)));
    EXPECT_TRUE(projects.contains(QPointF(3.6, 9.5))); // beyond the gap's round cap
    // Profile has no solid form.
    EXPECT_TRUE(SelectedNavigationGlyph::path(AppPage::profile, grid).isEmpty());
}

TEST(MenuBarIcon, BadgePunchesARingAroundTheDot)
{
    const QImage plain = MenuBarIcon::image(false);
    const QImage badged = MenuBarIcon::image(true);
    ASSERT_EQ(plain.size(), QSize(18, 16));
    // Accepts anything above 200 instead of exactly 255, which leaves room for soft edges.
    EXPECT_GT(qAlpha(plain.pixel(4, 12)), 200); // inside the lower left part
    EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(badged.pixel(14, 3)), 200); // the dot (12.5…17 × 1.5…6)
    // Both ring pixels lie just outside the dot's box: column 11 ends at x 12, left of 12.5,
    // column 17 starts at its right edge, and row 6 starts at its bottom edge.
    EXPECT_EQ(qAlpha(badged.pixel(11, 6)), 0); // the transparent ring of the hole
    EXPECT_EQ(qAlpha(badged.pixel(17, 6)), 0);
}

TEST(LaunchSplashTiming, ClosesOnTimeForEachCase)
{
    struct Case { double elapsed; bool ready; bool reduce; bool open; };
    // The pairs sit on either side of a limit: 2.3 when ready, 4.5 when not, and 0.45 with reduced
    // motion even when not ready. At 3.2, between the first two limits, readiness alone decides.
    const Case cases[] = {
        {2.29, true, false, false}, {2.3, true, false, true},
        {4.49, false, false, false}, {4.5, false, false, true},
        {3.2, true, false, true}, {3.2, false, false, false},
        {0.44, false, true, false}, {0.45, false, true, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LaunchSplashTiming::shouldOpen(c.elapsed, c.ready, c.reduce), c.open)
            << c.elapsed << " ready " << c.ready << " reduce " << c.reduce;
    EXPECT_DOUBLE_EQ(LaunchSplashTiming::closingDuration(false), 0.7);
    EXPECT_DOUBLE_EQ(LaunchSplashTiming::closingDuration(true), 0.2);
}

TEST(LaunchSplashArtwork, DrawsAnyCanvasAndIsGoneWhenRevealed)
{
    for (const QSize size : {QSize(1, 1), QSize(1220, 800)}) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so without this fill the alpha checks could read
        // leftovers.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        LaunchSplashArtwork::draw(painter, QSizeF(size), 2.0, 0.0, false);
        painter.end();
        // Before any reveal the splash covers even the corner pixel, at both sizes.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255) << size.width();
    }
    // Fully revealed: nothing left on the canvas.
    QImage image(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LaunchSplashArtwork::draw(painter, QSizeF(400, 300), 3.0, 1.0, false);
    // Finishes the painting before the pixels are read.
    painter.end();
    int visible = 0;
    // Samples every fifth pixel each way, 80 by 60 or 4800 points, so a leftover narrower than
    // that step could slip between them.
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            visible += qAlpha(image.pixel(x, y)) > 0;
    EXPECT_EQ(visible, 0);
}

// The splash on the scene graph (pictures of each shape, moved and faded) looks like the splash
// painted with paths, at moments of each phase: tiles flying in, pieces warming, the solid mark
// and the word, the ripple, and closing.
TEST(LaunchSplashCanvas, LooksLikeThePaintedArtworkThroughoutTheAnimation)
{
    const QSize size(900, 600);
    test::QmlHarness harness;
    // A fixed frozenElapsed holds the canvas at a chosen moment; the loop then moves it from one
    // moment to the next.
    ASSERT_TRUE(harness.loadData("import QtQuick\nimport Marl\nItem {\n LaunchSplashCanvas { objectName: \"canvas\";"
                                 " anchors.fill: parent; frozenElapsed: 0.5 }\n}\n", {}, size));
    QQuickItem *canvas = harness.item(QStringLiteral("canvas"));
    ASSERT_TRUE(canvas);
    for (const double t : {0.5, 1.0, 1.5, 2.0}) {
        SCOPED_TRACE(t);
        canvas->setProperty("frozenElapsed", t);
        harness.settle();
        // The name carries tenths: 0.5 gives splash-5 and 2.0 gives splash-20.
        const QString path = harness.grab(QStringLiteral("splash-%1").arg(int(t * 10)));
        QImage drawn(path);
        ASSERT_FALSE(drawn.isNull());
        // Brings the grab to the painted image's format and size, whatever scale it was saved at,
        // so that pixels can be compared one to one.
        drawn = drawn.convertToFormat(QImage::Format_RGB32).scaled(size);
        QImage painted(size, QImage::Format_RGB32);
        painted.fill(Qt::black);
        QPainter painter(&painted);
        LaunchSplashArtwork::draw(painter, QSizeF(size), t, 0, false);
        painter.end();
        // Cuts the four characters of ".png" and saves the painted picture beside the grabbed one,
        // which helps when a comparison fails.
        painted.save(path.chopped(4) + QStringLiteral("-painted.png"));
        double difference = 0;
        int far = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = painted.pixel(x, y);
                // Takes the largest of the three channel differences, so an error in one colour is
                // not averaged away by the other two.
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                difference += d;
                far += d > 48;
            }
        }
        // At 900 by 600 there are 540000 pixels, so fewer than 1080 may differ by more than 48
        // levels. The mean catches a faint difference spread over the picture, the count a strong
        // one in a small area.
        const double pixels = double(size.width()) * size.height();
        EXPECT_LT(difference / pixels, 1.0) << "the mean difference of a channel, in levels";
        EXPECT_LT(far / pixels, 0.002) << "pixels far from the painted artwork (edges only)";
    }
}

TEST(SymbolIcon, MapsSymbolNamesThroughTheOneTable)
{
    EXPECT_EQ(SymbolIcon::iconFor(QStringLiteral("xmark")), QStringLiteral("x"));
    EXPECT_EQ(SymbolIcon::iconFor(QStringLiteral("checkmark.circle.fill")), QStringLiteral("circle-check"));
    EXPECT_FALSE(SymbolIcon::iconFor(QStringLiteral("no.such.symbol")));
    const QByteArray svg = SymbolIcon::svgFor(QStringLiteral("xmark"), QColor(0x12, 0x34, 0x56));
    if (!svg.isEmpty()) { // bundled when the npm assets are installed
        // The requested colour has to replace currentColor in the SVG text. Its hex digits contain
        // no letters, so the check does not depend on their case.
        EXPECT_TRUE(svg.contains("#123456"));
        EXPECT_FALSE(svg.contains("currentColor"));
    }
}

#include "Shell/LaunchOptions.h"
#include "Shell/QuietPalette.h"

TEST(QuietPalette, FollowsTheThemeAppearance)
{
    FakeAppearance appearance(Appearance::light);
    Theme::use(&appearance);
    QuietPalette palette;
    EXPECT_EQ(palette.canvas(), QColor(0xF7, 0xF5, 0xF0));
    // The spy is attached after construction, so it counts only the switch to dark.
    QSignalSpy changed(&palette, &QuietPalette::appearanceChanged);
    appearance.set(Appearance::dark);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(palette.canvas(), QColor(0x18, 0x19, 0x1C));
    EXPECT_NEAR(palette.scrim().alphaF(), 0.45, 0.005);
    Theme::use(nullptr);
}

TEST(LaunchOptions, PreviewModeOnlyForOne)
{
    EXPECT_TRUE(previewModeFromEnvironment("1"));
    // Near misses that a numeric or trimming parse would accept, such as "01" and "1 ", have to be
    // refused as well.
    for (const char *value : {"", "0", "01", "true", "1 ", "yes"})
        EXPECT_FALSE(previewModeFromEnvironment(value)) << value;
}
