#include "Appearance/FakeAppearance.h"
#include "Components/Theme.h"
#include "FakeAppModel.h"
#include "QmlHarness.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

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
        const auto pulses = [dot] {
            for (QObject *child : dot->children()) {
                if (child->inherits("QQuickAbstractAnimation"))
                    return child->property("running").toBool();
            }
            return false;
        };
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
