#include "Appearance/FakeAppearance.h"
#include "Components/Theme.h"
#include "Components/ViewClock.h"
#include "Runtime/VirtualClock.h"
#include "FakeAppModel.h"
#include "QmlHarness.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>

using marl::test::QmlHarness;

namespace {

const QByteArray kGallery = R"(
import QtQuick
import Marl

Rectangle {
    width: 720
    height: 560
    color: Theme.sidebar
    Column {
        x: 24; y: 24; width: 672; spacing: 14
        PageHeader { width: parent.width; title: "Sessions"; subtitle: "Running on this Mac"
            QuietButton { text: "Refresh" } }
        Card {
            width: parent.width
            padding: 16
            Row {
                spacing: 12
                Avatar { objectName: "avatar.user"; size: 40; hasUser: true; initials: "AL"; displayName: "Ada Lovelace" }
                Avatar { objectName: "avatar.none"; size: 40 }
                StatePill { objectName: "pill.ready"; state: "ready" }
                StatePill { objectName: "pill.busy"; state: "busy" }
                StatePill { objectName: "pill.offline"; state: "offline" }
                StatePill { objectName: "pill.setup"; state: "setup" }
                StatePill { objectName: "pill.viewOnly"; state: "viewOnly" }
            }
        }
        Card {
            width: parent.width
            InfoRow { width: parent.width; label: "Status"; value: "Connected"; valueColor: Theme.success }
            InfoRow { width: parent.width; label: "Device"; value: "workstation" }
            SettingToggle { objectName: "toggle"; width: parent.width; title: "Let assistants run without asking"; isOn: true }
        }
        Row {
            spacing: 12
            PrimaryButton { text: "Connect" }
            SecondaryButton { text: "Not now" }
            PrimaryButton { text: "Disabled"; enabled: false }
            QuietButton { text: "Quiet, disabled"; enabled: false }
        }
        InlineMarkdownText { objectName: "markdown"; width: parent.width
            markdown: "Run **tests** with `./marl test`, see [the guide](https://example.com) or [this](javascript:x)." }
        Row {
            spacing: 12
            StatusDot { color: Theme.success }
            StatusDot { color: Theme.accent; pulsing: true }
            ProviderGlyph { provider: "codex"; size: 18 }
        }
        EmptyState { width: parent.width; height: 140; symbol: "magnifyingglass"; title: "No sessions"; message: "Start one in a terminal and it shows up here." }
    }
}
)";

} // namespace

TEST(Components, GalleryLooksRightAndFollowsItsRules)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kGallery));
    EXPECT_EQ(ui.property(QStringLiteral("avatar.initials"), "text").toString(), QStringLiteral("AL"));
    const auto avatars = ui.objects(QStringLiteral("avatar.initials"));
    ASSERT_EQ(avatars.size(), 2u);
    EXPECT_EQ(avatars[1]->property("text").toString(), QStringLiteral("M"));
    EXPECT_NEAR(avatars[0]->property("font").value<QFont>().pixelSize(), 15, 0.5); // 0.38 × 40
    const std::pair<const char *, const char *> pills[] = {
        {"pill.ready", "Ready"}, {"pill.busy", "Working"}, {"pill.offline", "Closed"},
        {"pill.setup", "Needs setup"}, {"pill.viewOnly", "View only"},
    };
    for (const auto &[pill, label] : pills) {
        QObject *item = ui.object(QString::fromLatin1(pill));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->property("entry").toList().value(0).toString(), QString::fromLatin1(label));
    }
    // Only the web link is a link.
    const QString html = ui.property(QStringLiteral("markdown"), "text").toString();
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://example.com\"")));
    EXPECT_FALSE(html.contains(QStringLiteral("javascript")));
    ui.grab(QStringLiteral("gallery"));
}

