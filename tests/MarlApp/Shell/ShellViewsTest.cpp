/*
 * Renders the shell on the fake model and saves pictures: the whole window page by page, then the
 * rail alone. The checks ask only that a grab returned a path; no picture is compared with a
 * reference.
 */
#include "ShellFixture.h"

#include <QQuickWindow>
#include <QQmlEngine>

TEST_F(ShellFixture, ShellScreenshotsOfEveryPage)
{
    model.signInReady();
    model.setPendingDecisionCount(3);
    model.setMeetingsRecording(true);
    ASSERT_TRUE(loadRoot());
    for (const char *page : {"home", "timeline", "meetings", "sessions", "projects", "awake", "profile"}) {
        model.setPageName(QString::fromLatin1(page));
        ui().settle();
        EXPECT_FALSE(ui().grab(QStringLiteral("shell-") + QString::fromLatin1(page)).isEmpty());
    }
    // The page is still profile, the last of the loop, so the dark picture shows that one.
    appearance.set(marl::Appearance::dark);
    model.showNotice(QStringLiteral("success"), QStringLiteral("Your new Claude session is connected."));
    advance(400);
    ui().grab(QStringLiteral("shell-dark-notice"));
}

TEST_F(ShellFixture, RailCloseUp)
{
    model.signInReady();
    model.setPendingDecisionCount(12);
    model.setMeetingsRecording(true);
    model.setAwakeActive(true);
    model.setPageName(QStringLiteral("sessions"));
    ASSERT_TRUE(ui().load(QStringLiteral("Shell/NavigationRail.qml"), {}, QSize(78, 560)));
    EXPECT_FALSE(ui().grab(QStringLiteral("rail")).isEmpty());
}
