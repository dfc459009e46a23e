#include "Autostart/AutostartLoginItem.h"
#include "Browser/UrlOpener.h"
#include "Desktop/SystemSettingsPages.h"
#include "FakeAppModel.h"
#include "Onboarding/AgentUsageSectionModel.h"
#include "Onboarding/AssistantToolsCardModel.h"
#include "Onboarding/ProfilePageModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace marl;
using Conn = AssistantConnectionStatus;

namespace {

// A login item whose state reads back as the test says, to stand for a desktop that keeps an
// entry written but reports it off.
class ScriptedLoginItem final : public LoginItem {
public:
    // Both flags must hold. With registeredReads off, a write succeeds and the item still reads as
    // not registered, which is how the two outcomes are told apart.
    bool isRegistered() const override { return registeredReads && m_written; }
    Result<> registerItem() override { return change(true); }
    Result<> unregisterItem() override { return change(false); }
    // Makes the next changes fail in either direction, without touching what was written before.
    bool registerFails = false;
    // What the desktop reports for an entry that has been written.
    bool registeredReads = true;

private:
    // Shared by registering and unregistering. A refusal returns before the assignment, so the
    // earlier state survives a failed change.
    Result<> change(bool on)
    {
        if (registerFails)
            return failUser(QStringLiteral("refused"));
        m_written = on;
        return {};
    }
    bool m_written = false;
};

// Several rounds, because handling one event can post another, as when a finished operation
// resumes its caller. The number is fixed, so an operation that is held back leaves spin()
// returning normally with the result still pending.
void spin()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Reads the recorded events from the end: back = 1 is the newest, back = 2 the one before it; it
// must be at least 1. The event's name is folded into its properties so that one comparison covers
// both. With too few events the result is an empty map, which fails the comparison instead of
// indexing out of range.
QVariantMap event(const test::FakeAppModel &model, qsizetype back = 1)
{
    if (model.captured.size() < back)
        return {};
    const auto &c = model.captured[model.captured.size() - back];
    QVariantMap map = c.properties;
    map.insert(QStringLiteral("event"), c.event);
    return map;
}

// Builds the complete map, so a comparison with event() also fails when the recorded event carries
// a property beyond these three.
QVariantMap expected(const char *name, const char *action, const char *outcome)
{
    return {{"event", name}, {"action", action}, {"outcome", outcome}};
}

// ---- the update check ----

TEST(UpdateCheck, SheetDecisionFollowsTheUpdaterState)
{
    {
        test::FakeAppModel model; // the updater has not started
        model.checkForUpdates();
        EXPECT_TRUE(model.updates()->showsManualCheck());
        // Opening the sheet is not an outcome, so nothing is recorded when no updater is there to
        // give one.
        EXPECT_TRUE(model.captured.isEmpty());
    }
    {
        test::FakeAppModel model; // started, this build not confirmed yet
        model.updatesStart();
        model.checkForUpdates();
        // A started updater has its own way of answering, so the manual sheet stays closed until
        // this build is confirmed as current.
        EXPECT_FALSE(model.updates()->showsManualCheck());
    }
    {
        test::FakeAppModel model; // a required build is recorded
        model.updatesOffer();
        model.checkForUpdates();
        EXPECT_FALSE(model.updates()->showsManualCheck());
    }
    {
        test::FakeAppModel model; // confirmed current: the sheet shows and the outcome is recorded
        model.updatesCurrent();
        // Drops whatever the set-up recorded, so the event compared below can only come from this
        // check.
        model.captured.clear();
        model.checkForUpdates();
        EXPECT_TRUE(model.updates()->showsManualCheck());
        // The first call put the updater in the current state; this second one plays the answer to
        // the check, and only now is the outcome recorded.
        model.updatesCurrent();
        EXPECT_EQ(event(model), expected("mac_update_action", "check", "current"));
    }
}

// The check remembers the analytics context it began under. Sharing is on at both ends here, so
// looking only at whether it is on would not notice the change; the new context id does, and the
// outcome is dropped.
TEST(UpdateCheck, AConsentChangeDuringTheCheckRecordsNothing)
{
    test::FakeAppModel model;
    model.updatesCurrent();
    model.captured.clear();
    model.checkForUpdates();
    model.analyticsContextValue = QUuid::createUuid(); // sharing turned off and on again
    model.updatesCurrent();
    EXPECT_TRUE(model.captured.isEmpty());
}

// The base address ends in a slash, and the path must still come out as "/macapp" or "/macappdev"
// with no doubled slash. The same call then runs with an opener that fails, to show that the
// recorded outcome follows the opener's result.
TEST(UpdateCheck, DownloadPageAndGuideAddOnePathComponent)
{
    for (const auto &[kind, path] : {std::pair{"production", "/macapp"}, std::pair{"development", "/macappdev"}}) {
        test::FakeAppModel model;
        FakeUrlOpener opener;
        model.urlOpener = &opener;
        model.setEnvironmentKind(kind);
        model.setWebsiteURL(QUrl("https://example.com/"));
        model.openUpdateDownloadAsModel();
        // Ends the test before the list is indexed if nothing was opened.
        ASSERT_EQ(opener.opened.size(), 1);
        EXPECT_EQ(opener.opened[0].path(), path);
        EXPECT_EQ(event(model), expected("mac_update_action", "download", "accepted"));
        opener.succeeds = false;
        model.openUpdateDownloadAsModel();
        EXPECT_EQ(event(model), expected("mac_update_action", "download", "failed"));
    }
}

// ---- settings navigation ----

TEST(SettingsNavigation, ShowSettingsClosesTheSearchOpensTheProfileAndAsksOnce)
{
    // The request is kept in the model, since the page may not exist when the settings are asked
    // for. Two requests leave one pending flag and not a count.
    test::FakeAppModel model;
    model.setShowingChatSearch(true);
    model.showSettings();
    model.showSettings();
    EXPECT_FALSE(model.showingChatSearch());
    EXPECT_EQ(model.page(), AppPage::profile);
    EXPECT_TRUE(model.settingsScrollPending());

    ScriptedLoginItem login;
    FakeSystemSettingsPages pages;
    // Built after the request was made and still finds it.
    ProfilePageModel page(&model, login, pages);
    // Taking the request also clears it in the model, so the page scrolls once and a second call
    // finds nothing.
    EXPECT_TRUE(page.takeScrollRequest());
    EXPECT_FALSE(model.settingsScrollPending());
    EXPECT_FALSE(page.takeScrollRequest());
}

// ---- the settings page's actions ----

struct ProfileFixture : ::testing::Test {
    // A page keeps working with these three objects for its whole life. Tests build the page as a
    // local, which is destroyed before the fixture's members, and can script the objects before
    // its constructor reads them.
    test::FakeAppModel model;
    ScriptedLoginItem login;
    FakeSystemSettingsPages pages;
};

// The two last events must both say "enabled". If setting an equal value were filtered out, the
// second newest would be the "disabled" event from the first call.
TEST_F(ProfileFixture, AssistantToggleRecordsEverySetEvenAnEqualOne)
{
    ProfilePageModel page(&model, login, pages);
    page.setRunWithoutAsking(false);
    EXPECT_EQ(event(model), expected("mac_setting_changed", "assistant_auto_approve", "disabled"));
    page.setRunWithoutAsking(true);
    page.setRunWithoutAsking(true);
    EXPECT_TRUE(model.grokRunsWithoutAsking());
    EXPECT_EQ(event(model), expected("mac_setting_changed", "assistant_auto_approve", "enabled"));
    EXPECT_EQ(event(model, 2), expected("mac_setting_changed", "assistant_auto_approve", "enabled"));
}

// The switch and the recorded outcome both come from reading the login item again after the
// change, never from the value that was asked for. A refused change is "failed" and raises a
// notice.
TEST_F(ProfileFixture, LoginItemReadsBackTheSystemState)
{
    ProfilePageModel page(&model, login, pages);
    EXPECT_FALSE(page.launchAtLogin());
    login.registerFails = true;
    page.setLaunchAtLogin(true);
    EXPECT_FALSE(page.launchAtLogin());
    EXPECT_EQ(event(model), expected("mac_setting_changed", "launch_at_login", "failed"));
    EXPECT_EQ(model.noticeTone(), "warning");
    EXPECT_EQ(model.noticeText(), "The system did not change the login item. Try again.");

    login.registerFails = false;
    login.registeredReads = false; // written, but the desktop does not report it on
    page.setLaunchAtLogin(true);
    EXPECT_FALSE(page.launchAtLogin());
    // The request was to switch on and the write went through, yet the outcome is "disabled",
    // because that is what the system reports.
    EXPECT_EQ(event(model), expected("mac_setting_changed", "launch_at_login", "disabled"));
}

// Runs the same switch against an actual desktop entry file in the autostart folder, so the
// reading and writing of the entry are covered along with the page.
TEST_F(ProfileFixture, LoginToggleOnTheRealAutostartEntry)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/autostart");
    AutostartLoginItem item(folder, QStringLiteral("com.marlworks.marl.mac"), QStringLiteral("Marl"),
                            QStringLiteral("/usr/bin/marl"));
    {
        ProfilePageModel page(&model, item, pages);
        EXPECT_FALSE(page.launchAtLogin());
        page.setLaunchAtLogin(true);
        EXPECT_TRUE(page.launchAtLogin());
        EXPECT_TRUE(QFile::exists(item.filePath()));
        EXPECT_EQ(event(model), expected("mac_setting_changed", "launch_at_login", "enabled"));
    }
    // Switched off by the desktop's own settings: the entry exists but is not enabled.
    QFile file(item.filePath());
    // In a desktop entry Hidden=true means that the entry is to be treated as if it were absent.
    // Appending the line leaves the file in place but turns it off.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    // Closing flushes the line, so the page built next reads the changed file.
    file.close();
    ProfilePageModel page(&model, item, pages);
    EXPECT_FALSE(page.launchAtLogin());
    // The page already shows the item as off, but switching it off must still remove the file.
    // Skipping the change because the state looks equal would leave the hidden entry behind.
    page.setLaunchAtLogin(false);
    EXPECT_FALSE(QFile::exists(item.filePath()));
    EXPECT_EQ(event(model), expected("mac_setting_changed", "launch_at_login", "disabled"));
}

