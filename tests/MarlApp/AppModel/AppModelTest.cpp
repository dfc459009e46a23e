/*
 * Drives one AppModel through fake services and a hand-moved clock, and checks what it stores,
 * fetches, notifies and resets. Input arrives the way the services deliver it: account reports
 * through auth.listener, live events through socket.handler, snapshots through the backend or
 * applySnapshot, and time through clock.advance. The effects are then read from the model's state
 * and from the lists and counters the fakes keep. Much of the model's work runs in coroutines, so
 * a test calls settle() or advances the clock before it looks at their result, and a task's handle
 * stays in a local while it runs. Account reports carry a revision number, and a later one makes
 * work begun for the earlier account worthless.
 */
#include "AppModelFakes.h"
#include "Bundle/BundleInfo.h"
#include "Updates/FakeUpdateDriver.h"
#include "Updates/MandatoryUpdater.h"

using namespace marl;
using namespace marl::appmodeltest;
using namespace std::chrono_literals;

TEST_F(Fixture, SettingsAreReadAtConstructionAndSavedOnAssignment)
{
    EXPECT_TRUE(model().savedFolders().isEmpty());
    EXPECT_FALSE(model().onboardingComplete());
    EXPECT_FALSE(model().grokRunsWithoutAsking()); // off until the user turns it on
    // Building the model already passes the stored choice on once, so the list holds one false
    // before any setter has run.
    EXPECT_EQ(grokWrites, QList<bool>{false});

    int notified = 0;
    QObject::connect(&model(), &AppModel::savedFoldersChanged, [&] { ++notified; });
    model().setSavedFolders({"/a"});
    // Removing the key behind the model's back shows that the second assignment writes again even
    // though the value is equal. The signal depends on a change, the save does not, so the count
    // stays at 1 while the key comes back.
    defaults.remove(AppModel::savedFoldersKey);
    model().setSavedFolders({"/a"}); // saved again, but no change to announce
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(defaults.array(AppModel::savedFoldersKey), (QVariantList{"/a"}));
    model().setGrokRunsWithoutAsking(true);
    EXPECT_EQ(grokWrites.last(), true);
    EXPECT_EQ(defaults.boolean(AppModel::grokRunWithoutAskingKey), true);

    // A stored value of the wrong type must not switch on running without asking. The text "yes"
    // could pass for true in a loose conversion, so the model has to check the type and not just
    // convert.
    defaults.setValue(AppModel::grokRunWithoutAskingKey, QStringLiteral("yes"));
    AppModel again(deps(), nullptr);
    EXPECT_FALSE(again.grokRunsWithoutAsking()); // not a Boolean: off

    MemoryUserDefaults untouched;
    // The count is taken after the second model was built and before the preview one. The equal
    // size at the end therefore covers the preview's construction as well as its three setters: a
    // preview neither stores settings nor passes the Grok choice on.
    const int writes = int(grokWrites.size());
    AppModel preview(deps(true, &untouched), nullptr);
    preview.setSavedFolders({"/x"});
    preview.setOnboardingComplete(true);
    preview.setGrokRunsWithoutAsking(true);
    EXPECT_TRUE(untouched.keys().isEmpty());
    EXPECT_EQ(grokWrites.size(), writes);
}

TEST_F(Fixture, StartWithoutAStoredSession)
{
    auto first = model().start();
    // A second start while the first may still be under way must add nothing: one opened event is
    // expected from the two calls.
    auto second = model().start();
    settle();
    EXPECT_TRUE(model().accountState().isSignedOut());
    ASSERT_EQ(analytics.events.size(), 1);
    EXPECT_EQ(analytics.events[0].first, "mac_app_opened");
    // Thirty seconds would hold six polls at the five-second interval. With nobody signed in there
    // must be no fetch at all, and the link stays unknown instead of being reported as not linked.
    clock.advance(30s);
    EXPECT_EQ(backend.snapshots, 0);
    EXPECT_EQ(model().link().kind, LinkState::Kind::unknown);
}

