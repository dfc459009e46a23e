// The lid-closed page over the real keep-awake controller on a scripted helper: the phase with its
// texts and actions, the modes and the duration, the limits and their readings, the safety sheet,
// and preview mode; with screenshots of every phase, light and dark.
#include "ControllerFixture.h"

#include "AppModel/AppModel.h"
#include "Appearance/FakeAppearance.h"
#include "Awake/AwakePageModel.h"
#include "QmlHarness.h"
#include "TabWalk.h"
#include "Components/Theme.h"
#include "Components/WindowFocus.h"
#include "Components/ViewClock.h"
#include "ImportMarlPlugin.h"

#include <QAccessible>
#include <QQuickItem>

using namespace marl;
using namespace marl::test;
using namespace std::chrono_literals;

namespace {

// The application model with the controller of the fixture and the state the page reads from it.
class PageAppModel : public AppModel
{
public:
    // Fills in just the controller and the clock. It must be the fixture's clock, or the time left
    // on the page would not follow clock.advance().
    PageAppModel(AppModelAwake *awake, Clock *clock)
        : AppModel(nullptr, [awake, clock](AppModelDependencies &d) {
              d.awake = awake;
              d.clock = clock;
          }, nullptr)
    {
    }
    // Puts one session on this computer, working or ready. The page counts a session as local by
    // its device id, so the stored credentials, the device and the session all have to say "mac1".
    void busyThisComputer(bool busy)
    {
        // Edits a copy of the local state and sets it back as a whole, leaving the other fields as
        // they were.
        ConnectorLocalState state = local();
        state.installed = true;
        state.config = ConnectorConfigFile{};
        state.config->credentials.deviceId = QStringLiteral("mac1");
        setLocal(std::move(state));
        MacSnapshot snapshot;
        snapshot.devices = {MacDevice{}};
        snapshot.devices[0].id = QStringLiteral("mac1");
        snapshot.sessions = {MacSession(QStringLiteral("s1"), QStringLiteral("mac1"), AssistantProvider::claude, QStringLiteral("Task"),
                                        QStringLiteral("/srv"), busy ? MacSessionState::busy : MacSessionState::ready, true,
                                        std::nullopt, std::nullopt, false, false, false)};
        setSnapshot(snapshot);
    }
    // Links the page opens land here, so a test can look at the address and no browser starts.
    QList<QUrl> opened;
    void openLink(const QUrl &url) override { opened.append(url); }
};

// The page's actions in their order, with the disabled ones marked, so one comparison covers
// presence, order and state: for example "tryAgain (disabled)", "turnOff".
QStringList actionNames(const AwakePageModel &page)
{
    QStringList names;
    for (const QVariant &action : page.actions()) {
        const QVariantMap map = action.toMap();
        names << map.value(QStringLiteral("name")).toString() + (map.value(QStringLiteral("enabled")).toBool() ? "" : " (disabled)");
    }
    return names;
}

} // namespace

// Puts the real page and its model on top of the controller fixture. Tests act through clicks or
// model calls and read back the item texts, the model and the controller.
class AwakePageTest : public ControllerFixture
{
protected:
    // Clock and theme are reached through global pointers, so they have to be set before a page is
    // loaded.
    AwakePageTest()
    {
        ViewClock::use(&clock);
        Theme::use(&appearance);
    }
    // Takes things down from the top: first the page, which uses the model, then the model, then
    // the global pointers. It runs before the fixture's own clock and controller are destroyed.
    ~AwakePageTest() override
    {
        harness.reset();
        model.reset();
        AppModel::setInstance(nullptr);
        Theme::use(nullptr);
        ViewClock::use(nullptr);
    }

    // The controller (started, the loop's status read done), the model on it, the page on screen.
    AwakePageModel &open(QSize size = QSize(900, 1250))
    {
        // Keeps a controller that the test has already built; only without one is a started one
        // made.
        if (!controller)
            started();
        model = std::make_unique<PageAppModel>(controller.get(), &clock);
        AppModel::setInstance(model.get());
        harness = std::make_unique<QmlHarness>();
        EXPECT_TRUE(harness->load(QStringLiteral("Awake/AwakePage.qml"), {}, size));
        // Lets the bindings and the controller's pending work finish before a test reads the page.
        settle();
        return page();
    }
    // Asked of the loaded page each time. The reference belongs to that page, so after another
    // open() the test has to use the new one.
    AwakePageModel &page() { return *qvariant_cast<AwakePageModel *>(harness->root()->property("pageModel")); }
    QmlHarness &ui() { return *harness; }
    QString text(const char *name) { return ui().property(QString::fromLatin1(name), "text").toString(); }
    // An item that does not exist counts as not visible, so a false covers both a hidden item and
    // one that was never created.
    bool visible(const QString &name)
    {
        QQuickItem *item = ui().item(name);
        return item && item->isVisible();
    }
    // Saves the page in light and dark, and goes back to light so that later steps start from the
    // same look. It checks that an image was made, not what it shows.
    void shoot(const QString &name)
    {
        appearance.set(Appearance::light);
        ui().settle();
        EXPECT_FALSE(ui().grab(name).isEmpty());
        appearance.set(Appearance::dark);
        ui().settle();
        EXPECT_FALSE(ui().grab(name + QStringLiteral("-dark")).isEmpty());
        appearance.set(Appearance::light);
        ui().settle();
    }
    // Records the safety confirmation directly, so that turning on goes ahead without the sheet.
    void acknowledge() { controller->update([](AwakeSettings &s) { s.acknowledgedSafety = true; }); }

