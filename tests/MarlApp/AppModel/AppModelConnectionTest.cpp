/*
 * Google Test cases drive an application model through setting up, relinking, restarting and
 * stopping this computer's connection, with fakes in place of the connector, backend, clock and
 * analytics. A test first sets what the fakes will answer, then signs in and refreshes, and
 * finally reads the link, the set-up progress, the automatic state and the calls the fakes
 * recorded. Answers must be in place before the refresh or release that consumes them. Where a
 * test has to look at a half-finished set-up, a held result keeps the pairing or fetch suspended
 * until it is released. Time moves only when a test advances the fake clock.
 */
#include "AppModelFakes.h"

#include "Connector/ConnectorStartError.h"

using namespace marl;
using namespace marl::appmodeltest;
using namespace std::chrono_literals;

namespace {

using Kind = AutomaticMacConnection::Kind;

// The one device is the whole device list; the other three parts of the snapshot stay empty, so a
// device not passed here counts as missing from the account.
MacSnapshot with(MacDevice d)
{
    return MacSnapshot{{d}, {}, {}, {}};
}

// Signed in without the poll loop, so every fetch is one the test caused.
struct Connection : Fixture {
    // Keeps the started tasks so that a test can go on while they are suspended. As members of the
    // derived struct they are destroyed before the members of Fixture.
    std::vector<QCoro::Task<void>> tasks;
    std::vector<QCoro::Task<bool>> flags;
    // Raised before use, so the first account change carries 1 and each later one a higher number.
    quint64 revision = 0;
    // Calling this again for the same account begins afresh: a finished or paused automatic state
    // from before does not carry over. Tests with several cases rely on that to separate them.
    void signIn()
    {
        model().accountChanged(alice(), ++revision);
        settle();
    }
    void refreshNow()
    {
        tasks.push_back(model().refresh());
        settle();
    }
    // Matches whole strings, so "start" does not count an entry "start with assistants".
    int count(const QString &call) const { return int(connector.calls.count(call)); }
    QList<QVariantMap> connectionEvents() const
    {
        QList<QVariantMap> out;
        for (const auto &[name, properties] : analytics.events) {
            if (name == "mac_connection_result")
                out.append(properties);
        }
        return out;
    }
    // Lets a pairing that a test left suspended run to its end before the fixture goes away. Tests
    // that cleared heldPair have nothing to release here.
    void TearDown() override
    {
        if (connector.heldPair)
            connector.heldPair->release(std::optional<QString>());
        settle();
    }
};

// Comparisons against this cover the whole property map, so an event carrying one property more
// than these two does not match.
QVariantMap connectionEvent(const char *action, const char *outcome)
{
    return {{"action", action}, {"outcome", outcome}};
}

} // namespace

TEST_F(Connection, ANewComputerGetsExactlyOneAutomaticSetUp)
{
    // The pairing stays suspended until this is released, which keeps the set-up in its pair stage
    // for the checks below.
    auto held = std::make_shared<Held<std::optional<QString>>>();
    connector.heldPair = held;
    signIn();
    refreshNow();
    EXPECT_EQ(model().link().kind, LinkState::Kind::notInstalled);
    EXPECT_EQ(model().automaticConnection().kind, Kind::starting);
    EXPECT_TRUE(model().setup().running);
    EXPECT_EQ(model().setup().current, ConnectorSetupStage::pair);
    // A stage counts as reached once it is behind the run: pair is current here and therefore not
    // yet in the list.
    EXPECT_EQ(model().setup().reached, QList<ConnectorSetupStage>{ConnectorSetupStage::findAssistants});
    EXPECT_EQ(backend.calls, QStringList{"pairing code"});
    refreshNow(); // still running: nothing new
    EXPECT_EQ(count("connect"), 1);

    // Both answers must be in place before the release, because the rest of the set-up runs inside
    // the settle that follows and looks at them there.
    connector.state = configured(true);
    backend.next = with(device("mac1"));
    held->release(std::optional<QString>(QStringLiteral("4242")));
    settle();
    EXPECT_FALSE(model().setup().running);
    EXPECT_TRUE(model().setup().finished);
    EXPECT_EQ(model().setup().approvalNumber, "4242");
    EXPECT_EQ(model().automaticConnection().kind, Kind::finished);
    // Exactly one pair of events, although two refreshes took place while the set-up was wanted or
    // running.
    EXPECT_EQ(connectionEvents(), (QList<QVariantMap>{connectionEvent("connect", "started"), connectionEvent("connect", "connected")}));
    EXPECT_FALSE(model().automaticSetupRunning());

    connector.state = configured(false);
    refreshNow(); // finished for this account: a stopped connector is left to the user
    EXPECT_EQ(model().link().kind, LinkState::Kind::stopped);
    EXPECT_EQ(count("start"), 0);
}

