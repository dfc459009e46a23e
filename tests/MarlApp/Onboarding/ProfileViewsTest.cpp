/*
 * Loads the real ProfilePage and AssistantToolsCard into a QML harness over a fake model, then
 * finds items by object name to read their text, check visibility, click and send keys. A test
 * usually fills the model first, loads the page or card, and asserts; some then change the model
 * and wait for the view to follow. Clock, appearance and desktop settings pages are fakes owned by
 * the fixture and installed through static use() calls, so they have to be in place before loading
 * and outlive the loaded items.
 */
#include "Appearance/FakeAppearance.h"
#include "Desktop/SystemSettingsPages.h"
#include "FakeAppModel.h"
#include "QmlHarness.h"
#include "TabWalk.h"
#include "Runtime/VirtualClock.h"
#include "Components/Theme.h"
#include "Components/ViewClock.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

using namespace marl;

namespace {

// The profile page and the assistants card on a fake model, with a settable appearance.
class ProfileViewsTest : public ::testing::Test
{
protected:
    // Installs pointers to the fixture's own members. Nothing is loaded until a test calls
    // loadPage or loadCard, so the views start out on the fakes.
    ProfileViewsTest()
    {
        ViewClock::use(&clock);
        Theme::use(&appearance);
        SystemSettingsPages::use(&pages);
        pages.name = QStringLiteral("workstation");
        model.setLaunchSplashFinished(true);
        // The default for the tests; the signed-out test sets "development" before loading to get
        // the other service name.
        model.setEnvironmentKind(QStringLiteral("production"));
    }
    ~ProfileViewsTest() override
    {
        // The loaded items go first, while the fakes they use are still installed. Left to member
        // destruction, the harness would be destroyed only after this body, when the use(nullptr)
        // calls had already run. After the reset, ui() must not be called.
        harness.reset();
        SystemSettingsPages::use(nullptr);
        Theme::use(nullptr);
        ViewClock::use(nullptr);
    }

    // Name and email are both set and differ, so a test can tell which of the two a text shows.
    void signIn()
    {
        AuthUser user;
        user.id = QStringLiteral("user-1");
        user.email = QStringLiteral("ada@example.com");
        user.name = QStringLiteral("Ada Lovelace");
        model.setAccountState(AccountState::signedIn(user));
        model.signInReady();
    }
    // Sets up this computer as connected, plus two other devices, so one page shows the different
    // archive cases. The link kind is put separately from the local state; tests that need another
    // kind call putLink again afterwards.
    void linkComputers()
    {
        ConnectorLocalState local;
        local.installed = true;
        local.running = true;
        local.config = ConnectorConfigFile{};
        // Has to equal the id of the first device below, as this is what marks that device as this
        // computer.
        local.config->credentials.deviceId = QStringLiteral("this");
        local.status = ConnectorStatusFile{};
        local.status->state = QStringLiteral("connected");
        local.status->connected = true;
        model.setLocal(local);
        model.putLink(LinkState::Kind::connected);
        MacSnapshot snapshot;
        // "this" is connected and is the local computer, "old" is offline with nothing pending,
        // and "new" is offline but waiting for approval. Only "old" may therefore be archived.
        snapshot.devices = {
            MacDevice{"this", "Ada's workstation", true, true, true, false, {}, false, {}},
            MacDevice{"old", "Old laptop", false, true, false, false, {}, false, {}},
            MacDevice{"new", "Studio", false, true, false, true, QStringLiteral("123"), false, {}},
        };
        snapshot.sessions = {MacSession(QStringLiteral("s1"), QStringLiteral("this"), AssistantProvider::claude, "Fix",
                                        "/tmp", MacSessionState::busy, true, std::nullopt, std::nullopt, false, false,
                                        false)};
        model.putSnapshot(snapshot);
        // Claude has a program path and Codex has none, which gives one installed and one missing
        // assistant. The Codex row and its absent usage section depend on that empty path.
        model.setInstalls({
            {AssistantProvider::claude, {AssistantProvider::claude, QStringLiteral("/usr/bin/claude"), {}, {}}},
            {AssistantProvider::codex, {AssistantProvider::codex, {}, {}, {}}},
        });
    }