TEST_F(Fixture, StoredSessionSignsInThenPollsByWindowVisibility)
{
    // The reply has to be in place before signing in, because signing in fetches twice by itself.
    // The socket is enabled on the strength of the connected link this device gives.
    backend.next = MacSnapshot{{device("mac1")}, {}, {}, {}};
    startSignedIn();
    EXPECT_EQ(stats.active, 1);
    EXPECT_EQ(backend.snapshots, 2); // the sign-in follow-up, then the first poll
    EXPECT_EQ(model().link().kind, LinkState::Kind::connected);
    EXPECT_EQ(socket.connects, 1);
    clock.advance(5s);
    EXPECT_EQ(backend.snapshots, 3);
    // Hiding the window does not shorten or stretch a sleep that has begun; the new interval
    // counts from the next one. So the fetch at 5 s still happens, and the one after it comes 20 s
    // later: nothing at 19 s, the fifth snapshot at 20 s.
    model().setWindowVisible(false);
    clock.advance(5s); // this sleep was chosen while visible
    EXPECT_EQ(backend.snapshots, 4);
    clock.advance(19s);
    EXPECT_EQ(backend.snapshots, 4);
    clock.advance(1s);
    EXPECT_EQ(backend.snapshots, 5);
    EXPECT_EQ(socket.connects, 1); // already enabled: not connected again
}

TEST_F(Fixture, StartFindsTheInstalledAssistantsOnAComputerAlreadyLinked)
{
    // The installs are set before start, since the test never asks for a search itself: start
    // alone has to find them, even when the computer is already linked and setup has no reason to
    // run.
    connector.installs = {{AssistantProvider::claude, AssistantInstall{AssistantProvider::claude, QStringLiteral("/usr/bin/claude")}}};
    backend.next = MacSnapshot{{device("mac1")}, {}, {}, {}};
    startSignedIn();
    EXPECT_EQ(model().installs(), connector.installs);
    EXPECT_EQ(model().link().kind, LinkState::Kind::connected);
    EXPECT_TRUE(model().canConnectClaudeSession());
}

TEST_F(Fixture, ASignOutDuringAFetchDropsTheReply)
{
    startSignedIn();
    // The held reply keeps the refresh suspended in the middle of its fetch, so the sign-out can
    // be placed exactly between the request and the answer.
    auto held = std::make_shared<Held<MacSnapshot>>();
    backend.held = held;
    auto r = model().refresh();
    // The report is delivered while the fetch still waits. It takes effect at once, without
    // settle(), and leaves a notice because the user did not ask for this sign-out here.
    auth.listener(std::nullopt, 99);
    EXPECT_TRUE(model().accountState().isSignedOut());
    ASSERT_TRUE(model().notice());
    EXPECT_EQ(model().notice()->text, "You were signed out of Marl.");
    // The answer holds a device and a session of the account that has just left. Had the model not
    // compared accounts after the wait, both would now show up for a signed-out user and
    // snapshotLoaded would be true.
    held->release(MacSnapshot{{device("mac1")}, {session("s1", MacSessionState::ready)}, {}, {}});
    settle();
    EXPECT_TRUE(model().snapshot().sessions.isEmpty());
    EXPECT_FALSE(model().snapshotLoaded());
}

TEST_F(Fixture, AFailedFetchKeepsTheLastSnapshot)
{
    backend.next = MacSnapshot{{device("mac1")}, {}, {}, {}};
    startSignedIn();
    // The first good snapshot must be in before the reply is turned into a failure. A failed fetch
    // then sets the error text and touches nothing else: the one device stays and the link is
    // still worked out from it, so a passing server error does not look like a lost connection.
    backend.next = fail(Error(BackendError{500, std::nullopt, QStringLiteral("Marl could not complete that request. Try again.")}));
    auto r = model().refresh();
    settle();
    EXPECT_EQ(model().snapshotError(), "Marl could not complete that request. Try again.");
    EXPECT_EQ(model().snapshot().devices.size(), 1);
    EXPECT_EQ(model().link().kind, LinkState::Kind::connected);
}