// One model passes through all the cases, with a new sign-in between them. The recorded calls are
// not cleared, so each count covers the test from its beginning.
TEST_F(Connection, GuardsThatKeepTheAutomaticSetUpAway)
{
    // Connected on the first refresh: finished, even when the link drops later.
    connector.state = configured(true);
    backend.next = with(device("mac1"));
    signIn();
    refreshNow();
    EXPECT_EQ(model().automaticConnection().kind, Kind::finished);
    connector.state = configured(false);
    refreshNow();
    EXPECT_EQ(count("start"), 0);

    // Paused by the user.
    signIn();
    // Has to follow the sign-in, which would otherwise discard the paused state.
    model().setAutomaticConnection(AutomaticMacConnection::of(Kind::paused));
    refreshNow();
    EXPECT_EQ(model().link().kind, LinkState::Kind::stopped);
    EXPECT_EQ(count("start"), 0);
    // A connected computer turns a ready state into finished, as in the first case; paused must
    // survive the same refresh.
    connector.state = configured(true);
    refreshNow();
    EXPECT_EQ(model().automaticConnection().kind, Kind::paused); // even connected

    // This computer's connection turned off on the service.
    signIn();
    connector.state = configured(false);
    MacDevice off = device("mac1");
    off.connectionEnabled = false;
    backend.next = with(off);
    refreshNow();
    EXPECT_EQ(count("start"), 0);
    EXPECT_FALSE(model().automaticallyReconnecting());

    // Linked to another account: moving it stays the user's decision.
    signIn();
    connector.state = configured(true);
    backend.next = with(device("other"));
    refreshNow();
    EXPECT_EQ(model().link().kind, LinkState::Kind::linkedElsewhere);
    EXPECT_EQ(model().automaticConnection().kind, Kind::ready);
    // Neither count can be negative, so a sum of 0 rules out both ways of pairing.
    EXPECT_EQ(count("connect") + count("pairAgain"), 0);
    EXPECT_TRUE(connectionEvents().isEmpty());

    // The user's own connect does relink it.
    tasks.push_back(model().connectThisMac());
    settle();
    // A computer that is already linked elsewhere is paired through "pairAgain", not through the
    // "connect" of a new one.
    EXPECT_EQ(count("pairAgain"), 1);
}