    // Fetch this anew at each use; a test may replace the harness, and a kept reference would then
    // dangle.
    test::QmlHarness &ui() { return *harness; }
    // On the shell's panel colour, as the main window shows pages.
    bool loadPage(QSize size = QSize(860, 2800))
    {
        // The tall default gives every section room. Tests about scrolling pass a height of 700 to
        // 900, so that the content is longer than the window.
        return ui().loadData(QByteArrayLiteral("import QtQuick\nimport Marl\nRectangle { color: Theme.panel\n"
                                               "  ProfilePage { anchors.fill: parent } }"),
                             {}, size);
    }
    bool loadCard()
    {
        // The width is fixed: 20 on the left, 580 for the card and 20 on the right fill the 620 of
        // the window.
        return ui().loadData(QByteArrayLiteral("import QtQuick\nimport Marl\nRectangle { color: Theme.panel\n"
                                               "  AssistantToolsCard { objectName: \"card\"; x: 20; y: 20; width: 580 } }"),
                             {}, QSize(620, 520));
    }
    // A text's text, or an info row's value.
    QString text(const QString &name)
    {
        // An item without a "text" property gives an invalid variant, and only then is "value"
        // read. An empty text is valid and is returned as it is.
        const QVariant text = ui().property(name, "text");
        return text.isValid() ? text.toString() : ui().property(name, "value").toString();
    }
    bool shown(const QString &name)
    {
        // False means either hidden or not found, so a negative check depends on the name being
        // spelled exactly. Visibility includes the parents' but not the scroll position: an item
        // scrolled out of the window still counts as shown.
        QQuickItem *item = ui().item(name);
        return item && item->isVisible();
    }

    VirtualClock clock;
    FakeAppearance appearance;
    FakeSystemSettingsPages pages;
    test::FakeAppModel model;
    // Declared last, so among the members it is built after the model and destroyed before it.
    std::unique_ptr<test::QmlHarness> harness = std::make_unique<test::QmlHarness>();
};

} // namespace

TEST_F(ProfileViewsTest, SignedInPageShowsTheAccountComputersAndEverySection)
{
    signIn();
    linkComputers();
    ASSERT_TRUE(loadPage());
    EXPECT_EQ(text("profile.name"), "Ada Lovelace");
    EXPECT_EQ(text("profile.email"), "ada@example.com");
    EXPECT_FALSE(shown("profile.macs.empty"));
    // The page has to agree with the archive rule: not for this computer, and not for one that
    // waits for approval.
    EXPECT_FALSE(shown("profile.archive.this"));
    EXPECT_TRUE(shown("profile.archive.old"));
    EXPECT_FALSE(shown("profile.archive.new"));
    EXPECT_TRUE(shown("settings.stop"));
    EXPECT_FALSE(shown("settings.start"));
    EXPECT_FALSE(shown("settings.lastError"));
    EXPECT_EQ(text("settings.signedInAs"), "ada@example.com");
    EXPECT_EQ(text("settings.service"), "Marl");
    EXPECT_EQ(text("settings.assistant.claude"), "Installed");
    EXPECT_EQ(text("settings.assistant.codex"), "Not found");
    for (const char *section : {"settings.thisMac", "settings.phone", "settings.assistants", "settings.computer",
                                "settings.dictation", "settings.privacy", "settings.general", "settings.help",
                                "settings.account"})
        EXPECT_TRUE(shown(section)) << section;
    // QML problems such as a failing binding are only warnings and do not stop the page from
    // loading, so they need a check of their own.
    EXPECT_TRUE(ui().warnings().isEmpty()) << ui().warnings().join('\n').toStdString();
    ui().grab(QStringLiteral("profile-signed-in-light"));
    // Switches the page that is already loaded, so the dark picture relies on the colours
    // following the change without a reload.
    appearance.set(Appearance::dark);
    ui().grab(QStringLiteral("profile-signed-in-dark"));
}

