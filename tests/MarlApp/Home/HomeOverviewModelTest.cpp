/*
 * Checks the state object behind the computer overview directly, without loading a QML page. Each
 * test builds a HomeOverviewModel, changes the fixture's model through its put and set calls, and
 * reads the getters straight afterwards. Button presses are checked through the strings that the
 * recording model adds to actions. The getters are read again after each change, which shows that
 * they follow the model and not the state at construction.
 */
#include "HomeFixture.h"
#include "Home/HomeOverviewModel.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

using namespace marl;
using Kind = LinkState::Kind;

using HomeOverviewModelTest = HomeFixture;

TEST_F(HomeOverviewModelTest, PillNamesThisMacAndShowsAFailedFetchOnlyAsTooltip)
{
    HomeOverviewModel state;
    model.putLink(Kind::connected);
    // Without a snapshot there is no device name to show, so the pill uses the generic one until
    // mac1 arrives with its own.
    EXPECT_EQ(state.pillName(), QStringLiteral("This computer"));
    snapshot({});
    EXPECT_EQ(state.pillName(), QStringLiteral("Ada's ThinkPad"));
    EXPECT_EQ(state.pillTooltip(), QStringLiteral("Connected"));
    model.putSnapshotError(QStringLiteral("The service could not be reached."));
    // The link is still up, so a failed fetch replaces the tooltip alone and leaves status and
    // colour as they were.
    EXPECT_EQ(state.pillStatus(), QStringLiteral("Connected"));
    EXPECT_EQ(state.pillColor(), QStringLiteral("success"));
    EXPECT_EQ(state.pillTooltip(), QStringLiteral("The service could not be reached."));
}

TEST_F(HomeOverviewModelTest, ChecklistDoesNotConfirmTheConnectionAfterAFailedFetch)
{
    HomeOverviewModel state;
    SetupProgress setup;
    setup.finished = true;
    // The three earlier stages are reached and the run is finished, so the last row depends only
    // on the link and the fetch result.
    setup.reached = {ConnectorSetupStage::findAssistants, ConnectorSetupStage::pair, ConnectorSetupStage::start};
    setup.current = ConnectorSetupStage::verifyConnection;
    model.setSetup(setup);
    model.putLink(Kind::connected);
    // The rows are fetched anew on each call, so the second check sees the state after the error.
    auto lastIcon = [&] { return state.checklistRows().last().toMap().value(QStringLiteral("symbol")).toString(); };
    EXPECT_EQ(lastIcon(), QStringLiteral("checkmark.circle.fill"));
    model.putSnapshotError(QStringLiteral("offline"));
    EXPECT_EQ(lastIcon(), QStringLiteral("circle"));
}

TEST_F(HomeOverviewModelTest, SetupButtonStartsTheConnectorOnlyWhenStopped)
{
    HomeOverviewModel state;
    model.putLink(Kind::stopped);
    state.pressSetupButton();
    model.putLink(Kind::notLinked);
    state.pressSetupButton();
    // The 0 is the automatically flag: a press by the user is not an automatic start. A computer
    // that is not linked goes through the whole connection instead.
    EXPECT_EQ(actions, (QStringList{"startConnector 0", "connectThisMac"}));

    SetupProgress running;
    running.running = true;
    model.setSetup(running);
    state.pressSetupButton();
    // The press during a running set-up adds nothing, so the list still holds the two earlier
    // actions.
    EXPECT_EQ(actions.size(), 2);
}

TEST_F(HomeOverviewModelTest, ReconnectingHidesTheChecklistAndExplainsTheWait)
{
    HomeOverviewModel state;
    model.putLink(Kind::notInstalled);
    SetupProgress running;
    running.running = true;
    model.setSetup(running);
    EXPECT_TRUE(state.showsChecklist());
    EXPECT_EQ(state.setupTitle(), QStringLiteral("Setting up your computer"));
    EXPECT_EQ(state.setupButton(), QStringLiteral("Setting up…"));

    // The set-up from above is still running here, so this shows that reconnecting takes
    // precedence over it in the title, the message and the checklist.
    model.setAutomaticConnection(AutomaticMacConnection::waitingForPreviousApp(QDateTime(), std::nullopt));
    EXPECT_FALSE(state.showsChecklist());
    EXPECT_EQ(state.setupTitle(), QStringLiteral("Connecting this computer…"));
    EXPECT_EQ(state.setupMessage(), QStringLiteral("Another copy of Marl is connected. This copy will connect when the other one closes."));
}