    FakeAppearance appearance;
    // Declared before the harness, so that it is destroyed after the page that reads from it.
    std::unique_ptr<PageAppModel> model;
    std::unique_ptr<QmlHarness> harness;
};

TEST_F(AwakePageTest, OffOnAFreshComputer)
{
    // Set before open(), because the controller reads the helper's state while it starts.
    helper.currentState = HelperState::notRegistered();
    AwakePageModel &state = open();
    EXPECT_EQ(state.phaseName(), QStringLiteral("off"));
    EXPECT_EQ(text("awake.status"), QStringLiteral("Keep working with the lid closed."));
    EXPECT_EQ(text("awake.detail"), QStringLiteral("Your computer can sleep when you close the lid."));
    EXPECT_EQ(text("awake.chip.label"), QStringLiteral("Off"));
    EXPECT_EQ(actionNames(state), QStringList{"turnOn"});
    EXPECT_TRUE(visible(QStringLiteral("awake.action.turnOn")));
    EXPECT_TRUE(visible(QStringLiteral("awake.firstUseHint")));
    // The first launch: "While tasks run" chosen, no duration row.
    const QVariantList cards = state.modeCards();
    // Stops the test if the number is wrong, as the cards are indexed below.
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0].toMap().value("mode").toString(), QStringLiteral("whileTasksRun"));
    EXPECT_TRUE(cards[0].toMap().value("selected").toBool());
    EXPECT_FALSE(cards[1].toMap().value("selected").toBool());
    // The 10 minutes are the grace period a fresh computer starts with; the limits test changes
    // them and reads this sentence again.
    EXPECT_EQ(text("awake.modeExplanation"), QStringLiteral("Sleep resumes 10 minutes after your tasks finish."));
    EXPECT_FALSE(visible(QStringLiteral("awake.durationRow")));
    EXPECT_FALSE(visible(QStringLiteral("awake.limits.content")));
    shoot(QStringLiteral("off"));

    // Registered: the hint goes.
    helper.currentState = HelperState::enabled();
    // The helper changed without telling the controller, and the clock stands still, so the
    // evaluation is asked for by hand.
    controller->evaluate();
    settle();
    EXPECT_FALSE(visible(QStringLiteral("awake.firstUseHint")));
}

// Holds back the helper's answers to make the two short phases visible: starting, while the hold
// is unanswered, and stopping, while the release is.
TEST_F(AwakePageTest, StartingActiveAndStopping)
{
    AwakePageModel &state = open();
    acknowledge();
    ASSERT_TRUE(ui().click(QStringLiteral("awake.mode.untilTurnedOff")));
    // The hold request waits for its answer.
    helper.holds.push_back(ScriptedHelper::later(helper.holdingStatus(controller->holdId())));
    // The click turns the mode on and sends the hold, whose queued answer hangs, so the page stays
    // in the starting phase.
    ASSERT_TRUE(ui().click(QStringLiteral("awake.action.turnOn")));
    settle();
    EXPECT_EQ(state.phaseName(), QStringLiteral("starting"));
    EXPECT_EQ(text("awake.status"), QStringLiteral("Getting your computer ready…"));
    EXPECT_EQ(text("awake.detail"), QStringLiteral("Keep the lid open until Marl confirms this computer is awake."));
    // A start under way can still be called off.
    EXPECT_EQ(actionNames(state), QStringList{"turnOff"});
    EXPECT_FALSE(visible(QStringLiteral("awake.firstUseHint")));
    shoot(QStringLiteral("starting"));

    // The confirmation arrives, and only now may the page say that the lid can be closed.
    helper.resume();
    settle();
    EXPECT_EQ(state.phaseName(), QStringLiteral("active"));
    EXPECT_EQ(text("awake.chip.label"), QStringLiteral("On"));
    EXPECT_EQ(text("awake.status"), QStringLiteral("Your computer stays awake."));
    EXPECT_EQ(text("awake.detail"), QStringLiteral("You can close the lid now."));
    EXPECT_TRUE(model->awakeActive());
    EXPECT_TRUE(model->awakeHolding());
    shoot(QStringLiteral("active"));

    // The release waits for the helper: turning off.
    helper.releases.push_back(ScriptedHelper::later(helper.endedStatus(AwakeEndReason::released)));
    ASSERT_TRUE(ui().click(QStringLiteral("awake.action.turnOff")));
    settle();
    EXPECT_EQ(state.phaseName(), QStringLiteral("stopping"));
    EXPECT_EQ(text("awake.status"), QStringLiteral("Restoring normal sleep…"));
    // During the release nothing is offered, neither a second stop nor a new start; the progress
    // indicator stands in for the buttons.
    EXPECT_TRUE(state.actions().isEmpty());
    EXPECT_TRUE(visible(QStringLiteral("awake.progress")));
    shoot(QStringLiteral("stopping"));
    helper.resume();
    settle();
    EXPECT_EQ(state.phaseName(), QStringLiteral("off"));
    EXPECT_FALSE(visible(QStringLiteral("awake.progress")));
    EXPECT_FALSE(model->awakeHolding());
}