TEST_F(ProfileViewsTest, SignedOutPageFallsBack)
{
    // linkComputers is not called here, so the list of computers is empty and its placeholder
    // shows.
    model.setAccountState(AccountState::signedOut());
    model.setEnvironmentKind(QStringLiteral("development"));
    ASSERT_TRUE(loadPage());
    EXPECT_EQ(text("profile.name"), "Marl");
    EXPECT_FALSE(shown("profile.email"));
    EXPECT_TRUE(shown("profile.macs.empty"));
    EXPECT_EQ(text("settings.signedInAs"), "Unknown");
    EXPECT_EQ(text("settings.service"), "Marl development");
    EXPECT_FALSE(shown("settings.remove"));
    ui().grab(QStringLiteral("profile-signed-out-light"));
    appearance.set(Appearance::dark);
    ui().grab(QStringLiteral("profile-signed-out-dark"));
}

TEST_F(ProfileViewsTest, StoppedConnectorShowsStartAndTheLastError)
{
    signIn();
    linkComputers();
    ConnectorLocalState local = model.local();
    // The status is engaged only because linkComputers filled it. local is a copy, so the change
    // reaches the model through setLocal.
    local.status->lastError = QStringLiteral("The service refused the connection.");
    model.setLocal(local);
    // The local status still says connected; start button and error follow the link kind put here.
    model.putLink(LinkState::Kind::stopped);
    ASSERT_TRUE(loadPage());
    EXPECT_TRUE(shown("settings.start"));
    EXPECT_FALSE(shown("settings.stop"));
    EXPECT_TRUE(shown("settings.lastError"));
    // The error text stays in the local state. It disappears because the kind is connected again,
    // not because it was cleared.
    model.putLink(LinkState::Kind::connected);
    ui().settle();
    EXPECT_FALSE(shown("settings.lastError"));
    EXPECT_TRUE(shown("settings.stop"));
}

TEST_F(ProfileViewsTest, ShowSettingsScrollsToTheSettingsOnceAndClearsTheRequest)
{
    signIn();
    linkComputers();
    model.setPage(AppPage::profile);
    // A 700-high window leaves something to scroll, and the check below proves that the page
    // starts at the top.
    ASSERT_TRUE(loadPage(QSize(860, 700)));
    EXPECT_EQ(ui().property("profile.scroll", "contentY").toDouble(), 0);
    // Opened on purpose, so that closing it can be seen as an effect of showSettings.
    model.setShowingChatSearch(true);
    model.showSettings();
    EXPECT_FALSE(model.showingChatSearch());
    // The scroll is waited for, as it need not be finished when showSettings returns. The 300 is a
    // lower bound, not the exact place, so small layout changes do not matter.
    ASSERT_TRUE(ui().waitFor([&] { return ui().property("profile.scroll", "contentY").toDouble() > 300; }));
    // The cleared flag is what keeps one request from scrolling the page again later.
    EXPECT_FALSE(model.settingsScrollPending());
    ui().grab(QStringLiteral("profile-scrolled-to-settings"));
}

TEST_F(ProfileViewsTest, RequestMadeElsewhereScrollsWhenThePageIsShown)
{
    signIn();
    // Here the request comes before there is a page. It has to stay pending in the model until the
    // page loads and acts on it.
    model.showSettings();
    ASSERT_TRUE(loadPage(QSize(860, 700)));
    ASSERT_TRUE(ui().waitFor([&] { return ui().property("profile.scroll", "contentY").toDouble() > 300; }));
    EXPECT_FALSE(model.settingsScrollPending());
}

