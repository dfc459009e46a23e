/*
 * Checks what the root view puts on screen as the model moves through loading, onboarding, the
 * shell and a blocking update, and how the launch splash runs over it. Tests set the account or
 * update state on the model, move time with advance(), and read the root's content property, the
 * items present and the screen names the model recorded. Content and splash are separate: the
 * content may already be the shell while the splash still covers it and keeps it disabled. Screens
 * are recorded only once the user can see them.
 */
#include "ShellFixture.h"

#include <QAccessible>

namespace {

// Some checks read this straight after a change to the model, with no settle(), so the property
// has to follow the model at once. Items that are built or removed are looked up after settle().
QString shownContent(marl::test::QmlHarness &ui)
{
    return ui.root()->property("content").toString();
}

} // namespace

TEST_F(ShellFixture, RootViewShowsTheFirstThingThatHolds)
{
    ASSERT_TRUE(loadRoot());
    // Start-up: the account is loading, the mark breathes and the splash covers it.
    EXPECT_EQ(shownContent(ui()), QStringLiteral("loading"));
    ASSERT_NE(ui().item(QStringLiteral("rootView.loading")), nullptr);
    EXPECT_TRUE(ui().item(QStringLiteral("launchSplash")));
    EXPECT_FALSE(ui().item(QStringLiteral("rootView.content"))->isEnabled());

    model.setSignedOut();
    EXPECT_EQ(shownContent(ui()), QStringLiteral("onboarding"));

    // Signing in is not enough to reach the shell: onboarding stays until its own flag is cleared
    // as well.
    model.setSignedIn(QStringLiteral("u1"), QStringLiteral("a@example.com"), QStringLiteral("A"), QStringLiteral("A"));
    EXPECT_EQ(shownContent(ui()), QStringLiteral("onboarding")); // onboarding not complete yet
    model.setNeedsOnboarding(false);
    EXPECT_EQ(shownContent(ui()), QStringLiteral("shell"));

    // A blocking required update replaces everything, the splash included.
    model.updatesOffer();
    ui().settle();
    EXPECT_EQ(shownContent(ui()), QStringLiteral("update"));
    EXPECT_EQ(ui().item(QStringLiteral("launchSplash")), nullptr);
    EXPECT_NE(ui().item(QStringLiteral("requiredUpdate")), nullptr);

    // When the block ends the splash still runs once.
    model.updatesCurrent();
    ui().settle();
    EXPECT_EQ(shownContent(ui()), QStringLiteral("shell"));
    EXPECT_NE(ui().item(QStringLiteral("launchSplash")), nullptr);
}

TEST_F(ShellFixture, SplashEndsWhenReadyAndThenTheFirstScreenIsRecorded)
{
    model.setSignedIn(QStringLiteral("u1"), {}, QStringLiteral("Ada"), QStringLiteral("A"));
    model.setNeedsOnboarding(false);
    ASSERT_TRUE(loadRoot());
    EXPECT_TRUE(model.screens.isEmpty());
    // The splash should end at 3.0 s, so this stops 100 ms short. The loop then adds at most ten
    // steps of 16 ms, which allows an end up to 3.06 s and leaves room for the last frames.
    advance(2900);
    EXPECT_FALSE(model.launchSplashFinished());
    for (int i = 0; i < 10 && !model.launchSplashFinished(); ++i)
        advance(16);
    EXPECT_TRUE(model.launchSplashFinished()); // 2.3 s + 0.7 s
    ui().settle();
    // The list was empty under the splash, and home is added only when the splash has gone.
    EXPECT_EQ(model.screens, QStringList{QStringLiteral("home")});
    EXPECT_EQ(ui().item(QStringLiteral("launchSplash")), nullptr);
    EXPECT_TRUE(ui().item(QStringLiteral("rootView.content"))->isEnabled());
}

TEST_F(ShellFixture, SplashWaitsForTheAccountButNotPastItsLimit)
{
    ASSERT_TRUE(loadRoot()); // the account stays loading
    // Same pattern for the longer limit: 4.5 s and 0.7 s make 5.2 s, and the loop gives it until
    // 5.26 s.
    advance(5100);
    EXPECT_FALSE(model.launchSplashFinished());
    for (int i = 0; i < 10 && !model.launchSplashFinished(); ++i)
        advance(16);
    EXPECT_TRUE(model.launchSplashFinished()); // 4.5 s + 0.7 s
    ui().settle();
    EXPECT_TRUE(model.screens.isEmpty()); // still loading: no screen
}

