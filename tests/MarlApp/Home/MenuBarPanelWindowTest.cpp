/*
 * Checks where MenuBarPanelWindow::placement puts the panel on a 1920 by 1080 screen, from the
 * tray icon's rectangle or, when that is empty, from the pointer.
 */
#include "Home/MenuBarPanelWindow.h"

#include <gtest/gtest.h>

using marl::MenuBarPanelWindow;

// An icon at x 1890 has its centre at 1901, so a centred panel would run from 1741 to 2061; it is
// moved left to 1920 - 320 = 1600.
TEST(MenuBarPanelWindow, PlacedUnderATopTrayIconAndInsideTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize panel(320, 400);
    // Centred under the icon.
    EXPECT_EQ(MenuBarPanelWindow::placement(QRect(1000, 0, 24, 24), panel, screen, {}), QPoint(1011 - 160, 30));
    // Near the right edge it is pushed back inside.
    EXPECT_EQ(MenuBarPanelWindow::placement(QRect(1890, 0, 24, 24), panel, screen, {}), QPoint(1600, 30));
    // A bottom panel opens upwards.
    EXPECT_EQ(MenuBarPanelWindow::placement(QRect(100, 1056, 24, 24), panel, screen, {}), QPoint(0, 1056 - 6 - 400));
}

TEST(MenuBarPanelWindow, WithoutTheIconsGeometryItOpensNearThePointer)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize panel(320, 400);
    EXPECT_EQ(MenuBarPanelWindow::placement(QRect(), panel, screen, QPoint(500, 20)), QPoint(506, 26));
    // Both edges are passed here: 1906 + 320 exceeds 1920 and 1006 + 400 exceeds 1080, which gives
    // 1600 and 680.
    EXPECT_EQ(MenuBarPanelWindow::placement(QRect(), panel, screen, QPoint(1900, 1000)), QPoint(1600, 680));
}