TEST_F(ProfileViewsTest, RemovalAndArchiveDialogsOpenAndCancel)
{
    signIn();
    linkComputers();
    ASSERT_TRUE(loadPage(QSize(860, 900)));
    ASSERT_TRUE(ui().click(QStringLiteral("profile.archive.old")));
    ASSERT_TRUE(ui().waitFor([&] { return ui().property("profile.archiveDialog", "visible").toBool(); }));
    ui().grab(QStringLiteral("profile-archive-dialog"));
    ASSERT_TRUE(ui().click(QStringLiteral("confirmDialog.cancel")));
    ASSERT_TRUE(ui().waitFor([&] { return !ui().property("profile.archiveDialog", "visible").toBool(); }));
    // Cancelling must leave all three devices in place.
    EXPECT_EQ(model.snapshot().devices.size(), 3);
    // Opens again after a cancel.
    ASSERT_TRUE(ui().click(QStringLiteral("profile.archive.old")));
    EXPECT_TRUE(ui().waitFor([&] { return ui().property("profile.archiveDialog", "visible").toBool(); }));
}

TEST_F(ProfileViewsTest, CardRowsAndUsageStates)
{
    signIn();
    linkComputers();
    // The three windows fall into the three colour bands: 42.5 is below 80, 85 is a warning and
    // 150 is danger although it exceeds 100. They also lose fields one by one: the second has no
    // reset time, the third no duration either.
    model.fakeConnector.usage.value = QByteArray(
        R"({"state":"available","windows":[{"kind":"primary","usedPercent":42.5,"windowDurationMins":300,"resetsAt":1767225600},)"
        R"({"kind":"weekly","usedPercent":85,"windowDurationMins":10080},{"kind":"x","usedPercent":150}]})");
    ASSERT_TRUE(loadCard());
    EXPECT_TRUE(shown("assistantRow.claude"));
    EXPECT_TRUE(shown("assistantRow.codex"));
    EXPECT_EQ(text("assistantRow.codex.detail"), "Install ChatGPT or the Codex command-line tool to use Marl tools.");
    EXPECT_EQ(text("assistantRow.codex.action"), "Check again");
    EXPECT_EQ(text("assistantRow.claude.action"), "Connect terminal");
    EXPECT_EQ(ui().item("assistantRow.codex.usage"), nullptr); // no program, no usage section
    ui().grab(QStringLiteral("card-rows-light"));

    ASSERT_TRUE(ui().click(QStringLiteral("assistant.claude.usage")));
    ui().settle();
    ASSERT_TRUE(ui().waitFor([&] { return !shown("assistant.claude.usageLoading"); }));
    ui().grab(QStringLiteral("card-usage-available-light"));
    appearance.set(Appearance::dark);
    ui().grab(QStringLiteral("card-usage-available-dark"));

    // While held, the refresh gets no answer, which keeps the loading state on screen long enough
    // to check.
    model.fakeConnector.usage.hold = true;
    ASSERT_TRUE(ui().click(QStringLiteral("assistant.claude.usageRefresh")));
    EXPECT_TRUE(shown("assistant.claude.usageLoading"));
    ui().grab(QStringLiteral("card-usage-loading-dark"));
    // Changed before the release, so the waiting refresh ends with bytes that do not parse and the
    // card shows a message in place of meters.
    model.fakeConnector.usage.value = QByteArray("garbage");
    model.fakeConnector.usage.release();
    ASSERT_TRUE(ui().waitFor([&] { return shown("assistant.claude.usageMessage"); }));
    ui().grab(QStringLiteral("card-usage-unknown-dark"));
    appearance.set(Appearance::light);
    ui().grab(QStringLiteral("card-usage-unknown-light"));

    // Replies go through directly again, so the next refresh needs no release.
    model.fakeConnector.usage.hold = false;
    model.fakeConnector.usage.value = QByteArray(R"({"state":"offline","windows":[]})");
    ASSERT_TRUE(ui().click(QStringLiteral("assistant.claude.usageRefresh")));
    ASSERT_TRUE(ui().waitFor([&] { return shown("assistant.claude.usageMessage"); }));
    ui().grab(QStringLiteral("card-usage-offline-light"));
}