// Opening the system's notification settings records whether a page could be opened, while the
// guide and the support address open without recording anything.
TEST_F(ProfileFixture, NotificationSettingsGuideAndSupport)
{
    FakeUrlOpener opener;
    model.urlOpener = &opener;
    model.setWebsiteURL(QUrl("https://example.com"));
    model.setSupportEmail("help@example.com");
    ProfilePageModel page(&model, login, pages);
    page.openNotificationSettings();
    EXPECT_EQ(event(model), expected("mac_permission_action", "notifications", "requested"));
    pages.opens = false;
    page.openNotificationSettings();
    EXPECT_EQ(event(model), expected("mac_permission_action", "notifications", "unavailable"));
    // The counter includes the attempt that failed, so the page did try both times and did not
    // give up after the first.
    EXPECT_EQ(pages.notificationOpens, 2);

    const auto before = model.captured.size();
    page.openGuide();
    page.contactSupport();
    // The site address has no trailing slash here, and the guide's path is still joined with
    // exactly one.
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl("https://example.com/macapp"), QUrl("mailto:help@example.com")}));
    EXPECT_EQ(model.captured.size(), before);
}

// The argument has the form of XDG_CURRENT_DESKTOP, a list separated by colons, so "ubuntu:GNOME"
// has to match on one of its parts. A desktop that is not recognised, or an empty value, gives an
// empty command, which means there is nothing to run.
TEST(NotificationSettingsCommand, FollowsTheCurrentDesktop)
{
    EXPECT_EQ(SystemSettingsPages::notificationSettingsCommand("GNOME"),
              (QStringList{"gnome-control-center", "notifications"}));
    EXPECT_EQ(SystemSettingsPages::notificationSettingsCommand("ubuntu:GNOME"),
              (QStringList{"gnome-control-center", "notifications"}));
    EXPECT_EQ(SystemSettingsPages::notificationSettingsCommand("KDE"), (QStringList{"systemsettings", "kcm_notifications"}));
    EXPECT_TRUE(SystemSettingsPages::notificationSettingsCommand("XFCE").isEmpty());
    EXPECT_TRUE(SystemSettingsPages::notificationSettingsCommand("").isEmpty());
}

