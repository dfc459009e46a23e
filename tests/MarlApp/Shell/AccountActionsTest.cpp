/*
 * Drives the account menu through real mouse clicks and checks what its items say and what
 * choosing them does to the model. The fixture signs an account in and loads the root before each
 * test body. A right click on the profile button then opens the menu, and effects are read back
 * from the model's counters and page name. A test that changes the model while the menu is open
 * settles the UI before it reads an item again.
 */
#include "ShellFixture.h"

#include <QQuickItem>

class AccountActionsTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        model.signInReady(QStringLiteral("ada@example.com"));
        ASSERT_TRUE(loadRoot());
    }
    // Waits for "opened", which a Popup sets only once its enter transition is over, so a click
    // that follows does not land on a moving item.
    void openMenu()
    {
        ASSERT_TRUE(ui().click(QStringLiteral("navigation.profile"), Qt::RightButton));
        ASSERT_TRUE(ui().waitFor([&] { return ui().property(QStringLiteral("accountActions"), "opened").toBool(); }));
    }
    void choose(const QString &item)
    {
        openMenu();
        ASSERT_TRUE(ui().click(item));
    }
    QString text(const QString &item) { return ui().property(item, "text").toString(); }
};

TEST_F(AccountActionsTest, NamesTheAccountAndOffersItsActions)
{
    openMenu();
    EXPECT_EQ(text(QStringLiteral("accountActions.account")), QStringLiteral("ada@example.com"));
    // The account row is a label, not a choice, so it stays disabled.
    EXPECT_FALSE(ui().property(QStringLiteral("accountActions.account"), "enabled").toBool());
    EXPECT_EQ(text(QStringLiteral("accountActions.settings")), QStringLiteral("Settings"));
    EXPECT_EQ(text(QStringLiteral("accountActions.awake")), QStringLiteral("Lid-Closed Mode…"));
    EXPECT_EQ(text(QStringLiteral("accountActions.checkForUpdates")), QStringLiteral("Check for Updates"));
    EXPECT_EQ(text(QStringLiteral("accountActions.signOut")), QStringLiteral("Sign Out"));
    ui().grab(QStringLiteral("account-menu"));

    // The menu is still open here, so the new texts can only come from bindings that follow the
    // model.
    model.setAwakeHolding(true);
    // With a null string where the address goes, the row falls back to the name.
    model.setSignedIn(QStringLiteral("u2"), QString(), QStringLiteral("Grace Hopper"), QStringLiteral("GH"));
    ui().settle();
    EXPECT_EQ(text(QStringLiteral("accountActions.awake")), QStringLiteral("Turn Off Lid-Closed Mode"));
    EXPECT_EQ(text(QStringLiteral("accountActions.account")), QStringLiteral("Grace Hopper"));
    model.setHasUser(false);
    ui().settle();
    EXPECT_EQ(text(QStringLiteral("accountActions.account")), QStringLiteral("Marl account"));
}

TEST_F(AccountActionsTest, SettingsOpensTheProfilePage)
{
    model.setShowingChatSearch(true);
    model.setShowingChatSearch(false);
    choose(QStringLiteral("accountActions.settings"));
    EXPECT_EQ(model.settingsCalls, 1);
    EXPECT_EQ(model.pageName(), QStringLiteral("profile"));
}

// One item does two things: with no hold it opens the awake page, with a hold it ends the hold.
// The page is already "awake" at the second choice, so the counter has to tell them apart.
TEST_F(AccountActionsTest, LidClosedItemDecidesFromTheHoldWhenChosen)
{
    choose(QStringLiteral("accountActions.awake"));
    EXPECT_EQ(model.pageName(), QStringLiteral("awake"));
    EXPECT_EQ(model.awakeTurnOffs, 0);

    model.setAwakeHolding(true);
    choose(QStringLiteral("accountActions.awake"));
    EXPECT_EQ(model.awakeTurnOffs, 1);
}

TEST_F(AccountActionsTest, HelpLinksFollowTheEnvironment)
{
    model.setWebsiteURL(QUrl(QStringLiteral("https://marl.example")));
    EXPECT_EQ(model.helpURL(), QUrl(QStringLiteral("https://marl.example/macapp")));
    model.setEnvironmentKind(QStringLiteral("development"));
    EXPECT_EQ(model.helpURL(), QUrl(QStringLiteral("https://marl.example/macappdev")));

    openMenu();
    ASSERT_TRUE(QMetaObject::invokeMethod(ui().object(QStringLiteral("accountActions.help")), "open"));
    // The submenu's item may not exist yet, so the null test must come before isVisible().
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("accountActions.support")) != nullptr
                                          && ui().item(QStringLiteral("accountActions.support"))->isVisible(); }));
    ASSERT_TRUE(ui().click(QStringLiteral("accountActions.support")));
    // Fatal on purpose, as the next line indexes the list.
    ASSERT_EQ(model.openedLinks.size(), 1);
    EXPECT_EQ(model.openedLinks[0].scheme(), QStringLiteral("mailto"));
}

TEST_F(AccountActionsTest, SignOutGoesHomeFirstButNotInPreview)
{
    model.setPageName(QStringLiteral("timeline"));
    choose(QStringLiteral("accountActions.signOut"));
    EXPECT_EQ(model.signOutCalls, 1);
    EXPECT_EQ(model.pageName(), QStringLiteral("home"));

    model.setPreviewMode(true);
    // The first sign-out left the model signed out, so it needs an account again before the
    // preview case.
    model.signInReady();
    model.setPageName(QStringLiteral("timeline"));
    ui().settle();
    choose(QStringLiteral("accountActions.signOut"));
    // In preview the page stays put, yet the account still ends up signed out.
    EXPECT_EQ(model.pageName(), QStringLiteral("timeline"));
    EXPECT_EQ(model.account(), QStringLiteral("signedOut"));
}

TEST_F(AccountActionsTest, CheckForUpdatesOpensTheSheetUnlessBlocked)
{
    choose(QStringLiteral("accountActions.checkForUpdates"));
    EXPECT_EQ(model.updateChecks, 1);
    // The same flag the update sheet clears when Escape closes it.
    EXPECT_TRUE(model.updates()->showsManualCheck());
}