TEST_F(ProfileViewsTest, CardOfflineAndFailedRows)
{
    signIn();
    // Both assistants have a program path, otherwise the rows would ask for an installation and
    // hide the failed setup.
    model.setInstalls({
        {AssistantProvider::claude, {AssistantProvider::claude, QStringLiteral("/usr/bin/claude"), {}, QStringLiteral("Claude")}},
        {AssistantProvider::codex, {AssistantProvider::codex, QStringLiteral("/usr/bin/codex"), {}, {}}},
    });
    ConnectorLocalState local;
    local.installed = true;
    local.status = ConnectorStatusFile{};
    ConnectorIntegrationSetup failed;
    failed.provider = QStringLiteral("codex");
    // A setup entry for "codex" that is not configured is what turns its row into the failed
    // state, with the message and "Try again" below.
    failed.configured = false;
    local.status->integrationSetup = std::vector<ConnectorIntegrationSetup>{failed};
    model.setLocal(local);
    model.putLink(LinkState::Kind::connecting);
    ASSERT_TRUE(loadCard());
    EXPECT_EQ(text("assistantRow.codex.detail"), "Marl could not add its tools. Try again.");
    EXPECT_EQ(text("assistantRow.codex.action"), "Try again");
    ui().grab(QStringLiteral("card-offline-failed-light"));
    appearance.set(Appearance::dark);
    ui().grab(QStringLiteral("card-offline-failed-dark"));
}

// A keyboard user sees every stop of the page in an ordinary window, and the page keys scroll it.
TEST_F(ProfileViewsTest, TabAndThePageKeysKeepTheFocusInView)
{
    signIn();
    linkComputers();
    ASSERT_TRUE(loadPage(QSize(860, 800)));
    // Collects the tab stops of the page and those that were out of view when reached.
    const test::TabWalk walk = test::walkTabStops(ui());
    EXPECT_TRUE(walk.outOfView.isEmpty()) << walk.outOfView.join('\n').toStdString();
    const QList<QQuickItem *> &stops = walk.stops;
    // A walk that ended early would also report nothing out of view, so the number of stops is
    // checked too. The count also matters for last() and first(), which need a non-empty list.
    EXPECT_GT(stops.size(), 17);
    stops.last()->forceActiveFocus(Qt::TabFocusReason);
    ui().settle();
    ui().grab(QStringLiteral("profile-keyboard-last-stop"));
    const auto y = [&] { return ui().property("profile.scroll", "contentY").toDouble(); };
    // Keys go to the item with focus, so the page keys are tried from the first stop, after the
    // last one was focused near the other end.
    stops.first()->forceActiveFocus(Qt::TabFocusReason);
    ui().settle();
    ui().keyClick(Qt::Key_Home);
    EXPECT_EQ(y(), 0);
    ui().keyClick(Qt::Key_PageDown);
    // One page is most of the 800-high window, hence more than 600; Page Up must undo it exactly.
    EXPECT_GT(y(), 600);
    ui().keyClick(Qt::Key_PageUp);
    EXPECT_EQ(y(), 0);
}

// "Notification Settings" shows only where the desktop has a settings page to open; without one
// a button that does nothing is left out.
TEST_F(ProfileViewsTest, NotificationSettingsShowOnlyWhereTheDesktopHasThem)
{
    signIn();
    for (const bool has : {true, false}) {
        pages.has = has;
        pages.notificationOpens = 0;
        // The page is built afresh for each value, with the flag already set, and the click
        // counter starts again at zero.
        harness = std::make_unique<test::QmlHarness>();
        ASSERT_TRUE(loadPage());
        EXPECT_EQ(shown("settings.notifications"), has) << has;
        if (has) {
            ASSERT_TRUE(ui().click(QStringLiteral("settings.notifications")));
            EXPECT_EQ(pages.notificationOpens, 1);
        }
        EXPECT_TRUE(ui().warnings().isEmpty()) << ui().warnings().join('\n').toStdString();
    }
    // Shows the second pass, so false has to stay last in the loop.
    ui().grab(QStringLiteral("profile-without-notification-settings"));
}