TEST_F(ProfileFixture, SignOutInPreviewOnlySignsOut)
{
    model.signInReady();
    model.setPreviewMode(true);
    // Starts on the profile page, so the last check can show that signing out of the preview does
    // not navigate away.
    model.setPage(AppPage::profile);
    ProfilePageModel page(&model, login, pages);
    page.signOut();
    EXPECT_EQ(model.account(), "signedOut");
    EXPECT_EQ(model.page(), AppPage::profile);
}

// A non-empty archive id is what keeps the confirmation open. Cancelling and confirming both clear
// it, and cancelling leaves the device in the snapshot.
TEST_F(ProfileFixture, ArchiveChoiceClosesWithEitherButton)
{
    MacSnapshot snapshot;
    snapshot.devices = {MacDevice{"old", "Old desk", false, true, false, false, {}, false, {}}};
    model.putSnapshot(snapshot);
    ProfilePageModel page(&model, login, pages);
    page.chooseArchive("old");
    // "Old desk" is eight characters, so the first nine are the name and the space after it: the
    // message opens with the device it is about.
    EXPECT_EQ(page.archiveMessage().left(9), "Old desk ");
    page.closeArchive(); // Cancel
    EXPECT_EQ(page.archiveId(), "");
    EXPECT_EQ(model.snapshot().devices.size(), 1);
    page.chooseArchive("old");
    page.confirmArchive();
    EXPECT_EQ(page.archiveId(), "");
}