TEST_F(ShellFixture, EscapeOrAClickSkipsTheSplash)
{
    ASSERT_TRUE(loadRoot());
    advance(500);
    ui().keyClick(Qt::Key_Escape);
    // Read with no advance() after the key, so skipping has to finish the splash at once, without
    // the closing 0.7 s.
    EXPECT_TRUE(model.launchSplashFinished());
}

TEST_F(ShellFixture, ScreenEventsFollowWhatTheUserSees)
{
    model.signInReady();
    ASSERT_TRUE(loadRoot());
    // Settling after each change keeps them apart, so every change of screen can be recorded by
    // itself.
    const auto step = [&](auto change) {
        change();
        ui().settle();
    };
    step([&] { model.setPageName(QStringLiteral("timeline")); });
    step([&] { model.setPageName(QStringLiteral("timeline")); }); // no change, no event
    step([&] { model.setShowingChatSearch(true); });
    step([&] { model.setShowingChatSearch(false); });
    // Signing out closes the chat search and leads to onboarding.
    step([&] { model.setShowingChatSearch(true); });
    step([&] { model.setSignedOut(); });
    EXPECT_FALSE(model.showingChatSearch());
    // Closing the search records timeline a second time, because that page is seen again. Signing
    // out with the search open goes straight from chat_search to onboarding: the search closes
    // too, but the page behind it must not be recorded in between.
    EXPECT_EQ(model.screens, (QStringList{QStringLiteral("home"), QStringLiteral("timeline"), QStringLiteral("chat_search"),
                                          QStringLiteral("timeline"), QStringLiteral("chat_search"),
                                          QStringLiteral("onboarding")}));
}

TEST_F(ShellFixture, TheUpdateCheckSheetShowsTheStatusAndCloses)
{
    model.signInReady();
    ASSERT_TRUE(loadRoot());
    // Settles the required update first, so that it does not block the shell. The manual check
    // then starts a new look at the feed, which the second updatesCurrent() answers.
    model.updatesCurrent();
    model.checkForUpdates();
    ui().settle();
    EXPECT_TRUE(model.updates()->checkingFeed());
    model.updatesCurrent(); // the check the sheet started
    ui().settle();
    EXPECT_EQ(ui().property(QStringLiteral("updateCheck.status"), "text").toString(), QStringLiteral("Marl is up to date."));
    ui().grab(QStringLiteral("update-check-sheet"));
    ASSERT_TRUE(ui().click(QStringLiteral("updateCheck.done")));
    EXPECT_FALSE(model.updates()->showsManualCheck());
}

TEST_F(ShellFixture, SplashPictures)
{
    ASSERT_TRUE(loadRoot());
    for (double t : {0.6, 1.2, 2.0}) {
        // Each picture is taken at a set frozenElapsed and not by moving the clock.
        ui().setProperty(QStringLiteral("launchSplash"), "frozenElapsed", t);
        ui().grab(QStringLiteral("splash-%1").arg(t));
    }
}

// Under the search palette the page is out of the accessibility tree and disabled; it comes back when
// the palette closes.
TEST_F(ShellFixture, ThePageBehindTheSearchPaletteLeavesTheTree)
{
    model.signInReady();
    ASSERT_TRUE(loadRoot());
    QQuickItem *shell = ui().item(QStringLiteral("rootView.shell"));
    ASSERT_NE(shell, nullptr);
    // This one interface is asked before, during and after the search, so the shell item has to
    // live through it. A shell destroyed and built again would leave the pointer stale.
    QAccessibleInterface *page = QAccessible::queryAccessibleInterface(shell);
    ASSERT_NE(page, nullptr);
    EXPECT_GT(page->childCount(), 0);
    EXPECT_FALSE(page->state().disabled);

    model.setShowingChatSearch(true);
    ui().settle();
    EXPECT_EQ(page->childCount(), 0);
    EXPECT_EQ(page->child(0), nullptr);
    EXPECT_TRUE(page->state().disabled);

    model.setShowingChatSearch(false);
    ui().settle();
    EXPECT_GT(page->childCount(), 0);
    EXPECT_FALSE(page->state().disabled);
}