TEST_F(HomeOverviewModelTest, LinkedElsewhereNamesTheSignedInAddress)
{
    HomeOverviewModel state;
    signIn(QStringLiteral("ada@example.com"));
    model.putLink(Kind::linkedElsewhere);
    EXPECT_EQ(state.setupMessage(), QStringLiteral("Link it to ada@example.com instead. Marl keeps your assistant sessions when you switch."));
    signIn(std::nullopt);
    // The link is put again after the second sign-in, so the test does not depend on what signing
    // in does to it.
    model.putLink(Kind::linkedElsewhere);
    EXPECT_EQ(state.setupMessage(), QStringLiteral("Link it to your account instead. Marl keeps your assistant sessions when you switch."));
}

TEST_F(HomeOverviewModelTest, CopyDetailsPutsExactlyTheDetailsOnTheClipboard)
{
    HomeOverviewModel state;
    SetupProgress failed;
    failed.current = ConnectorSetupStage::pair;
    failed.issue = SetupIssue{QStringLiteral("PAIR_FAILED"), ConnectorSetupStage::pair, QStringLiteral("The link was refused."),
                              QStringLiteral("Try again."), QStringLiteral("code: PAIR_FAILED\nstage: pair"), false};
    model.setSetup(failed);
    // The stage name comes from the same title() function, so rewording a stage does not break
    // this check.
    EXPECT_EQ(state.issueHeading(), QStringLiteral("Could not finish: ") + title(ConnectorSetupStage::pair));
    // Other text goes on the clipboard first, so a match can only come from copyDetails().
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    EXPECT_TRUE(state.copyDetails());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("code: PAIR_FAILED\nstage: pair"));
}

TEST_F(HomeOverviewModelTest, ApprovalsCountAndReviewTheFirstDecision)
{
    HomeOverviewModel state;
    snapshot({}, {decision("d1", "Run npm test?"), decision("d2", "Edit main.cpp?"), decision("d3", "Delete build?")});
    EXPECT_EQ(state.decisionCount(), 3);
    EXPECT_EQ(state.firstDecision().value(QStringLiteral("title")).toString(), QStringLiteral("Run npm test?"));
    state.reviewFirstDecision();
    // Three decisions are waiting, but one press reviews just the first, d1.
    EXPECT_EQ(actions, QStringList{"review d1"});
}

TEST_F(HomeOverviewModelTest, SessionsShowFoldersFromHomeAndOpenWithoutControl)
{
    HomeOverviewModel state;
    const QString home = QDir::homePath();
    snapshot({session("a", MacSessionState::ready, QStringLiteral("mac1"), true, {}, home),
              session("b", MacSessionState::busy, QStringLiteral("mac1"), true, {}, home + QStringLiteral("/code/app")),
              session("c", MacSessionState::ready, QStringLiteral("mac1"), true, {}, QStringLiteral("/srv/app")),
              session("other", MacSessionState::ready, QStringLiteral("mac2"))});
    // Four sessions go in and three rows come out: the one on mac2 is dropped because this
    // computer is mac1. The busy session b moves to the front, and a and c keep their order.
    const QVariantList rows = state.sessions();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toMap().value(QStringLiteral("folder")).toString(), QStringLiteral("~/code/app"));
    // The home folder itself becomes a bare tilde, with no slash after it.
    EXPECT_EQ(rows[1].toMap().value(QStringLiteral("folder")).toString(), QStringLiteral("~"));
    EXPECT_EQ(rows[2].toMap().value(QStringLiteral("folder")).toString(), QStringLiteral("/srv/app"));
    // Opening goes by the row's key, so the result also proves that the key leads back to session
    // b.
    state.openSession(rows[0].toMap().value(QStringLiteral("key")).toString());
    EXPECT_EQ(actions, QStringList{"open b 0 none"});
}

TEST_F(HomeOverviewModelTest, EmptySessionsTextFollowsTheLink)
{
    HomeOverviewModel state;
    model.putLink(Kind::connected);
    // No snapshot is put in this test, so the list is empty throughout and only the link decides
    // the text.
    EXPECT_EQ(state.noSessionsText(), QStringLiteral("Start Claude or Codex in a project and it appears here."));
    model.putLink(Kind::connecting);
    EXPECT_EQ(state.noSessionsText(), QStringLiteral("Sessions appear once this computer is connected."));
}