TEST_F(ProfileFixture, TheComputerNameArrivesWithoutHoldingThePage)
{
    pages.name = QStringLiteral("studio");
    // Keeps the name read pending until the test fires it. It has to be set before the page is
    // built, because the constructor starts the read.
    pages.holdName = Waker::make();
    ProfilePageModel page(&model, login, pages);
    EXPECT_EQ(pages.nameReads, 1);
    EXPECT_NE(page.nameText(), "studio"); // the page is up while the bus has not answered
    int changes = 0;
    // Connected after construction, so the count covers only the signals that the late answer
    // causes. Exactly one is expected: the page updates once and does not repeat itself.
    QObject::connect(&page, &ProfilePageModel::changed, [&] { ++changes; });
    pages.holdName->fire(1);
    // The waiting read resumes through the event loop, so the name is not there until events have
    // been processed.
    spin();
    EXPECT_EQ(page.nameText(), "studio");
    EXPECT_EQ(changes, 1);
}

// The device is fixed when the confirmation opens, and both the title and the removal use that
// one. If the removal looked up the current device instead, the user would agree to removing
// "desk" and lose "laptop".
TEST_F(ProfileFixture, RemoveTakesTheComputerTheConfirmationNamed)
{
    AuthUser user;
    user.id = QStringLiteral("user-1");
    model.setAccountState(AccountState::signedIn(user));
    model.putThisDevice(MacDevice{"desk", "Ada's desk", true, true, true, false, {}, false, {}});
    ProfilePageModel page(&model, login, pages);
    page.setConfirmingRemoval(true);
    EXPECT_EQ(page.removeTitle(), "Remove Ada's desk?");
    // The connector pairs again as another device while the confirmation is open.
    model.putThisDevice(MacDevice{"laptop", "Ada's laptop", true, true, true, false, {}, false, {}});
    EXPECT_EQ(page.removeTitle(), "Remove Ada's desk?");
    page.removeThisComputer();
    spin();
    // Only the named device went to the backend, although the model already had another one as
    // this computer.
    EXPECT_EQ(model.fakeBackend.removedDevices, QStringList{"desk"});
    EXPECT_FALSE(page.confirmingRemoval());

    // The next confirmation names the computer as it is then.
    page.setConfirmingRemoval(true);
    EXPECT_EQ(page.removeTitle(), "Remove Ada's laptop?");
    page.removeThisComputer();
    spin();
    EXPECT_EQ(model.fakeBackend.removedDevices, (QStringList{"desk", "laptop"}));
}

// ---- the assistants card and usage limits ----

struct CardFixture : ::testing::Test {
    // Sets up the state in which everything holds: signed in, Claude installed, the connector
    // running and configured as "dev-1", its status connected and the link up. Each test then
    // takes away or changes one part, so a different result can be put down to that part.
    CardFixture()
    {
        AuthUser user;
        user.id = QStringLiteral("user-1");
        user.email = QStringLiteral("ada@example.com");
        model.setAccountState(AccountState::signedIn(user));
        model.setInstalls({{AssistantProvider::claude, {AssistantProvider::claude, QStringLiteral("/bin/claude"), {}, {}}}});
        ConnectorLocalState local;
        local.installed = true;
        local.running = true;
        // The config and the status are optionals and need a value before their fields can be set.
        local.config = ConnectorConfigFile{};
        local.config->credentials.deviceId = QStringLiteral("dev-1");
        local.status = ConnectorStatusFile{};
        local.status->state = QStringLiteral("connected");
        local.status->connected = true;
        model.setLocal(local);
        model.putLink(LinkState::Kind::connected);
    }
    QVariantMap row(const AssistantToolsCardModel &card, const char *provider) { return card.row(provider); }
    test::FakeAppModel model;
};