TEST(AppModelLink, RulesInOrder)
{
    using K = LinkState::Kind;
    ConnectorLocalState notInstalled;
    ConnectorLocalState installed;
    installed.installed = true;
    MacSnapshot none;
    MacDevice pending = device("mac1");
    pending.pendingApproval = true;
    // The pending device is expired as well, on purpose. Both rules match it, so the "approval
    // before expiry" row fails if the two checks in linkState change places.
    pending.tokenExpired = true;
    pending.approvalCode = QStringLiteral("042");
    MacDevice expired = device("mac1");
    expired.tokenExpired = true;
    MacDevice offline = device("mac1");
    offline.connected = false;
    const auto with = [](MacDevice d) { return MacSnapshot{{d}, {}, {}, {}}; };
    struct Case {
        const char *name;
        ConnectorLocalState local;
        bool loaded;
        MacSnapshot snapshot;
        LinkState expected;
    };
    // Several rows match more than one rule, and the expected value says which wins. A required
    // sign-in beats a device missing from the account, and before the first snapshot the answer
    // rests on whether the connector runs. Connected needs everything to agree: the connector
    // runs, its status says connected with the flag set, and the service sees the device. With the
    // process stopped the result is stopped, even though the service still lists the device as
    // connected.
    const Case cases[] = {
        {"not installed", notInstalled, true, none, K::notInstalled},
        {"installed, not paired", installed, true, none, K::notLinked},
        {"first snapshot pending, running", configured(true), false, none, K::connecting},
        {"first snapshot pending, stopped", configured(false), false, none, K::stopped},
        {"another account, sign in again", configured(true, "authentication_required"), true, with(device("other")), K::signInAgain},
        {"another account", configured(true), true, with(device("other")), K::linkedElsewhere},
        {"approval before expiry", configured(true), true, with(pending), LinkState::waitingForApproval(QStringLiteral("042"))},
        {"expired", configured(true), true, with(expired), K::signInAgain},
        {"connected", configured(true), true, with(device("mac1")), K::connected},
        {"status still connecting", configured(true, "connecting"), true, with(device("mac1")), K::connecting},
        {"status connected flag false", configured(true, "connected", false), true, with(device("mac1")), K::connecting},
        {"not running", configured(false), true, with(device("mac1")), K::stopped},
        {"offline on the service", configured(true), true, with(offline), K::connecting},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppModel::linkState(c.local, c.loaded, c.snapshot), c.expected) << c.name;
}

TEST_F(Fixture, DecisionsAreNotifiedOnceWhicheverWayTheyArrive)
{
    startSignedIn();
    AssistantServerEvent event;
    AssistantServerEvent::StatePayload state;
    state.sessionKey = QStringLiteral("mac1/claude/s1");
    state.decisions = {decision("d1").decision};
    event.payload = state;
    // The decision first comes over the socket, while the snapshot has no session s1. The
    // notification must not wait for the session; it goes out with the bare title as its body.
    socket.handler(event);
    ASSERT_EQ(notifier.posted.size(), 1);
    EXPECT_EQ(notifier.posted[0].id, "decision-mac1/claude/s1/d1");
    EXPECT_EQ(notifier.posted[0].title, "Claude Code needs your OK");
    EXPECT_EQ(notifier.posted[0].body, "Run the tests?"); // no such session in the snapshot
    EXPECT_EQ(notifier.posted[0].page, "sessions");

    // The snapshot repeats d1 and adds d2. The id is built from session key and decision id, the
    // same for both routes, so d1 is recognised and d2 alone is posted. Its session is now known,
    // which adds the project to the body.
    model().applySnapshot(MacSnapshot{{device("mac1")}, {session("s1", MacSessionState::ready)}, {}, {decision("d1"), decision("d2")}});
    ASSERT_EQ(notifier.posted.size(), 2);
    EXPECT_EQ(notifier.posted[1].body, QStringLiteral("Run the tests? \u00B7 proj"));

    state.sessionKey = QStringLiteral("mac1/robot/s1"); // not a provider: nothing
    state.decisions = {decision("d9").decision};
    event.payload = state;
    socket.handler(event);
    EXPECT_EQ(notifier.posted.size(), 2);

    // The remembered ids must not pile up for as long as the app runs. After 501 further ids, the
    // next call leaves just its own two, a and b, so what is kept follows the decisions still
    // pending.
    QList<PendingDecision> many;
    for (int i = 0; i < 501; ++i)
        many.append(decision(QByteArray::number(i).constData()));
    model().noteDecisions(many);
    model().noteDecisions({decision("a"), decision("b")});
    EXPECT_EQ(model().knownDecisions(), (QSet<QString>{decision("a").id(), decision("b").id()}));
}