TEST_F(AwakePageTest, ATimedHoldShowsItsTimeLeftAndCountsDown)
{
    AwakePageModel &state = open();
    acknowledge();
    ASSERT_TRUE(ui().click(QStringLiteral("awake.mode.timed")));
    ui().settle();
    EXPECT_TRUE(visible(QStringLiteral("awake.durationRow")));
    // The row for choosing a duration shows at once, but there is no timer to add an hour to
    // before the mode is on.
    EXPECT_FALSE(visible(QStringLiteral("awake.addHour")));
    EXPECT_EQ(state.durationIndex(), 0);
    // Picking a mode while off changes the page's selection alone, so the launch's status read is
    // still the one call.
    EXPECT_TRUE(helper.calls == QStringList{"status"}); // nothing reached the controller
    // 10800 s are the 3 hours that the text below shows.
    state.chooseDuration(10800);
    state.act(QStringLiteral("turnOn"));
    settle();
    ASSERT_EQ(state.phaseName(), QStringLiteral("active"));
    EXPECT_EQ(controller->settings().chosenDuration, 10800.0);
    EXPECT_EQ(text("awake.detail"), QStringLiteral("You can close the lid. 3 h remaining."));
    EXPECT_TRUE(visible(QStringLiteral("awake.addHour")));
    EXPECT_EQ(text("awake.modeExplanation"), QStringLiteral("Sleep resumes when the timer ends."));
    clock.advance(30min);
    // 3 h less the 30 minutes that passed. The text has to change with the clock alone, with no
    // action on the page.
    EXPECT_EQ(text("awake.detail"), QStringLiteral("You can close the lid. 2 h 30 min remaining."));
    ASSERT_TRUE(ui().click(QStringLiteral("awake.addHour")));
    ui().settle();
    // The hour is added to what is left: 2 h 30 min becomes 3 h 30 min, not a new hour from now.
    EXPECT_EQ(text("awake.detail"), QStringLiteral("You can close the lid. 3 h 30 min remaining."));
    shoot(QStringLiteral("active-timed"));
}