// "Sign in again" has two causes: this computer's own device with an expired token (the automatic
// set-up relinks it), and a device missing from this account, which is the other account's and so
// the user's decision, like a computer linked elsewhere.
TEST_F(Connection, SignInAgainIsAutomaticOnlyForADeviceOfThisAccount)
{
    MacDevice expired = device("mac1");
    expired.tokenExpired = true;
    // The last member is the number of "pairAgain" calls expected from one refresh.
    const struct {
        const char *name;
        MacSnapshot snapshot;
        int relinks;
    } cases[] = {
        {"device of another account, status asks to sign in", with(device("other")), 0},
        {"own device with an expired token", with(expired), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that a relink is not counted again in a case added after it.
        connector.calls.clear();
        signIn();
        connector.state = configured(true, "authentication_required");
        backend.next = c.snapshot;
        refreshNow();
        EXPECT_EQ(model().link().kind, LinkState::Kind::signInAgain);
        EXPECT_EQ(count("pairAgain"), c.relinks);
        EXPECT_EQ(count("connect"), 0);
        // Compares two truths: with 0 relinks the state must still be ready, with 1 it must have
        // left ready.
        EXPECT_EQ(model().automaticConnection().kind == Kind::ready, c.relinks == 0);
    }

    // The user's own connect moves it.
    connector.calls.clear();
    signIn();
    // The connector still reports "authentication_required" from the loop. With a foreign device
    // the refresh pairs nothing, so the single "pairAgain" below belongs to the user's connect.
    backend.next = with(device("other"));
    refreshNow();
    tasks.push_back(model().connectThisMac());
    settle();
    EXPECT_EQ(count("pairAgain"), 1);
}

TEST_F(Connection, APreviousCopyHoldingTheConnectorDelaysTheNextAttempt)
{
    connector.state = configured(false);
    backend.next = with(device("mac1"));
    connector.started = fail(ConnectorStartError::previousAppRunning());
    signIn();
    refreshNow();
    EXPECT_EQ(count("start"), 1);
    // The clock has not moved since the failed start, so the wait ends exactly five seconds after
    // that attempt.
    EXPECT_EQ(model().automaticConnection(), AutomaticMacConnection::waitingForPreviousApp(clock.now().addSecs(5), QStringLiteral("mac1")));
    EXPECT_TRUE(model().automaticallyReconnecting());
    EXPECT_TRUE(connectionEvents().isEmpty()); // no event, no notice
    EXPECT_FALSE(model().notice());
    clock.advance(2s); // the start's own follow-up refresh
    clock.advance(1s);
    // Three seconds after the failure, still inside the five-second wait: no second start. The
    // next advance brings the time to six seconds, and the refresh there may try again.
    refreshNow();
    EXPECT_EQ(count("start"), 1);
    clock.advance(3s);
    connector.started = {};
    refreshNow();
    EXPECT_EQ(count("start"), 2);
    // Gives the follow-up refresh of this second start its two seconds before the state is read.
    clock.advance(2s);
    EXPECT_EQ(model().automaticConnection().kind, Kind::finished);
}

TEST_F(Connection, SigningOutDuringThePairingWritesNothingIntoTheNewProgress)
{
    auto held = std::make_shared<Held<std::optional<QString>>>();
    connector.heldPair = held;
    signIn();
    refreshNow();
    ASSERT_TRUE(model().setup().running);
    // There is no settle before the next check: the running set-up must be dropped within this
    // call, not later in the event loop.
    model().accountChanged(std::nullopt, ++revision);
    EXPECT_FALSE(model().setup().running);
    // A copy of the whole progress after signing out, so that any field written by the late
    // pairing shows up as a difference.
    const SetupProgress fresh = model().setup();
    // The local pointer keeps the held result alive; clearing the fake's own leaves TearDown
    // nothing to release.
    connector.heldPair.reset();
    // Released as a failure because that is the result that would otherwise leave an issue in the
    // progress.
    held->release(failUser(QStringLiteral("Pairing failed.")));
    settle();
    EXPECT_EQ(model().setup(), fresh);
    // The abandoned run reports its start but no outcome.
    EXPECT_EQ(connectionEvents(), QList<QVariantMap>{connectionEvent("connect", "started")});
}

TEST_F(Connection, ARefusedPairingCodeIsAnInterruptionNotAFailure)
{
    // Must be set before the refresh that starts the set-up. The result differs from a pairing
    // that fails by itself, which gives SETUP_FAILED and the pairing's own text in the relink
    // test.
    auth.storedId = QStringLiteral("someone-else");
    signIn();
    refreshNow();
    ASSERT_TRUE(model().setup().issue);
    EXPECT_EQ(model().setup().issue->code, "SETUP_INTERRUPTED");
    EXPECT_EQ(model().setup().issue->reason, "Setup stopped before it finished.");
    EXPECT_FALSE(model().setup().running);
}

TEST_F(Connection, QuitDuringThePairingInterruptsTheAutomaticSetUp)
{
    QStringList order;
    lifecycle.log = &order;
    auto held = std::make_shared<Held<std::optional<QString>>>();
    connector.heldPair = held;
    signIn();
    refreshNow();
    ASSERT_TRUE(model().automaticSetupRunning());
    // The held pairing is not released in this test, so quitting has to end the set-up without
    // waiting for the connector's answer.
    flags.push_back(model().prepareToQuit(true));
    settle();
    // The pairing under way ends with the set-up, and only then is the connector stopped.
    EXPECT_EQ(connector.calls, (QStringList{"detect", "connect", "stop"}));
    ASSERT_TRUE(model().setup().issue);
    EXPECT_EQ(model().setup().issue->code, "SETUP_INTERRUPTED");
    EXPECT_EQ(model().setup().issue->reason, "Setup stopped before it finished.");
    EXPECT_EQ(count("stop"), 1);
    // Comparing the whole list fixes the order too: "chat" before "awake" would fail, as would one
    // entry more.
    EXPECT_EQ(order, (QStringList{"unlock", "awake", "chat", "computer", "dictation", "meetings"}));
    EXPECT_TRUE(model().preparingToQuit());
}

// The automatic set-up's pairing does not come back: the user's "Connect This Computer" ends it
// at once and runs a set-up of its own; a second press while that one runs changes nothing.
TEST_F(Connection, TheUsersConnectTakesOverFromTheAutomaticSetUp)
{
    auto held = std::make_shared<Held<std::optional<QString>>>();
    connector.heldPair = held;
    signIn();
    refreshNow();
    ASSERT_TRUE(model().automaticSetupRunning());
    ASSERT_EQ(model().setup().current, ConnectorSetupStage::pair);
    // The user's run will also be running in the pair stage, so the id is what tells the two runs
    // apart in the progress.
    const QUuid automaticRun = model().setup().id;

    auto second = std::make_shared<Held<std::optional<QString>>>();
    // Replaced before the press so that the user's pairing waits on its own result, and each of
    // the two can be released separately.
    connector.heldPair = second;
    tasks.push_back(model().connectThisMac());
    // Checked before settling: the notice and the end of the automatic run must be there as soon
    // as the call returns.
    ASSERT_TRUE(model().notice());
    EXPECT_EQ(model().notice()->text, "Connecting this computer\u2026");
    EXPECT_FALSE(model().automaticSetupRunning());
    settle();
    EXPECT_EQ(count("connect"), 2);
    EXPECT_TRUE(model().setup().running);
    EXPECT_NE(model().setup().id, automaticRun);
    EXPECT_EQ(model().setup().current, ConnectorSetupStage::pair);

    // The user's own run is not replaced by another press.
    tasks.push_back(model().connectThisMac());
    settle();
    EXPECT_EQ(count("connect"), 2);

    connector.state = configured(true);
    backend.next = with(device("mac1"));
    second->release(std::optional<QString>());
    settle();
    EXPECT_FALSE(model().setup().running);
    EXPECT_TRUE(model().setup().finished);
    EXPECT_FALSE(model().setup().issue);
    EXPECT_EQ(model().link().kind, LinkState::Kind::connected);
    // The automatic run's own pairing, released late, changes nothing.
    held->release(std::optional<QString>(QStringLiteral("999")));
    settle();
    EXPECT_TRUE(model().setup().finished);
    EXPECT_EQ(count("connect"), 2);
}

TEST_F(Connection, VerificationTriesEightTimesOneAndAHalfSecondsApart)
{
    MacDevice offline = device("mac1");
    offline.connected = false;
    connector.state = configured(true);
    backend.next = with(offline);
    signIn();
    refreshNow();
    ASSERT_EQ(model().link().kind, LinkState::Kind::connecting);
    // The refresh above has already fetched, so attempts are counted from here.
    const int before = backend.snapshots;
    tasks.push_back(model().connectThisMac());
    settle();
    // The first attempt comes at once, without a pause before it.
    EXPECT_EQ(backend.snapshots - before, 1);
    // Six pauses, nine seconds in all, bring attempts two to seven.
    for (int pause = 1; pause <= 6; ++pause)
        clock.advance(1500ms);
    EXPECT_EQ(backend.snapshots - before, 7);
    EXPECT_FALSE(model().setup().issue);
    // Stops one millisecond short of the seventh pause's end to show that the eighth attempt does
    // not come early.
    clock.advance(1499ms);
    EXPECT_EQ(backend.snapshots - before, 7);
    clock.advance(1ms);
    EXPECT_EQ(backend.snapshots - before, 9); // the eighth attempt, then the run's closing refresh
    ASSERT_TRUE(model().setup().issue);
    EXPECT_EQ(model().setup().issue->code, "CONNECTION_TIMEOUT");
    EXPECT_EQ(model().setup().current, ConnectorSetupStage::verifyConnection);
    EXPECT_FALSE(model().setup().running);
    // Only the confirmation failed: the steps before it, the search for assistants among them, stay done.
    for (ConnectorSetupStage done : {ConnectorSetupStage::findAssistants, ConnectorSetupStage::pair, ConnectorSetupStage::start})
        EXPECT_EQ(model().setup().rowState(done, false), SetupProgress::RowState::done) << rawValue(done).toStdString();
    EXPECT_EQ(model().setup().rowState(ConnectorSetupStage::verifyConnection, false), SetupProgress::RowState::failed);
    EXPECT_EQ(connectionEvents().last(), connectionEvent("connect", "failed"));

    // Confirmed only at the eighth attempt: still finished.
    tasks.push_back(model().connectThisMac());
    settle();
    for (int pause = 1; pause <= 6; ++pause)
        clock.advance(1500ms);
    // Changed after the seventh attempt, so only the eighth can see the device connected.
    backend.next = with(device("mac1"));
    clock.advance(1500ms);
    EXPECT_TRUE(model().setup().finished);
    EXPECT_FALSE(model().setup().issue);
    EXPECT_EQ(connectionEvents().last(), connectionEvent("connect", "connected"));
}

// The code is worked out from the state left by the latest refresh; no set-up is run. One sign-in
// serves all cases, each refresh replacing the answer before it.
TEST_F(Connection, FailureCodesOfAVerificationThatGaveUp)
{
    signIn();
    MacDevice pending = device("mac1");
    pending.pendingApproval = true;
    MacDevice off = device("mac1");
    off.connectionEnabled = false;
    off.connected = false;
    struct Case {
        const char *name;
        Result<MacSnapshot> snapshot;
        const char *code;
    };
    const Case cases[] = {
        {"approval", with(pending), "APPROVAL_REQUIRED"},
        {"turned off", with(off), "CONNECTION_DISABLED"},
        {"not listed", with(device("other")), "CONNECTION_TIMEOUT"},
    };
    connector.state = configured(true);
    for (const auto &c : cases) {
        backend.next = c.snapshot;
        refreshNow();
        EXPECT_EQ(model().setupConnectionFailureCode(), c.code) << c.name;
    }
    // A fetch that fails must take precedence over what the previous case left behind, which gave
    // CONNECTION_TIMEOUT.
    backend.next = fail(Error(BackendError{500, std::nullopt, QStringLiteral("Down.")}));
    refreshNow(); // an error with an approval still waiting
    EXPECT_EQ(model().setupConnectionFailureCode(), "ACCOUNT_CHECK_FAILED");
}

TEST_F(Connection, ApprovalOnlyForTheCodeThisPairingProduced)
{
    MacDevice pending = device("mac1");
    pending.pendingApproval = true;
    pending.approvalCode = QStringLiteral("777");
    connector.state = configured(true);
    // The approval must exist before its code can be written through the arrow on the next line.
    connector.state.config->approval = ConnectorConfigFile::Approval{};
    connector.state.config->approval->code = QStringLiteral("111");
    backend.next = with(pending);
    signIn();
    refreshNow();
    EXPECT_FALSE(backend.calls.contains("approve mac1"));
    // Now 777 on both sides, where 111 against 777 left the device unapproved. The backend's
    // snapshot still lists it as pending, so the refresh finds an approval to give.
    connector.state.config->approval->code = QStringLiteral("777");
    backend.reply = with(device("mac1"));
    refreshNow();
    EXPECT_EQ(backend.calls.count("approve mac1"), 1);
    ASSERT_TRUE(model().notice());
    EXPECT_EQ(model().notice()->text, "This computer is linked to your Marl account.");
}

TEST_F(Connection, ARelinkWhosePairingFailedIsRecordedAsFailed)
{
    connector.state = configured(true);
    backend.next = with(device("mac1"));
    signIn();
    refreshNow();
    ASSERT_EQ(model().link().kind, LinkState::Kind::connected);
    // Set only after the computer is connected, so the failure meets the relink and not the first
    // set-up.
    connector.paired = failUser(QStringLiteral("Marl could not link this computer."));
    tasks.push_back(model().relinkThisMac());
    settle();
    ASSERT_TRUE(model().setup().issue);
    EXPECT_EQ(model().setup().issue->code, "SETUP_FAILED");
    EXPECT_EQ(model().setup().issue->reason, "Marl could not link this computer.");
    EXPECT_EQ(model().link().kind, LinkState::Kind::connected); // the old link still works
    EXPECT_EQ(connectionEvents(), (QList<QVariantMap>{connectionEvent("relink", "started"), connectionEvent("relink", "failed")}));
}

TEST_F(Connection, RestartAndStop)
{
    connector.state = configured(true);
    backend.next = with(device("mac1"));
    signIn();
    refreshNow();
    tasks.push_back(model().restartConnection());
    settle();
    // The full list also shows that signing in and refreshing while connected made no connector
    // call. A restart stops first, then detects assistants, then starts with them.
    EXPECT_EQ(connector.calls, (QStringList{"stop", "detect", "start with assistants"}));
    EXPECT_EQ(connectionEvents().last(), connectionEvent("restart", "accepted"));

    connector.calls.clear();
    connector.stopped = failUser(QStringLiteral("The connection did not stop."));
    tasks.push_back(model().restartConnection());
    settle();
    EXPECT_EQ(connector.calls, QStringList{"stop"}); // no detection after a failed stop
    EXPECT_EQ(model().notice()->text, "The connection did not stop.");

    // A state other than ready or paused, so that the effect of the failed stop can be seen: it
    // goes back to ready.
    model().setAutomaticConnection(AutomaticMacConnection::of(Kind::starting));
    auto fetch = std::make_shared<Held<MacSnapshot>>();
    backend.held = fetch; // looked at before the closing refresh decides again
    tasks.push_back(model().stopConnector());
    settle();
    EXPECT_EQ(model().automaticConnection().kind, Kind::ready);
    EXPECT_EQ(connectionEvents().last(), connectionEvent("stop", "failed"));
    // Lets the closing refresh of the failed stop end before the next stop begins.
    fetch->release(with(device("mac1")));
    settle();

    connector.stopped = {};
    tasks.push_back(model().stopConnector());
    settle();
    // Only a stop that succeeded pauses the automatic set-up; later refreshes then leave the
    // connector alone.
    EXPECT_EQ(model().automaticConnection().kind, Kind::paused);
    EXPECT_EQ(connectionEvents().last(), connectionEvent("stop", "completed"));
}

TEST_F(Connection, StoppingIsRefusedInThePreview)
{
    // A second model on the same fakes, so a connector call made by the preview would appear in
    // the list checked below.
    AppModel preview(deps(true), nullptr);
    auto t = preview.stopConnector();
    settle();
    EXPECT_TRUE(connector.calls.isEmpty());
    EXPECT_EQ(preview.automaticConnection().kind, Kind::ready);
}

TEST_F(Connection, AModelThatGoesAwayDuringTheVerificationLeavesNothingWaiting)
{
    MacDevice offline = device("mac1");
    offline.connected = false;
    connector.state = configured(true);
    backend.next = with(offline);
    signIn();
    refreshNow();
    tasks.push_back(model().connectThisMac()); // the user's own: no cancellation of its own
    settle();
    ASSERT_TRUE(model().setup().running);
    EXPECT_EQ(clock.pendingTimers(), 1) << "the pause between two verification attempts";
    // Destroys the model while its verification is suspended in a pause. The timer must be gone
    // right away, before the event loop runs again, and model() must not be used from here on.
    m_model.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
    const int snapshots = backend.snapshots;
    settle();
    // Far longer than the seven pauses of a full verification, 10.5 seconds, so a surviving
    // attempt would have fetched by now.
    clock.advance(60s);
    EXPECT_EQ(backend.snapshots, snapshots) << "no attempt after the model is gone";
}