// A pulsing dot reads the desktop's reduce-motion setting wherever it is placed: with less motion
// it shows the still dot only, and nothing animates; nor does it while its window is hidden.
TEST(Components, PulsingDotsFollowTheDesktopsReduceMotionAndStopWhileHidden)
{
    marl::FakeAppearance appearance;
    marl::Theme::use(&appearance);
    {
        QmlHarness ui;
        ASSERT_TRUE(ui.loadData(R"(
import QtQuick
import Marl
Row {
    StatusDot { objectName: "dot"; color: Theme.accent; pulsing: true }
    StatePill { state: "busy" }
}
)"));
        QObject *dot = ui.object(QStringLiteral("dot"));
        ASSERT_TRUE(dot);
        ui.window()->requestActivate();
        ASSERT_TRUE(ui.waitFor([&] { return ui.window()->isActive(); }));
        const auto pulses = [dot] { return dot->property("moving").toBool(); };
        const auto rings = ui.objects(QStringLiteral("statusDot.ring"));
        ASSERT_EQ(rings.size(), 2u);
        for (QObject *ring : rings)
            EXPECT_TRUE(qobject_cast<QQuickItem *>(ring)->isVisible());
        EXPECT_TRUE(pulses());
        // The window closed to the tray: nothing pulses where nobody sees it, and it goes on once shown.
        ui.window()->hide();
        ui.settle();
        EXPECT_FALSE(pulses());
        ui.window()->show();
        ui.settle();
        EXPECT_TRUE(pulses());

        appearance.setReduceMotion(true);
        ui.settle();
        for (QObject *ring : rings)
            EXPECT_FALSE(qobject_cast<QQuickItem *>(ring)->isVisible());
        EXPECT_FALSE(pulses());
    }
    marl::Theme::use(nullptr);
}

namespace {

// Frames the window draws while `work` runs, counted as the renderer finishes them.
int framesWhile(QQuickWindow *window, const std::function<void()> &work)
{
    int frames = 0;
    const auto counting = QObject::connect(window, &QQuickWindow::afterRendering, window, [&] { ++frames; }, Qt::DirectConnection);
    work();
    QObject::disconnect(counting);
    return frames;
}

} // namespace

// A working session's dot asks for one frame a step of its ring, a few a cycle, and none between
// steps; while its window is not the active one it asks for none. (A smooth ring asked for a frame
// sixty times a second for as long as a session worked.)
TEST(Components, APulsingDotDrawsAFewFramesACycleAndNoneWhileTheWindowIsInactive)
{
    marl::FakeAppearance appearance;
    marl::Theme::use(&appearance);
    marl::VirtualClock clock;
    marl::ViewClock::use(&clock);
    {
        QmlHarness ui;
        ASSERT_TRUE(ui.loadData(R"(
import QtQuick
import Marl
Rectangle {
    width: 120
    height: 40
    color: Theme.sidebar
    StatusDot { objectName: "dot"; color: Theme.accent; pulsing: true }
}
)"));
        QObject *dot = ui.object(QStringLiteral("dot"));
        ASSERT_TRUE(dot);
        ui.window()->requestActivate();
        ASSERT_TRUE(ui.waitFor([&] { return ui.window()->isActive(); }));
        ASSERT_TRUE(dot->property("moving").toBool());
        const int steps = dot->property("steps").toInt();
        const auto interval = std::chrono::milliseconds(dot->property("stepInterval").toInt());
        ASSERT_GE(steps, 2);
        // The frames of the first show are drawn.
        ui.settle();
        QTest::qWait(100);

        // Nothing is due on the views' clock: the page stays still however long it is looked at.
        EXPECT_EQ(framesWhile(ui.window(), [] { QTest::qWait(300); }), 0);

        // Three cycles: at most a frame a step, and the ring went round.
        QList<int> seen;
        const int frames = framesWhile(ui.window(), [&] {
            for (int i = 0; i < 3 * steps; ++i) {
                clock.advance(interval);
                ui.settle();
                // Time for the renderer to draw what the step asked (and for a ring that moved on
                // its own to ask for more).
                QTest::qWait(30);
                if (!seen.contains(dot->property("step").toInt()))
                    seen.append(dot->property("step").toInt());
            }
        });
        EXPECT_GT(frames, 0);
        EXPECT_LE(frames, 3 * steps);
        EXPECT_EQ(seen.size(), steps);

        // Another window is active: the ring stands still and the page draws nothing.
        QQuickWindow other;
        other.resize(40, 40);
        other.show();
        other.requestActivate();
        ASSERT_TRUE(ui.waitFor([&] { return other.isActive() && !ui.window()->isActive(); }));
        EXPECT_FALSE(dot->property("moving").toBool());
        ui.settle();
        QTest::qWait(100);
        const int step = dot->property("step").toInt();
        EXPECT_EQ(framesWhile(ui.window(), [&] {
                      for (int i = 0; i < 3 * steps; ++i) {
                          clock.advance(interval);
                          ui.settle();
                          QTest::qWait(30);
                      }
                  }),
                  0);
        EXPECT_EQ(dot->property("step").toInt(), step);

        // Back to the window: it goes on.
        ui.window()->requestActivate();
        ASSERT_TRUE(ui.waitFor([&] { return ui.window()->isActive(); }));
        clock.advance(interval);
        ui.settle();
        EXPECT_NE(dot->property("step").toInt(), step);
    }
    marl::ViewClock::use(nullptr);
    marl::Theme::use(nullptr);
}