// Leads one page through the phases in which no hold stands, each from the state the one before
// left, so the order of the sections matters.
TEST_F(AwakePageTest, WaitingNeedsApprovalFailedAndUnavailable)
{
    AwakePageModel &state = open();
    acknowledge();

    // Waiting: a mode on, no task running.
    state.choose(AwakeMode::whileTasksRun, std::nullopt);
    // The mode goes on, but without a running task there is no reason to hold, so the page waits
    // instead of failing.
    state.act(QStringLiteral("turnOn"));
    settle();
    EXPECT_EQ(state.phaseName(), QStringLiteral("waiting"));
    EXPECT_EQ(text("awake.chip.label"), QStringLiteral("Waiting"));
    EXPECT_EQ(text("awake.status"), QStringLiteral("Waiting to keep your computer awake."));
    EXPECT_EQ(text("awake.detail"), QStringLiteral("Marl keeps your computer awake when Claude or Codex starts working."));
    EXPECT_EQ(actionNames(state), QStringList{"turnOff"});
    shoot(QStringLiteral("waiting"));

    // Failed while the mode is on: try again, and turn off.
    helper.holds.push_back({helperFailure(HelperFailure::user(QStringLiteral("The battery is below your limit. Connect power to keep your Mac awake with the lid closed.")))});
    // A running task is what turns waiting into a hold request. The failure has to be queued
    // before this evaluation, which uses it up.
    tasksRunning = true;
    controller->evaluate();
    settle();
    EXPECT_EQ(state.phaseName(), QStringLiteral("failed"));
    EXPECT_EQ(text("awake.chip.label"), QStringLiteral("Couldn’t start"));
    EXPECT_EQ(text("awake.status"), QStringLiteral("Your computer needs attention."));
    // The page puts its own warning about the lid in front of the helper's sentence. Only the
    // beginning is compared.
    EXPECT_TRUE(text("awake.detail").startsWith(QStringLiteral("Keep the lid open. The battery is below your limit.")));
    EXPECT_EQ(actionNames(state), (QStringList{"tryAgain", "turnOff"}));
    shoot(QStringLiteral("failed"));
    // While an operation runs "Try again" is disabled.
    helper.statuses.push_back(ScriptedHelper::later(helper.current));
    // The task is kept, so that the test can wait for its end after resuming the answer.
    auto read = controller->refreshHelperStatus();
    settle();
    EXPECT_EQ(actionNames(state), (QStringList{"tryAgain (disabled)", "turnOff"}));
    // Checks the button on the page as well as the model's list.
    EXPECT_FALSE(ui().property(QStringLiteral("awake.action.tryAgain"), "enabled").toBool());
    helper.resume();
    QCoro::waitFor(std::move(read));
    settle();

    // Needs approval beats the error and the hold.
    helper.currentState = HelperState::requiresApproval();
    // The failure from above still stands; the missing approval has to take its place on the page.
    controller->evaluate();
    settle();
    EXPECT_EQ(state.phaseName(), QStringLiteral("needsApproval"));
    EXPECT_EQ(text("awake.chip.label"), QStringLiteral("Permission needed"));
    EXPECT_EQ(text("awake.status"), QStringLiteral("Allow Marl to keep your computer awake."));
    EXPECT_EQ(actionNames(state), (QStringList{"openSettings", "checkAgain"}));
    shoot(QStringLiteral("needs-approval"));
    // "Open Settings" asks again; "Check again" reads the helper again.
    helper.registerResult = HelperState::requiresApproval();
    ASSERT_TRUE(ui().click(QStringLiteral("awake.action.openSettings")));
    settle();
    // Opening the settings goes through a registration, which makes the system ask again.
    EXPECT_EQ(helper.registrations, 1);
    helper.currentState = HelperState::enabled();
    // The count before the click, because earlier steps have already read the status.
    const int reads = helper.statusCalls;
    ASSERT_TRUE(ui().click(QStringLiteral("awake.action.checkAgain")));
    settle();
    EXPECT_EQ(helper.statusCalls, reads + 1);

    // Unavailable: the cards are off, and a production build offers the download.
    helper.currentState = HelperState::unavailable(QStringLiteral("This copy of Marl is missing its helper. Download Marl again and replace this copy."));
    controller->evaluate();
    settle();
    EXPECT_EQ(state.phaseName(), QStringLiteral("unavailable"));
    EXPECT_EQ(text("awake.status"), QStringLiteral("Lid-closed mode is not available in this copy of Marl."));
    EXPECT_EQ(text("awake.detail"), QStringLiteral("This copy of Marl is missing its helper. Download Marl again and replace this copy."));
    EXPECT_EQ(actionNames(state), QStringList{"getMarl"});
    EXPECT_FALSE(state.modesEnabled());
    // Disables the group of cards as a whole, to match what the model says.
    EXPECT_FALSE(ui().item(QStringLiteral("awake.mode"))->isEnabled());
    // With the mode impossible, a selected card would suggest a choice that has no effect.
    for (const QVariant &card : state.modeCards())
        EXPECT_FALSE(card.toMap().value("selected").toBool());
    EXPECT_EQ(text("awake.modeExplanation"), QStringLiteral("Lid-closed mode cannot start in this copy of Marl."));
    shoot(QStringLiteral("unavailable"));
    ASSERT_TRUE(ui().click(QStringLiteral("awake.action.getMarl")));
    // Needed before opened[0] is read: exactly one link must have been opened.
    ASSERT_EQ(model->opened.size(), 1);
    // Compares the end of the path alone, so the test does not depend on the host.
    EXPECT_TRUE(model->opened[0].path().endsWith(QStringLiteral("/macapp")));
    model->setEnvironmentKind(QStringLiteral("development"));
    // Outside production the download would not help, so the phase is left without actions.
    EXPECT_TRUE(state.actions().isEmpty());
}

