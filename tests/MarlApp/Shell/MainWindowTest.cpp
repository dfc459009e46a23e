/*
 * Loads Shell/Main.qml through a bare QmlHarness, with no model set up by the test, and checks the
 * window's title, its exact size and that it can be drawn to an image.
 */
#include "QmlHarness.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

using marl::test::QmlHarness;

TEST(MainWindow, OpensAtItsDesignedSizeAndTitle)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.load(QStringLiteral("Shell/Main.qml")));
    QQuickWindow *window = harness.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Marl"));
    EXPECT_EQ(window->size(), QSize(1220, 800));

    const QImage image(harness.grab(QStringLiteral("main-window")));
    ASSERT_FALSE(image.isNull());
}