TEST_F(CardFixture, AssistantToolsComeInOrderAndIgnoreEntriesWhileStopped)
{
    ConnectorLocalState local = model.local();
    // This list is optional too, and has to be given an empty vector before the entry can be
    // added.
    local.status->integrationSetup = std::vector<ConnectorIntegrationSetup>{};
    ConnectorIntegrationSetup failed;
    failed.provider = QStringLiteral("claude");
    failed.configured = false;
    failed.error = QStringLiteral("The setup script stopped.");
    local.status->integrationSetup->push_back(failed);
    model.setLocal(local);
    auto tools = model.assistantTools();
    // Claude comes first and carries the connector's own error text. The second assistant has no
    // entry in the fixture's installs, so it reads as not installed.
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools[0].provider, AssistantProvider::claude);
    EXPECT_EQ(tools[0].state, AssistantToolsStatus::State(AssistantToolsStatus::Failed{"The setup script stopped."}));
    EXPECT_TRUE(std::holds_alternative<AssistantToolsStatus::NotInstalled>(tools[1].state));
    // The failed entry is still in the local state during all five rounds. While the link is in
    // one of these states the entry is taken as out of date, and the assistant falls back to plain
    // Installed.
    for (const auto kind : {LinkState::Kind::stopped, LinkState::Kind::notLinked, LinkState::Kind::linkedElsewhere,
                            LinkState::Kind::signInAgain, LinkState::Kind::notInstalled}) {
        model.putLink(kind);
        tools = model.assistantTools();
        EXPECT_TRUE(std::holds_alternative<AssistantToolsStatus::Installed>(tools[0].state)) << int(kind);
    }
}

TEST_F(CardFixture, ConnectionIsLiveOnlyWhenEverythingHolds)
{
    MacSnapshot snapshot;
    // The session belongs to "dev-1", the device id in the fixture's connector config, and to
    // Claude, which is how it comes to be counted as 1 in the connected state below.
    snapshot.sessions = {MacSession(QStringLiteral("s1"), QStringLiteral("dev-1"), AssistantProvider::claude, "Fix",
                                    "/tmp", MacSessionState::ready, true, std::nullopt, std::nullopt, false, false,
                                    false)};
    model.putSnapshot(snapshot);
    int changes = 0;
    QObject::connect(&model, &AppModel::assistantsChanged, [&] { ++changes; });
    EXPECT_EQ(model.assistantConnection(AssistantProvider::claude), Conn(Conn::Connected{1, 0}));
    model.putSnapshotError(QStringLiteral("offline"));
    EXPECT_EQ(model.assistantConnection(AssistantProvider::claude), Conn(Conn::Offline{}));
    // The error is cleared again before signing out, so the second Offline result can only come
    // from the account.
    model.putSnapshotError(std::nullopt);
    model.setAccountState(AccountState::signedOut());
    EXPECT_EQ(model.assistantConnection(AssistantProvider::claude), Conn(Conn::Offline{}));
    // Three changes were made after connecting to the signal, and each must announce itself. More
    // signals than that are allowed, so this is a lower bound.
    EXPECT_GE(changes, 3);
}