// While the mode is off, choices stay on the page until "Turn on" sends them; while it is on, each
// choice goes straight to the controller.
TEST_F(AwakePageTest, ChoosingModesWhileOffAndWhileOn)
{
    AwakePageModel &state = open();
    acknowledge();
    // A timed run of 8 hours, turned off again: its duration is remembered.
    state.choose(AwakeMode::timed, 28800);
    state.act(QStringLiteral("turnOn"));
    settle();
    state.act(QStringLiteral("turnOff"));
    settle();
    ASSERT_EQ(controller->settings().chosenDuration, 28800.0);
    // Going to another mode and back must not lose the remembered duration: index 2 is the 8
    // hours, index 0 the single hour.
    state.chooseMode(QStringLiteral("whileTasksRun"));
    state.chooseMode(QStringLiteral("timed"));
    EXPECT_EQ(state.durationIndex(), 2);
    state.chooseDuration(3600);
    EXPECT_EQ(state.durationIndex(), 0);
    EXPECT_EQ(controller->settings().mode, AwakeMode::off); // still only the selection
    state.act(QStringLiteral("turnOn"));
    settle();
    // The hour picked on the page wins over the 8 hours remembered from the last run.
    EXPECT_EQ(controller->settings().chosenDuration, 3600.0);

    // While on, every choice applies at once.
    state.chooseDuration(28800);
    // No second turn-on is needed: both the duration and the end time have already moved.
    EXPECT_EQ(controller->settings().chosenDuration, 28800.0);
    EXPECT_EQ(controller->settings().until, clock.now().addSecs(28800));
    // Leaves 7 h 50 min on the timer, so a restart at 8 hours can be told from one that simply
    // goes on.
    clock.advance(10min);
    state.chooseMode(QStringLiteral("timed"));
    EXPECT_EQ(controller->settings().until, clock.now().addSecs(28800)); // restarted at full length
    state.chooseMode(QStringLiteral("untilTurnedOff"));
    EXPECT_EQ(controller->settings().mode, AwakeMode::untilTurnedOff);
    // The duration goes with the timed mode; the other modes have none.
    EXPECT_EQ(controller->settings().chosenDuration, std::nullopt);
    EXPECT_FALSE(visible(QStringLiteral("awake.durationRow")));
    EXPECT_EQ(text("awake.modeExplanation"), QStringLiteral("Stays awake until you turn this off. Automatic limits still apply."));
    // Covers the singular, the plural and the change of unit: 86400 s read "1 day", not "24
    // hours".
    EXPECT_EQ(AwakePageModel::durationLabel(3600), QStringLiteral("1 hour"));
    EXPECT_EQ(AwakePageModel::durationLabel(10800), QStringLiteral("3 hours"));
    EXPECT_EQ(AwakePageModel::durationLabel(86400), QStringLiteral("1 day"));
}

