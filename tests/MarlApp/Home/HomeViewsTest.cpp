/*
 * Loads the real QML for the overview and the connection pill and checks what a user would see,
 * click or hear. Tests set up the model and fakes, load the page, and find items by name through
 * the harness; after a later model change they settle the page before reading it again. Clicks are
 * checked through the recorded actions, the page name or the clipboard. The grabs give pictures of
 * the main states, and most are not compared with anything here. Wording rules are covered in the
 * text tests, so these cases concentrate on visibility, focus and how the parts are wired
 * together.
 */
#include "AccessibleTree.h"
#include "HomeFixture.h"
#include "ImportMarlPlugin.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

using namespace marl;
using Kind = LinkState::Kind;

namespace {

// The computer overview as the chat page's welcome screen and its popover show it.
const QByteArray kOverviewPage = R"(
import QtQuick
import Marl
Rectangle {
    color: Theme.panel
    Column {
        x: 32; y: 32; width: 640; spacing: 24
        Row { spacing: 10; ConnectionPill { } AwakeStatusIndicator { } }
        HomeMacOverview { width: parent.width }
    }
}
)";

// A complete issue with details of several lines. Building it anew on each call lets a test
// compare the clipboard with the same text it put into the model.
SetupIssue pairIssue()
{
    return SetupIssue{QStringLiteral("PAIR_FAILED"), ConnectorSetupStage::pair, QStringLiteral("The service refused the link."),
                      QStringLiteral("Check your connection, then try again."),
                      QStringLiteral("code: PAIR_FAILED\nstage: pair\nconnector: 1.4.2"), false};
}

} // namespace

class HomeViewsTest : public HomeFixture
{
protected:
    // The size leaves room for the 640 wide column with its margin of 32, and enough height to
    // show the cards below each other.
    bool loadOverview() { return ui().loadData(kOverviewPage, {}, QSize(760, 900)); }
    bool visible(const char *name)
    {
        QQuickItem *item = ui().item(QString::fromLatin1(name));
        // An item that does not exist counts as not visible, so a false result covers both hidden
        // items and ones that were never created.
        return item && item->isVisible();
    }
    QString text(const char *name) { return ui().property(QString::fromLatin1(name), "text").toString(); }
};