// The body is cut to its first 240 characters as a reader counts them: an accent written as a
// separate mark belongs to its letter, and an emoji at the cut is kept whole or left out whole.
TEST_F(Fixture, NotificationBodiesAreCutAtCharactersNotCodeUnits)
{
    startSignedIn();
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");    // four code units
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // eight
    const QString accented = QStringLiteral("e\u0301");           // two
    // Lengths here differ by how they are counted. In the flag row, 239 letters and two flags make
    // 241 characters but 247 code units; the cut keeps one flag, which is 243 units. The joined
    // family is one character of eight units, so its body keeps 247. The accented row goes from
    // 482 units to 480, where a cut at 240 units would keep 120 letters.
    const struct {
        const char *name;
        QString title;
        QString body;
    } cases[] = {
        {"short", QStringLiteral("Run it?"), QStringLiteral("Run it?")},
        {"exactly 240", QString(240, u'a'), QString(240, u'a')},
        {"flag at the cut", QString(239, u'a') + flag + flag, QString(239, u'a') + flag},
        {"joined emoji at the cut", QString(239, u'a') + family + u'b', QString(239, u'a') + family},
        {"decomposed accents", accented.repeated(241), accented.repeated(240)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        notifier.posted.clear();
        // The row's name doubles as the decision's id. The model remembers what it has notified,
        // so one id shared by all rows would post for the first row and stay silent for the
        // others.
        PendingDecision d = decision(c.name);
        d.decision.title = c.title;
        model().noteDecisions({d});
        ASSERT_EQ(notifier.posted.size(), 1);
        EXPECT_EQ(notifier.posted[0].body, c.body);
    }
}

TEST_F(Fixture, FinishedSessionsAndTheConnectionWatch)
{
    startSignedIn();
    model().setOnboardingComplete(true);
    // Both sessions have to be seen busy first, because a finish is a change between two snapshots
    // and not a state of its own.
    model().applySnapshot(MacSnapshot{{device("mac1")}, {session("s1", MacSessionState::busy), session("s2", MacSessionState::busy)}, {}, {}});
    notifier.posted.clear();
    // Going from busy to ready counts as finished, going from busy to offline does not: the work
    // may have been cut off. Hence one notification for two sessions that left busy.
    model().applySnapshot(MacSnapshot{{device("mac1")}, {session("s1", MacSessionState::ready), session("s2", MacSessionState::offline)}, {}, {}});
    ASSERT_EQ(notifier.posted.size(), 1);
    EXPECT_EQ(notifier.posted[0].title, "Claude Code finished");
    EXPECT_EQ(notifier.posted[0].body, QStringLiteral("Fix it \u00B7 ~/proj"));
    EXPECT_TRUE(notifier.posted[0].id.startsWith("done-mac1/claude/s1-"));

    // Looking at it on the sessions page: nothing.
    appActive = true;
    model().setPage(AppPage::sessions);
    model().setOpenSessionKey(QStringLiteral("mac1/claude/s1"));
    // The session is made busy again so that the next snapshot really holds a finish. Without this
    // step the silence would prove nothing. Three things together suppress the post: the app is
    // active, the sessions page is shown and this session is the open one.
    model().applySnapshot(MacSnapshot{{device("mac1")}, {session("s1", MacSessionState::busy)}, {}, {}});
    model().applySnapshot(MacSnapshot{{device("mac1")}, {session("s1", MacSessionState::ready)}, {}, {}});
    EXPECT_EQ(notifier.posted.size(), 1);

    connector.state = configured(false);
    backend.next = MacSnapshot{{device("mac1")}, {}, {}, {}};
    // This account's automatic connection has already run: nothing restarts the connector.
    model().setAutomaticConnection(AutomaticMacConnection::of(AutomaticMacConnection::Kind::finished));
    notifier.posted.clear();
    // The time without a link counts from the poll that notices it, here at 5 s. At 185 s exactly
    // 180 s have passed, which is still within the limit; the poll at 190 s is the first one
    // beyond it and posts. The further 300 s hold many polls with the link still down, and none
    // may post again.
    clock.advance(5s); // the next poll sees the link down
    clock.advance(180s);
    EXPECT_TRUE(notifier.posted.isEmpty()); // exactly 180 s is not yet lost
    clock.advance(5s);
    ASSERT_EQ(notifier.posted.size(), 1);
    EXPECT_EQ(notifier.posted[0].id, "disconnected");
    clock.advance(300s);
    EXPECT_EQ(notifier.posted.size(), 1); // once per disconnection
}

TEST_F(Fixture, AwakeEndsShowANoticeEvenWithoutNotifications)
{
    startSignedIn();
    // With system notifications unavailable, the notice inside the app is the one sign the user
    // gets that the computer may sleep again, so it has to appear regardless.
    notifier.isAvailable = false;
    awake.onHoldEnded(AwakeEnd{AwakeEndReason::released, 1700000000.5});
    ASSERT_TRUE(model().notice());
    EXPECT_EQ(model().notice()->text, "You turned off lid-closed mode.");
    EXPECT_EQ(model().notice()->tone, AppModelNotice::Tone::warning);
    notifier.isAvailable = true;
    awake.onHoldEnded(AwakeEnd{AwakeEndReason::criticalHeat, 1700000000.5});
    ASSERT_EQ(notifier.posted.size(), 1);
    EXPECT_EQ(notifier.posted[0].id, "awake-1700000000.5");
    EXPECT_EQ(notifier.posted[0].page, "awake");
    // The end time's plain form with its fraction: the same hold's two notifications share it.
    awake.onHoldEnded(AwakeEnd{AwakeEndReason::released, 1700000000.0});
    // A number this large is easily shortened when turned into text. With Qt's default six digits,
    // 1700000000.5 and 1700000000.0 would both become 1.7e+09, and two different holds would share
    // an id.
    awake.onHoldEnded(AwakeEnd{AwakeEndReason::released, 1767000000.1});
    ASSERT_EQ(notifier.posted.size(), 3);
    EXPECT_EQ(notifier.posted[1].id, "awake-1700000000.0");
    EXPECT_EQ(notifier.posted[2].id, "awake-1767000000.1");
}

TEST_F(Fixture, AccountReportsByRevision)
{
    auto t = model().start();
    settle();
    // Start makes account reports of its own. Clearing them lets the count below stand for the
    // report with revision 5 alone.
    analytics.accounts.clear();
    auth.listener(alice(), 5);
    EXPECT_TRUE(model().accountState().isSignedIn());
    const QUuid generation = model().accountGeneration();
    auth.listener(std::nullopt, 4); // stale
    EXPECT_TRUE(model().accountState().isSignedIn());
    EXPECT_EQ(analytics.accounts.size(), 1);
    // Revision 6 is newer than 5, so it is taken although the user is the same. The new generation
    // lets work begun before it be told apart from work begun after it.
    auth.listener(alice(), 6); // the same user again starts from a clean state
    EXPECT_NE(model().accountGeneration(), generation);
    EXPECT_EQ(profiles.resets.last(), "alice");
    // No account report follows this change. The name must therefore be looked up in the profile
    // when user() is called, not copied at sign-in.
    profiles.currentName = QStringLiteral("Ally");
    EXPECT_EQ(model().user()->name, "Ally");
}

TEST_F(Fixture, SignInOutcomes)
{
    auto t = model().start();
    settle();
    // No web result has been set, which ends as a cancelled sign-in. Cancelling is the user's
    // choice, so it is recorded as an outcome but shows no error.
    auto cancelled = model().signIn(OAuthProvider::google);
    settle();
    EXPECT_FALSE(model().signingIn());
    EXPECT_FALSE(model().signInError());
    EXPECT_EQ(analytics.events.last().second, (QVariantMap{{"action", "google"}, {"outcome", "cancelled"}}));

    auth.webResult = failUser(QStringLiteral("Apple sign-in could not open. Try again."));
    auto failed = model().signIn(OAuthProvider::apple);
    settle();
    EXPECT_EQ(model().signInError(), "Apple sign-in could not open. Try again.");

    // A new attempt must clear the error left by the failed Apple sign-in, or the old sentence
    // would stand beside the code field.
    auto sent = model().sendEmailCode(QStringLiteral("a@example.com"));
    settle();
    EXPECT_TRUE(model().emailCodeSent());
    EXPECT_FALSE(model().signInError());
    // A wrong code keeps emailCodeSent true, so the user stays at the code step and can type
    // again. Only the successful check below resets it.
    auto wrong = model().verifyEmailCode(QStringLiteral("a@example.com"), QStringLiteral("000000"));
    settle();
    EXPECT_TRUE(model().emailCodeSent());
    EXPECT_EQ(model().signInError(), "That code didn't match or has expired. Request a new code.");

    auth.verifyResult = alice();
    auth.whileVerifying = [this] { analytics.pref = QUuid::createUuid(); }; // consent changed meanwhile: no event
    const auto authEvents = [this] {
        return std::count_if(analytics.events.cbegin(), analytics.events.cend(),
                             [](const auto &e) { return e.first == "mac_auth_result"; });
    };
    // The count is read before the attempt because earlier attempts in this test have left events
    // of the same name. The sign-in itself must still succeed; just its event is withheld when the
    // consent identity differs from the one at the start.
    const auto before = authEvents();
    auto right = model().verifyEmailCode(QStringLiteral("a@example.com"), QStringLiteral("123456"));
    settle();
    EXPECT_TRUE(model().accountState().isSignedIn());
    EXPECT_FALSE(model().emailCodeSent());
    EXPECT_EQ(authEvents(), before);
    EXPECT_GE(backend.snapshots, 1);
}

TEST_F(Fixture, ASecondSignInWhileOneRunsIsRefused)
{
    auto t = model().start();
    settle();
    // The hold stops the first sign-in inside its web call until fire() is called, which leaves
    // signingIn true while the other three attempts come in.
    auth.hold = Waker::make();
    auth.webResult = alice();
    std::vector<QCoro::Task<void>> attempts;
    attempts.push_back(model().signIn(OAuthProvider::google));
    settle();
    ASSERT_TRUE(model().signingIn());
    attempts.push_back(model().signIn(OAuthProvider::apple));
    attempts.push_back(model().sendEmailCode(QStringLiteral("a@example.com")));
    attempts.push_back(model().verifyEmailCode(QStringLiteral("a@example.com"), QStringLiteral("123456")));
    settle();
    EXPECT_EQ(auth.webCalls, 1);
    EXPECT_EQ(auth.emailCalls, 0);
    EXPECT_EQ(auth.verifyCalls, 0);
    EXPECT_TRUE(model().signingIn()); // still the first attempt's
    // The loop starts at 1 because attempt 0 is still waiting. The refused ones must be finished
    // already: were they queued instead, they would run after the first and sign in a second time.
    for (std::size_t i = 1; i < attempts.size(); ++i)
        EXPECT_TRUE(attempts[i].isReady()) << i;

    auth.hold->fire(0);
    settle();
    EXPECT_FALSE(model().signingIn());
    EXPECT_TRUE(model().accountState().isSignedIn());
    EXPECT_EQ(std::count_if(analytics.events.cbegin(), analytics.events.cend(),
                            [](const auto &e) { return e.first == "mac_auth_result"; }),
              1);

    // Once it has ended, the next attempt runs.
    auth.hold.reset();
    auto next = model().sendEmailCode(QStringLiteral("a@example.com"));
    settle();
    EXPECT_EQ(auth.emailCalls, 1);
}

TEST_F(Fixture, TheAccountResetsChatThenTimelineThenTheOtherServices)
{
    QStringList order;
    LoggingCompanion chat(QStringLiteral("chat"), &order), computer(QStringLiteral("computer"), &order),
        dictation(QStringLiteral("dictation"), &order), meetings(QStringLiteral("meetings"), &order);
    // The companions are handed over in the order in which they are expected to be reset, with the
    // timeline falling between the first and the second. The model does not own them here; they
    // live on the test's stack.
    companions = {&chat, &computer, &dictation, &meetings};
    model();
    QObject::connect(&timeline, &TimelineStore::calendarOpenChanged, [&] { order.append(QStringLiteral("timeline")); });
    timeline.setCalendarOpen(true); // the reset closes it, which marks the timeline's turn
    // Opening the calendar fires the same signal and has already logged a "timeline" entry, which
    // must go before the reset is recorded.
    order.clear();
    model().accountChanged(alice(), 1);
    EXPECT_EQ(order, (QStringList{"chat", "timeline", "computer", "dictation", "meetings"}));
    EXPECT_EQ(profiles.resets.last(), QStringLiteral("alice"));
}

TEST_F(Fixture, HistoryForAnOlderAccountIsDropped)
{
    // A failing catalog makes the history request visible: its sentence turns up as a notice once
    // an account is there to ask for.
    connector.catalog = failUser(QStringLiteral("The history script failed."));
    auto t = model().start();
    settle();
    auth.listener(alice(), 1);
    settle();
    ASSERT_TRUE(model().notice());
    EXPECT_EQ(model().notice()->text, "The history script failed.");
    EXPECT_EQ(connector.histories, 1);
    auth.listener(std::nullopt, 2);
    EXPECT_EQ(connector.histories, 1); // signed out: no list
    EXPECT_TRUE(model().snapshot().devices.isEmpty());
    EXPECT_EQ(model().link().kind, LinkState::Kind::unknown);
}

TEST_F(Fixture, TheRefreshTakesOverTheComputerSocketOnlyWhenWorkMayStart)
{
    FakeUpdateDriver *driver = nullptr;
    MemoryUserDefaults updateDefaults;
    // The model is replaced before anything else uses it, so that the whole test runs with an
    // updater. The factory fills in driver, through which the test later plays the update
    // service's answer.
    m_model = std::make_unique<AppModel>(deps(), new MandatoryUpdater(BundleInfo::main(), updateDefaults, clock, FakeUpdateDriver::factory(&driver)));
    startSignedIn();
    // Returns how many server starts one refresh caused. Taking the difference keeps each check
    // independent of the starts before it.
    const auto refreshed = [&] {
        const int before = lifecycle.serverStarts;
        auto r = model().refresh();
        settle();
        return lifecycle.serverStarts - before;
    };

    // Nothing waits: nothing to start. A server waits while the connector runs: each refresh tries it.
    EXPECT_EQ(refreshed(), 0);
    lifecycle.serverWaiting = true;
    EXPECT_EQ(refreshed(), 1);
    EXPECT_EQ(refreshed(), 1);
    // The connector's runtime is not running.
    connector.state = configured(false);
    EXPECT_EQ(refreshed(), 0);
    // The connector is put back to running so that the next zero can come from the pending update
    // alone. The same holds further down: each block is lifted and shown to be lifted before the
    // next is tried.
    connector.state = configured(true);

    // A required update may be pending: the updater has started and not confirmed this build.
    model().updates()->start();
    ASSERT_TRUE(model().updateBlocksWork());
    EXPECT_EQ(refreshed(), 0);
    driver->userDriver.noUpdateFound({UpdateError::noUpdateFound, {}, NoUpdateReason::onLatestVersion}, {});
    ASSERT_FALSE(model().updateBlocksWork());
    EXPECT_EQ(refreshed(), 1);

    // Preparing to quit.
    auto ending = model().prepareForSessionEnd();
    settle();
    ASSERT_TRUE(model().preparingToQuit());
    EXPECT_EQ(refreshed(), 0);
}

// The account reported again (a new sign-in of the same account over the kept one) is still the
// account whose decisions were notified: the pending one is not notified a second time. Another
// account's are its own.
TEST_F(Fixture, ADecisionIsNotifiedOnceWhenTheSameAccountIsReportedAgain)
{
    startSignedIn();
    const MacSnapshot pending{{device("mac1")}, {session("s1", MacSessionState::ready)}, {}, {decision("d1")}};
    model().applySnapshot(pending);
    ASSERT_EQ(notifier.posted.size(), 1);
    // A new report of alice clears the account's state, yet the ids already notified have to
    // survive it. If they were cleared too, the same snapshot would post d1 again.
    model().accountChanged(alice(), 50);
    settle();
    model().applySnapshot(pending);
    EXPECT_EQ(notifier.posted.size(), 1);

    // Bob differs from alice in nothing but the id, so the id alone decides whose decisions have
    // been notified. The same d1 is posted again for him.
    AuthUser bob = alice();
    bob.id = QStringLiteral("bob");
    model().accountChanged(bob, 51);
    settle();
    model().applySnapshot(pending);
    EXPECT_EQ(notifier.posted.size(), 2);
}