TEST_F(AwakePageTest, TheSafetySheetIsAskedUntilConfirmed)
{
    AwakePageModel &state = open();
    controller->update([](AwakeSettings &s) { s.batteryFloor = 30; });
    // Writes the encoded settings directly. Through update() the 5 would become 10 before it was
    // stored.
    defaults.setValue(AwakeController::settingsKey, [] {
        AwakeSettings s;
        s.batteryFloor = 5;
        return s.encode();
    }());
    // A stored floor of 5 (from elsewhere), read by a new controller.
    controller.reset();
    // A new controller is needed because the settings are read at construction. The open() below
    // finds it in place and builds the page on it.
    make().start();
    settle();
    AwakePageModel &fresh = open();
    (void)state;
    ASSERT_TRUE(ui().click(QStringLiteral("awake.action.turnOn")));
    settle();
    EXPECT_TRUE(fresh.showingSafety());
    // The sheet comes before the change: until it is confirmed, the mode stays off.
    EXPECT_EQ(controller->settings().mode, AwakeMode::off);
    ASSERT_TRUE(ui().property(QStringLiteral("safetySheet"), "visible").toBool());
    EXPECT_FALSE(ui().property(QStringLiteral("safetySheet.understood"), "checked").toBool());
    // Confirming is possible only after the box is ticked.
    EXPECT_FALSE(ui().property(QStringLiteral("safetySheet.confirm"), "enabled").toBool());
    shoot(QStringLiteral("safety-sheet"));
    ASSERT_TRUE(ui().click(QStringLiteral("safetySheet.understood")));
    EXPECT_TRUE(ui().property(QStringLiteral("safetySheet.confirm"), "enabled").toBool());
    // Cancelled with the box ticked: the tick by itself must not be recorded as a confirmation.
    ASSERT_TRUE(ui().click(QStringLiteral("safetySheet.cancel")));
    settle();
    EXPECT_FALSE(fresh.showingSafety());
    EXPECT_FALSE(ui().property(QStringLiteral("safetySheet"), "visible").toBool());
    EXPECT_FALSE(controller->settings().acknowledgedSafety);
    EXPECT_EQ(controller->settings().mode, AwakeMode::off);

    // The shell hides a kept page with its popups closed: the sheet's way out is Cancel's, so the
    // page's state lets go of it and asks again the next time.
    ASSERT_TRUE(ui().click(QStringLiteral("awake.action.turnOn")));
    settle();
    ASSERT_TRUE(ui().property(QStringLiteral("safetySheet"), "visible").toBool());
    auto *pageItem = qobject_cast<QQuickItem *>(ui().root());
    ASSERT_NE(pageItem, nullptr);
    WindowFocus focus;
    // Set up while the page is still visible, so that hiding it is what closes the sheet.
    focus.closePopupsWhileHidden(pageItem);
    pageItem->setVisible(false);
    settle();
    EXPECT_FALSE(fresh.showingSafety());
    EXPECT_FALSE(ui().property(QStringLiteral("safetySheet"), "visible").toBool());
    EXPECT_FALSE(controller->settings().acknowledgedSafety);
    EXPECT_EQ(controller->settings().mode, AwakeMode::off);
    // Coming back to the page must not reopen the sheet; it takes another "Turn on".
    pageItem->setVisible(true);
    settle();
    EXPECT_FALSE(ui().property(QStringLiteral("safetySheet"), "visible").toBool());

    // Asked again, unticked again; confirming records it, keeps the floor in range and turns on.
    ASSERT_TRUE(ui().click(QStringLiteral("awake.action.turnOn")));
    settle();
    ASSERT_TRUE(ui().property(QStringLiteral("safetySheet"), "visible").toBool());
    // The tick from the first, cancelled round must not survive into this one.
    EXPECT_FALSE(ui().property(QStringLiteral("safetySheet.understood"), "checked").toBool());
    ASSERT_TRUE(ui().click(QStringLiteral("safetySheet.understood")));
    ASSERT_TRUE(ui().click(QStringLiteral("safetySheet.confirm")));
    settle();
    EXPECT_FALSE(fresh.showingSafety());
    EXPECT_TRUE(stored().acknowledgedSafety);
    // The stored 5 is raised to the lowest floor, 10, as part of confirming.
    EXPECT_EQ(stored().batteryFloor, 10);
    // Confirming goes on with the mode that was selected when "Turn on" was pressed.
    EXPECT_EQ(controller->settings().mode, AwakeMode::whileTasksRun);

    // From now on the mode turns on without the sheet.
    fresh.act(QStringLiteral("turnOff"));
    settle();
    fresh.chooseMode(QStringLiteral("untilTurnedOff"));
    fresh.act(QStringLiteral("turnOn"));
    settle();
    EXPECT_FALSE(fresh.showingSafety());
    EXPECT_EQ(fresh.phaseName(), QStringLiteral("active"));
}

// Turning on has two steps, registering the helper and then switching the mode, and the second
// depends on how the first ended.
TEST_F(AwakePageTest, StartingRegistersTheHelperFirstAndStopsWhenItIsNotAllowed)
{
    helper.currentState = HelperState::notRegistered();
    helper.registerResult = HelperState::requiresApproval();
    AwakePageModel &state = open();
    acknowledge();
    // start() is awaited to its end, registration included, so the settings can be read directly
    // afterwards.
    QCoro::waitFor(state.start(AwakeMode::untilTurnedOff, std::nullopt));
    settle();
    EXPECT_EQ(helper.registrations, 1);
    // The approval is still missing, so the mode must stay off instead of waiting to begin by
    // itself later.
    EXPECT_EQ(controller->settings().mode, AwakeMode::off);
    EXPECT_FALSE(state.showingSafety());
    EXPECT_EQ(state.phaseName(), QStringLiteral("needsApproval"));

    helper.currentState = HelperState::notRegistered();
    helper.registerResult = HelperState::enabled();
    QCoro::waitFor(state.start(AwakeMode::untilTurnedOff, std::nullopt));
    settle();
    // The second attempt registers again, and this time goes on to hold.
    EXPECT_EQ(helper.registrations, 2);
    EXPECT_EQ(state.phaseName(), QStringLiteral("active"));
}