TEST_F(HomeViewsTest, ConnectedOverviewWithDecisionsAndSessions)
{
    signIn();
    model.putLink(Kind::connected);
    // The busy session is deliberately second in the snapshot, so the row order shows that the
    // view sorts working sessions first.
    snapshot({session("1", MacSessionState::ready, QStringLiteral("mac1"), true, QStringLiteral("Tidy the release notes"), QStringLiteral("/srv/notes")),
              session("2", MacSessionState::busy, QStringLiteral("mac1"), true, QStringLiteral("Fix the flaky login test"),
                      QStringLiteral("/home/ada/code/marl-web"), AssistantProvider::codex),
              session("3", MacSessionState::viewOnly, QStringLiteral("mac1"), true, QStringLiteral("Review the schema change"))},
             {decision("d1", "Run npm test in marl-web?"), decision("d2", "Edit src/main.cpp?"), decision("d3", "Delete build/?")});
    fakes.awake.set({{HomeAwakeControl::Phase::Kind::waiting, QStringLiteral("Waiting for a task")}});
    ASSERT_TRUE(loadOverview());
    EXPECT_FALSE(visible("setupCard"));
    EXPECT_EQ(text("connectionPill.status"), QStringLiteral("Connected"));
    EXPECT_EQ(text("connectionPill.name"), QStringLiteral("Ada's ThinkPad"));
    EXPECT_EQ(text("home.awakeStatus.label"), QStringLiteral("Lid-closed: Waiting"));
    EXPECT_EQ(text("home.approvals.count"), QStringLiteral("3 waiting"));
    EXPECT_EQ(ui().property(QStringLiteral("home.approvals.shield"), "symbol").toString(), QStringLiteral("exclamationmark.shield.fill"));
    // There are three decisions but one review button, because the card offers the first decision
    // and gives the rest as a count.
    EXPECT_EQ(ui().objects(QStringLiteral("home.approvals.review")).size(), 1u);
    const auto rows = ui().objects(QStringLiteral("sessionRow"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->property("session").toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Fix the flaky login test"));
    EXPECT_FALSE(ui().grab(QStringLiteral("overview-connected")).isEmpty());

    ASSERT_TRUE(ui().click(QStringLiteral("home.approvals.review")));
    // After sorting, the second row is session 1, which is why the action below reads "open 1 0
    // none": no control and no project.
    ASSERT_TRUE(ui().click(qobject_cast<QQuickItem *>(rows[1])));
    EXPECT_EQ(actions, (QStringList{"review d1", "open 1 0 none"}));
    ASSERT_TRUE(ui().click(QStringLiteral("home.recentSessions.seeAll")));
    EXPECT_EQ(model.pageName(), QStringLiteral("sessions"));
    // Back to the home page first, so that the next page change can only come from the click on
    // the awake status.
    model.setPageName(QStringLiteral("home"));
    ASSERT_TRUE(ui().click(QStringLiteral("home.awakeStatus")));
    EXPECT_EQ(model.pageName(), QStringLiteral("awake"));

    // The page is already loaded, so the dark picture also exercises a change of theme while it is
    // showing.
    appearance.set(Appearance::dark);
    ui().settle();
    ui().grab(QStringLiteral("overview-connected-dark"));
}

TEST_F(HomeViewsTest, StoppedConnectorOffersToConnectThisMac)
{
    signIn();
    model.putLink(Kind::stopped);
    ASSERT_TRUE(loadOverview());
    ASSERT_TRUE(visible("setupCard"));
    EXPECT_EQ(text("setupCard.title"), QStringLiteral("This computer is disconnected"));
    EXPECT_EQ(text("setupCard.message"), QStringLiteral("Start it so Claude and Codex on this computer can be reached."));
    EXPECT_EQ(text("setupCard.button"), QStringLiteral("Connect This Computer"));
    // Nothing is running and there is no issue, so the card offers its button without a checklist.
    EXPECT_FALSE(visible("setupChecklist"));
    EXPECT_EQ(text("connectionPill.status"), QStringLiteral("Connector stopped"));
    EXPECT_EQ(text("home.approvals.empty"), QStringLiteral("Nothing is waiting for you. Requests from Claude and Codex appear here."));
    // No snapshot was put, so the session list is empty: its link to all sessions is hidden and a
    // text that fits the stopped link stands in its place.
    EXPECT_FALSE(visible("home.recentSessions.seeAll"));
    EXPECT_EQ(text("home.recentSessions.empty"), QStringLiteral("Sessions appear once this computer is connected."));
    ui().grab(QStringLiteral("overview-stopped"));
    ASSERT_TRUE(ui().click(QStringLiteral("setupCard.button")));
    // The 0 says that the start was asked for by the user and is not automatic.
    EXPECT_EQ(actions, QStringList{"startConnector 0"});
}

// The set-up button dims while the set-up runs and the card goes once connected: the focus stays
// on something a reader hears, the card's title, then the next card's first control.
TEST_F(HomeViewsTest, TheFocusOutlivesTheSetUpButtonAndItsCard)
{
    signIn();
    model.putLink(Kind::notLinked);
    ASSERT_TRUE(loadOverview());
    QQuickItem *button = ui().item(QStringLiteral("setupCard.button"));
    ASSERT_TRUE(button && button->isEnabled());
    // The button must hold the focus before it is disabled, otherwise there would be no focus to
    // hand on.
    button->forceActiveFocus(Qt::TabFocusReason);
    SetupProgress run;
    run.running = true;
    model.setSetup(run);
    ui().settle();
    ASSERT_FALSE(button->isEnabled());
    QQuickItem *title = ui().item(QStringLiteral("setupCard.title"));
    // The focus may move a little after the button is disabled, so the check waits for it instead
    // of reading it once.
    ASSERT_TRUE(ui().waitFor([&] { return ui().window()->activeFocusItem() == title; })) << "the card's title has the focus";
    EXPECT_TRUE(title->property("holdsFocus").toBool());

    // Both changes come before settle(), so the page goes from a running set-up to connected
    // without the test looking at the state in between.
    model.setSetup(SetupProgress{});
    model.putLink(Kind::connected);
    ui().settle();
    ASSERT_FALSE(visible("setupCard"));
    ASSERT_TRUE(ui().waitFor([&] {
        QQuickItem *focus = ui().window()->activeFocusItem();
        // The focus item can be null while focus is moving, so that is checked first. The new
        // holder must be visible and reachable with Tab, which rules out the hidden card's title.
        return focus && focus->isVisible() && focus->activeFocusOnTab();
    })) << "a control of the overview has the focus";
    QQuickItem *overview = ui().item(QStringLiteral("homeMacOverview"));
    // Being inside the overview matters as well: focus landing somewhere else in the window would
    // lose the user's place.
    EXPECT_TRUE(overview->isAncestorOf(ui().window()->activeFocusItem()));
}

// Each card's title is read as a heading.
TEST_F(HomeViewsTest, CardTitlesAreHeadings)
{
    signIn();
    model.putLink(Kind::connected);
    ASSERT_TRUE(loadOverview());
    // Accessibility is a setting of the whole process, so it is switched on for this test and off
    // again at the end.
    QAccessible::setActive(true);
    ui().settle();
    for (const char *title : {"Approvals", "Sessions on this computer"})
        EXPECT_NE(test::findAccessible(ui().window(), QAccessible::Heading, QString::fromLatin1(title)), nullptr)
            << title << "\n" << test::dumpAccessibleTree(ui().window()).toStdString();
    QAccessible::setActive(false);
}

TEST_F(HomeViewsTest, RunningSetupShowsChecklistAndDisabledButton)
{
    signIn();
    model.putLink(Kind::notInstalled);
    SetupProgress run;
    run.running = true;
    run.reached = {ConnectorSetupStage::findAssistants};
    run.current = ConnectorSetupStage::pair;
    model.setSetup(run);
    ASSERT_TRUE(loadOverview());
    EXPECT_EQ(text("setupCard.title"), QStringLiteral("Setting up your computer"));
    EXPECT_EQ(text("setupCard.button"), QStringLiteral("Setting up…"));
    EXPECT_FALSE(ui().property(QStringLiteral("setupCard.button"), "enabled").toBool());
    EXPECT_TRUE(visible("setupCard.spinner"));
    ASSERT_TRUE(visible("setupChecklist"));
    // One row for each stage: finding assistants, pairing, starting and verifying the connection.
    EXPECT_EQ(ui().objects(QStringLiteral("setupChecklist.row")).size(), 4u);
    QStringList icons;
    for (QObject *icon : ui().objects(QStringLiteral("setupChecklist.icon")))
        icons << icon->property("symbol").toString();
    // The rows read done, active, pending, pending. The active row's icon has an empty symbol,
    // although homeText::rowIcon names a spinner for that state, so a change to how the spinner is
    // drawn shows up here.
    EXPECT_EQ(icons, (QStringList{"checkmark.circle.fill", "", "circle", "circle"}));
    ui().grab(QStringLiteral("overview-setting-up"));
}

TEST_F(HomeViewsTest, FailedRunDetailsCopyAndResetOnTheNextRun)
{
    signIn();
    model.putLink(Kind::notLinked);
    SetupProgress failed;
    failed.reached = {ConnectorSetupStage::findAssistants};
    failed.current = ConnectorSetupStage::pair;
    // The run is not marked as running, so the issue leaves the button enabled and turns its label
    // into a second attempt.
    failed.issue = pairIssue();
    model.setSetup(failed);
    ASSERT_TRUE(loadOverview());
    EXPECT_EQ(text("setupCard.button"), QStringLiteral("Try again"));
    EXPECT_TRUE(ui().property(QStringLiteral("setupCard.button"), "enabled").toBool());
    EXPECT_EQ(text("setupChecklist.heading"), QStringLiteral("Could not finish: ") + title(ConnectorSetupStage::pair));
    // The details start folded, so the clicks below have a known state to change.
    EXPECT_FALSE(visible("setupChecklist.details"));

    ASSERT_TRUE(ui().click(QStringLiteral("setupChecklist.toggleDetails")));
    EXPECT_EQ(text("setupChecklist.toggleDetails"), QStringLiteral("Hide details"));
    EXPECT_TRUE(visible("setupChecklist.details"));
    ASSERT_TRUE(ui().click(QStringLiteral("setupChecklist.copyDetails")));
    EXPECT_EQ(text("setupChecklist.copyDetails"), QStringLiteral("Copied"));
    // The clipboard gets the details text alone, without the heading or the advice shown around
    // it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), pairIssue().details);
    ui().grab(QStringLiteral("overview-failed-details"));

    // A new run starts with the details folded and nothing copied.
    SetupProgress again = failed;
    // Everything but the id is copied from the failed run, including its issue, so the new id
    // alone must be what folds the details and clears the copied mark.
    again.id = QUuid::createUuid();
    model.setSetup(again);
    ui().settle();
    EXPECT_EQ(text("setupChecklist.toggleDetails"), QStringLiteral("Show details"));
    EXPECT_EQ(text("setupChecklist.copyDetails"), QStringLiteral("Copy details"));
    EXPECT_FALSE(visible("setupChecklist.details"));
}

TEST_F(HomeViewsTest, ReconnectingShowsOnlyASpinner)
{
    signIn();
    model.putLink(Kind::notLinked);
    // With a running set-up added below, the checklist would normally show; its absence proves
    // that reconnecting wins in the view as well.
    model.setAutomaticConnection(AutomaticMacConnection::waitingForPreviousApp(QDateTime(), std::nullopt));
    SetupProgress run;
    run.running = true;
    model.setSetup(run);
    ASSERT_TRUE(loadOverview());
    EXPECT_EQ(text("setupCard.title"), QStringLiteral("Connecting this computer…"));
    EXPECT_FALSE(visible("setupChecklist"));
    // There is nothing to press while reconnecting, so the button is gone altogether and not just
    // disabled, as it is in an ordinary run.
    EXPECT_FALSE(visible("setupCard.button"));
    EXPECT_TRUE(visible("setupCard.reconnecting"));
    ui().grab(QStringLiteral("overview-reconnecting"));
}

TEST_F(HomeViewsTest, ConnectingPillPulsesWithoutSetupCard)
{
    model.putLink(Kind::connecting);
    // The pill is loaded by itself, without the overview. There is no snapshot either, so it shows
    // the generic computer name.
    ASSERT_TRUE(ui().load(QStringLiteral("Home/ConnectionPill.qml")));
    EXPECT_EQ(text("connectionPill.status"), QStringLiteral("Connecting"));
    EXPECT_EQ(text("connectionPill.name"), QStringLiteral("This computer"));
    EXPECT_TRUE(ui().property(QStringLiteral("connectionPill.dot"), "pulsing").toBool());
    // This state carries a value, so it is made with its own function and not from a bare kind. It
    // also shows that the dot stops pulsing when the link changes after loading.
    model.putLink(LinkState::waitingForApproval(QStringLiteral("123")));
    ui().settle();
    EXPECT_EQ(text("connectionPill.status"), QStringLiteral("Waiting for approval"));
    EXPECT_FALSE(ui().property(QStringLiteral("connectionPill.dot"), "pulsing").toBool());
}