TEST_F(CardFixture, AFailedTerminalConnectionStaysUntilOneSucceeds)
{
    AssistantToolsCardModel card(&model, nullptr);
    EXPECT_EQ(row(card, "claude").value("action"), "Connect terminal");
    // Makes the connector refuse the terminal connection with a message meant for the user, which
    // the card should show as it is.
    model.fakeConnector.terminal.value = std::unexpected(Error::user(QStringLiteral("No terminal was found.")));
    card.act("claude");
    spin();
    // The failure ends the attempt, so the row is ready for another try and does not stay busy.
    EXPECT_FALSE(card.retrying(AssistantProvider::claude));
    EXPECT_EQ(row(card, "claude").value("detail"), "No terminal was found.");

    // Configured some other way: the message stays.
    ConnectorLocalState local = model.local();
    local.terminalConfigured = true;
    model.setLocal(local);
    EXPECT_EQ(row(card, "claude").value("detail"), "No terminal was found.");
    // The action goes away because the terminal now counts as configured, while the failure text
    // stays: only a connection made through the card clears it.
    EXPECT_EQ(row(card, "claude").value("action"), "");

    // Takes the configured flag back so the row offers its action again, then lets the second
    // attempt succeed.
    local.terminalConfigured = false;
    model.setLocal(local);
    model.fakeConnector.terminal.value = std::monostate{};
    card.act("claude");
    spin();
    // Cleared by the success; the refresh that follows reads the connector's state again.
    EXPECT_NE(row(card, "claude").value("detail").toString(), "No terminal was found.");
    EXPECT_FALSE(card.retrying(AssistantProvider::claude));
    // One call for each act(); neither the failure nor the change of local state started an
    // attempt of its own.
    EXPECT_EQ(model.fakeConnector.terminal.calls, 2);
}

TEST_F(CardFixture, UsageSectionReopenedDiscardsTheFirstLoadAndRefreshWaits)
{
    auto &usage = model.fakeConnector.usage;
    // With hold set, loads stay pending until release(), so the section can be closed and reopened
    // in the middle of one.
    usage.hold = true;
    usage.value = QByteArray(R"({"state":"offline","windows":[]})");
    AgentUsageSectionModel section(&model, nullptr);
    section.setProvider("codex");
    section.setExecutable("/bin/codex");
    // Setting the provider and the executable loads nothing; the first load starts when the
    // section is opened.
    EXPECT_EQ(usage.calls, 0);
    section.toggle();
    EXPECT_TRUE(section.loading());
    EXPECT_EQ(usage.calls, 1);
    section.refresh(); // disabled while loading
    EXPECT_EQ(usage.calls, 1);
    section.toggle(); // closed: the load goes on out of sight
    EXPECT_EQ(section.toggleTitle(), "Usage limits");
    section.toggle();
    // Reopening starts a second load instead of waiting for the first, and the section shows only
    // the result of the latest one. Otherwise an old answer could end the loading state or
    // overwrite a newer result.
    EXPECT_EQ(usage.calls, 2);
    EXPECT_TRUE(section.loading());
    spin();
    EXPECT_TRUE(section.loading()); // the first load's end changed nothing
    usage.release();
    spin();
    EXPECT_EQ(section.state(), "offline");
    // The provider id "codex" appears in the message under its display name.
    EXPECT_EQ(section.message(), "Open Codex on this computer, then refresh.");

    usage.hold = false;
    // 85 percent used falls in the range that is coloured as a warning. The second window has a
    // kind the section does not know, and any such window is titled as the secondary limit and not
    // dropped.
    usage.value = QByteArray(R"({"state":"available","windows":[{"kind":"primary","usedPercent":85},{"kind":"x","usedPercent":3}]})");
    section.refresh();
    spin();
    ASSERT_EQ(section.meters().size(), 2);
    EXPECT_EQ(section.meters()[0].toMap().value("percentColor"), "warning");
    EXPECT_EQ(section.meters()[1].toMap().value("title"), "Secondary limit");

    usage.value = std::unexpected(Error::user(QStringLiteral("Codex usage is unavailable.")));
    section.refresh();
    spin();
    // A load that fails shows this general text in place of the error's own message, and the
    // meters' earlier success does not keep the old message up.
    EXPECT_EQ(section.message(), "Usage unknown. Codex did not report limits for this account.");
}

TEST_F(CardFixture, UsageLoadStopsWhenTheSectionGoesAway)
{
    auto &usage = model.fakeConnector.usage;
    // The load must still be pending when the section is destroyed, or there would be nothing left
    // to cancel.
    usage.hold = true;
    {
        AgentUsageSectionModel section(&model, nullptr);
        section.toggle();
        ASSERT_EQ(usage.calls, 1);
    }
    spin();
    // Stops before the waker is dereferenced. Its code then shows that destroying the section
    // ended the load as cancelled, so no late result can reach an object that is gone.
    ASSERT_TRUE(usage.waker);
    EXPECT_EQ(usage.waker->code(), 1); // cancelled
}

} // namespace