// Checks both directions on one page: readings and stored values shown in it, and edits written
// back to the settings.
TEST_F(AwakePageTest, TheLimitsShowTheReadingsAndEditTheSettings)
{
    power.sample = PowerSample{PowerReading::Percent{82}, true, ThermalState::nominal};
    displays.canSleep = false;
    AwakeSettings stored90;
    // 90 lies outside the range of 10 to 50. A stored value is shown as it is; it is brought into
    // range by the first edit.
    stored90.batteryFloor = 90;
    store(stored90);
    AwakePageModel &state = open();
    ASSERT_TRUE(ui().click(QStringLiteral("awake.limits")));
    ui().settle();
    ASSERT_TRUE(visible(QStringLiteral("awake.limits.content")));
    EXPECT_EQ(text("awake.limits.summary"), QStringLiteral("Stops below 90% battery or at critical temperature."));
    EXPECT_EQ(text("awake.floor"), QStringLiteral("90% battery"));
    EXPECT_EQ(ui().property(QStringLiteral("awake.reading.battery"), "value").toString(), QStringLiteral("82% · Plugged in"));
    EXPECT_EQ(ui().property(QStringLiteral("awake.reading.temperature"), "value").toString(), QStringLiteral("Normal"));
    EXPECT_EQ(ui().property(QStringLiteral("awake.reading.assistants"), "value").toString(), QStringLiteral("Idle"));
    EXPECT_EQ(text("awake.darkenNote"), QStringLiteral("Turning the display off needs an X11 session."));
    shoot(QStringLiteral("limits"));

    // Any limit edit brings the floor back into range.
    state.setOnlyOnPower(true);
    // The edit was about power, yet the floor goes from 90 to 50, because the range is applied
    // whenever a limit is changed.
    EXPECT_EQ(stored().batteryFloor, 50);
    EXPECT_TRUE(stored().onlyOnPower);
    state.setBatteryFloor(27.9);
    // A fraction is cut off, not rounded: 27.9 becomes 27.
    EXPECT_EQ(stored().batteryFloor, 27);
    // 0 is a valid grace period, and the sentence about the tasks must take it up at once.
    state.setTaskGraceMinutes(0);
    EXPECT_EQ(text("awake.graceText"), QStringLiteral("0 min"));
    EXPECT_EQ(text("awake.modeExplanation"), QStringLiteral("Sleep resumes 0 minutes after your tasks finish."));
    // The stepper stops at 0 and at 60.
    EXPECT_FALSE(ui().property(QStringLiteral("awake.grace.down"), "enabled").toBool());
    // Called on the model directly, past the disabled button, to show that the model keeps the
    // limit by itself.
    state.stepGrace(-1);
    EXPECT_EQ(stored().taskGraceMinutes, 0);
    ASSERT_TRUE(ui().click(QStringLiteral("awake.grace.up")));
    // One step is 5 minutes.
    EXPECT_EQ(stored().taskGraceMinutes, 5);
    // 55 and two steps would give 65; the second step has to stay at 60.
    state.setTaskGraceMinutes(55);
    state.stepGrace(1);
    state.stepGrace(1);
    EXPECT_EQ(stored().taskGraceMinutes, 60);
    EXPECT_FALSE(ui().property(QStringLiteral("awake.grace.up"), "enabled").toBool());
    state.setDarkenDisplay(false);
    EXPECT_FALSE(stored().darkenDisplay);

    // With a battery the text gives its level and source. A computer without one shows just the
    // power adapter.
    const QList<std::pair<PowerSample, QString>> batteries{
        {{PowerReading::Percent{40}, false, ThermalState::fair}, QStringLiteral("40% · On battery")},
        {{PowerReading::None{}, true, ThermalState::serious}, QStringLiteral("Power adapter")},
    };
    for (const auto &[sample, shown] : batteries) {
        power.set(sample);
        EXPECT_EQ(state.batteryText(), shown);
    }
    // The last row of the table left the thermal state at serious.
    EXPECT_EQ(state.temperatureText(), QStringLiteral("Hot"));
    power.set({PowerReading::None{}, true, ThermalState::critical});
    EXPECT_EQ(state.temperatureText(), QStringLiteral("Too hot"));
    // A session at work on this computer changes the reading from "Idle" to "Working".
    model->busyThisComputer(true);
    EXPECT_EQ(ui().property(QStringLiteral("awake.reading.assistants"), "value").toString(), QStringLiteral("Working"));
}

