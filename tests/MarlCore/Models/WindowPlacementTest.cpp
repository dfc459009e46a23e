#include "Models/WindowPlacement.h"

#include "ModelsTestSupport.h"

#include <gtest/gtest.h>

using namespace marl;
namespace WP = WindowPlacement;

namespace {

WP::Display display(const QString &id, const QRectF &frame, bool fullScreen = false)
{
    return WP::Display{id, frame, frame.adjusted(0, 25, 0, -60), fullScreen};
}

const QRectF mainFrame(0, 0, 1440, 900);
const QRectF sideFrame(1440, 0, 1920, 1080);

} // namespace

TEST(WindowPlacement, Decide)
{
    const QList<WP::Display> displays = {display("main", mainFrame), display("side", sideFrame)};
    const WP::Saved saved(QStringLiteral("side"), 100, 100, 800, 600);
    const QRectF target(1540, 100, 800, 600);

    EXPECT_EQ(WP::decide(std::nullopt, {}, displays, false), WP::Decision(WP::Keep{}));
    EXPECT_EQ(WP::decide(saved, {}, {}, false), WP::Decision(WP::Keep{}));
    EXPECT_EQ(WP::decide(WP::Saved("gone", 0, 0, 10, 10), {}, displays, false), WP::Decision(WP::Keep{}));
    EXPECT_EQ(WP::decide(saved, QRectF(0, 0, 10, 10), displays, false), WP::Decision(WP::Move{target}));
    EXPECT_EQ(WP::decide(saved, target.adjusted(0.9, -0.9, 0.9, 0), displays, false), WP::Decision(WP::Keep{}));
    EXPECT_EQ(WP::decide(saved, target.translated(1, 0), displays, false), WP::Decision(WP::Move{target}));
    EXPECT_EQ(WP::decide(saved, QRectF(target.topLeft(), QSizeF(800, 601)), displays, false), WP::Decision(WP::Move{target}));

    const QList<WP::Display> busy = {display("side", sideFrame, true)};
    EXPECT_EQ(WP::decide(saved, {}, busy, false), WP::Decision(WP::Wait{}));
    EXPECT_EQ(WP::decide(saved, {}, busy, true), WP::Decision(WP::Keep{}));

    // Too large: shrunk to the visible area; hanging over: pushed inside.
    EXPECT_EQ(WP::decide(WP::Saved("main", 0, 0, 3000, 3000), {}, displays, false),
              WP::Decision(WP::Move{QRectF(0, 25, 1440, 815)}));
    EXPECT_EQ(WP::decide(WP::Saved("main", 1000, 800, 600, 400), {}, displays, false),
              WP::Decision(WP::Move{QRectF(840, 440, 600, 400)}));
}

TEST(WindowPlacement, FitAndNearlyEqual)
{
    const QRectF area(0, 0, 100, 100);
    EXPECT_EQ(WP::fit(QRectF(10, 10, 20, 20), area), QRectF(10, 10, 20, 20));
    EXPECT_EQ(WP::fit(QRectF(-10, 90, 20, 20), area), QRectF(0, 80, 20, 20));
    EXPECT_EQ(WP::fit(QRectF(-10, -10, 200, 50), area), QRectF(0, 0, 100, 50));
    EXPECT_TRUE(WP::nearlyEqual(QRectF(0, 0, 10, 10), QRectF(0.99, -0.99, 10.5, 9.5)));
    EXPECT_FALSE(WP::nearlyEqual(QRectF(0, 0, 10, 10), QRectF(1, 0, 10, 10)));
    EXPECT_FALSE(WP::nearlyEqual(QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 11)));
}

TEST(WindowPlacement, CoverageAndFullScreen)
{
    const QRectF screen(0, 0, 1600, 1600); // one sample cell is 100 x 100
    EXPECT_EQ(WP::coverage(screen, {QRectF(-10, -10, 2000, 2000)}), 1.0);
    EXPECT_EQ(WP::coverage(screen, {QRectF(0, 0, 800, 1600)}), 0.5);
    EXPECT_EQ(WP::coverage(QRectF(0, 0, 0, 100), {QRectF(-10, -10, 2000, 2000)}), 0.0);
    EXPECT_EQ(WP::coverage(screen, {QRectF(0, 0, 800, 1600), QRectF(0, 0, 800, 1600)}), 0.5);

    // 230 of 256 samples: 14 full columns (224) plus 6 samples of the 15th; 231 with 7.
    const QList<QRectF> covers230 = {QRectF(0, 0, 1400, 1600), QRectF(1400, 0, 100, 600)};
    const QList<QRectF> covers231 = {QRectF(0, 0, 1400, 1600), QRectF(1400, 0, 100, 700)};
    EXPECT_DOUBLE_EQ(WP::coverage(screen, covers230), 230 / 256.0);
    EXPECT_FALSE(WP::showsFullScreenApp(screen, {}, covers230));
    EXPECT_TRUE(WP::showsFullScreenApp(screen, {}, covers231));

    const QList<QRectF> everything = {QRectF(0, 0, 1600, 1600)};
    EXPECT_FALSE(WP::showsFullScreenApp(screen, {QRectF(0, 1.5, 1600, 24)}, everything));
    EXPECT_TRUE(WP::showsFullScreenApp(screen, {QRectF(0, 2, 1600, 24)}, everything));
    EXPECT_TRUE(WP::showsFullScreenApp(screen, {QRectF(1600, 0, 1600, 24)}, everything)); // another display's bar
}

TEST(WindowPlacement, Legacy)
{
    const QList<WP::Display> displays = {display("main", mainFrame), display("side", sideFrame)};
    EXPECT_EQ(WP::legacy(QStringLiteral("1500 100 800 600 0 0 1920 1080"), displays),
              WP::Saved("side", 60, 100, 800, 600));
    EXPECT_EQ(WP::legacy(QStringLiteral("  1500   100  800 600 "), displays), WP::Saved("side", 60, 100, 800, 600));
    EXPECT_EQ(WP::legacy(QStringLiteral("10 x 20 300 200"), displays), WP::Saved("main", 10, 20, 300, 200));
    EXPECT_FALSE(WP::legacy(QStringLiteral("10 20 300"), displays));
    EXPECT_FALSE(WP::legacy(QStringLiteral("10 20 0 200"), displays));
    EXPECT_FALSE(WP::legacy(QStringLiteral("10\t20 30 40 50"), displays)); // the tab joins two pieces
    EXPECT_FALSE(WP::legacy(QStringLiteral("5000 5000 100 100"), displays));
    EXPECT_FALSE(WP::legacy(std::nullopt, displays));
    // A centre on the shared edge belongs to the display that begins there.
    EXPECT_EQ(WP::legacy(QStringLiteral("1340 0 200 100"), displays)->display, QStringLiteral("side"));
}

TEST(WindowPlacement, SavedJson)
{
    const WP::Saved saved("disp-1", 1.5, -2, 800, 600);
    const QJsonObject json = saved.toJson();
    EXPECT_EQ(json.keys(), (QStringList{"display", "height", "width", "x", "y"}));
    EXPECT_EQ(WP::Saved::fromJson(json), saved);
    QJsonObject extra = json;
    extra["other"] = 1;
    EXPECT_EQ(WP::Saved::fromJson(extra), saved);
    for (const char *key : {"display", "x", "y", "width", "height"}) {
        QJsonObject missing = json;
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(WP::Saved::fromJson(missing)) << key;
        QJsonObject wrong = json;
        wrong[QLatin1String(key)] = true;
        EXPECT_FALSE(WP::Saved::fromJson(wrong)) << key;
    }
}