// In preview mode the page works on separate settings kept in the application model; the
// controller and the helper must notice nothing.
TEST_F(AwakePageTest, PreviewModeWorksOnThePreviewValuesOnly)
{
    AwakePageModel &state = open();
    model->setPreviewMode(true);
    settle();
    // The calls up to here come from opening the page. The list has to be the same at the end of
    // the test.
    const QStringList before = helper.calls;
    EXPECT_EQ(state.phaseName(), QStringLiteral("off"));
    EXPECT_TRUE(visible(QStringLiteral("awake.firstUseHint")));
    state.act(QStringLiteral("turnOn"));
    settle();
    EXPECT_EQ(state.phaseName(), QStringLiteral("active"));
    // The safety confirmation was never given, yet no sheet appears, as the preview holds nothing.
    EXPECT_FALSE(state.showingSafety());
    EXPECT_EQ(model->awakePreviewSettings().mode, AwakeMode::whileTasksRun);
    EXPECT_EQ(text("awake.detail"), QStringLiteral("You can close the lid now."));
    EXPECT_EQ(state.batteryText(), QStringLiteral("82% · Plugged in"));
    EXPECT_EQ(state.temperatureText(), QStringLiteral("Normal"));
    state.addHour();
    state.setBatteryFloor(5);
    EXPECT_EQ(model->awakePreviewSettings().batteryFloor, 5); // not clamped
    // After turning on, adding an hour and changing the floor, the real settings are still the
    // defaults.
    EXPECT_EQ(controller->settings(), AwakeSettings());
    shoot(QStringLiteral("preview-active"));
    state.act(QStringLiteral("turnOff"));
    EXPECT_EQ(state.phaseName(), QStringLiteral("off"));
    EXPECT_EQ(model->awakePreviewSettings().mode, AwakeMode::off);
    EXPECT_EQ(helper.calls, before);
}

// In an ordinary window the page follows the keyboard: every stop of Tab is in view when reached.
TEST_F(AwakePageTest, TabKeepsEveryStopInView)
{
    // Much lower than the usual 1250, so that the page has to scroll to show its last controls.
    open(QSize(900, 700));
    const marl::test::TabWalk walk = marl::test::walkTabStops(ui());
    EXPECT_TRUE(walk.outOfView.isEmpty()) << walk.outOfView.join('\n').toStdString();
    // An empty walk would pass the check above without proving a thing, so a minimum number of
    // stops is required too.
    EXPECT_GT(walk.stops.size(), 6);
    // Goes back to the last stop, so that the picture shows the page scrolled to its end.
    walk.stops.last()->forceActiveFocus(Qt::TabFocusReason);
    ui().settle();
    ui().grab(QStringLiteral("keyboard-last-stop"));
}

// Once a screen reader runs, the dimmed mode cards are read as dimmed radio buttons with their
// chosen state, and the limits are a disclosure that is expanded or collapsed, not a check box.
TEST_F(AwakePageTest, AReaderHearsTheModesAndTheLimitsWithTheirStates)
{
    AwakePageModel &state = open();
    helper.currentState = HelperState::unavailable(QStringLiteral("This copy of Marl is missing its helper."));
    // Makes the controller take up the unavailable state, which dims the cards before
    // accessibility starts.
    controller->evaluate();
    settle();
    ASSERT_FALSE(state.modesEnabled());
    // Qt's controls rewrite their accessible state when accessibility starts.
    QAccessible::setActive(true);
    settle();
    // Gives null for an item that is not there, so the ASSERT_NE below stops the test before a
    // null is used.
    const auto iface = [&](const QString &name) {
        QQuickItem *item = ui().item(name);
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    };
    for (const QVariant &card : state.modeCards()) {
        const QString mode = card.toMap().value(QStringLiteral("mode")).toString();
        SCOPED_TRACE(mode.toStdString());
        QAccessibleInterface *option = iface(QStringLiteral("awake.mode.") + mode);
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->role(), QAccessible::RadioButton);
        EXPECT_TRUE(option->state().disabled);
        // Dimmed options must still be read as something that can be chosen.
        EXPECT_TRUE(option->state().checkable);
        // checked is a one-bit field of an integer type; bool() makes both sides of the comparison
        // the same type.
        EXPECT_EQ(bool(option->state().checked), card.toMap().value(QStringLiteral("selected")).toBool());
    }

    QAccessibleInterface *limits = iface(QStringLiteral("awake.limits"));
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->role(), QAccessible::Button);
    EXPECT_FALSE(limits->state().checkable);
    EXPECT_TRUE(limits->state().expandable);
    EXPECT_TRUE(limits->state().collapsed);
    // The space key goes to the item with the focus, so the focus has to be set first.
    ui().item(QStringLiteral("awake.limits"))->forceActiveFocus(Qt::TabFocusReason);
    ui().keyClick(Qt::Key_Space);
    settle();
    EXPECT_TRUE(visible(QStringLiteral("awake.limits.content")));
    EXPECT_TRUE(limits->state().expanded);
    // Open or closed is told by expanded and collapsed alone; a checked state would make a reader
    // announce a check box.
    EXPECT_FALSE(limits->state().checked);
    ui().keyClick(Qt::Key_Space);
    settle();
    EXPECT_FALSE(visible(QStringLiteral("awake.limits.content")));
    EXPECT_TRUE(limits->state().collapsed);
    // The setting applies to the whole process, so it is switched off again for the tests that
    // follow.
    QAccessible::setActive(false);
}
