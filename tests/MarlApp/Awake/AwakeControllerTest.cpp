/*
 * Drives a keep-awake controller through whole scenarios and checks what it asks of a scripted
 * helper, what it stores, what it announces and what it reports. Tests queue helper answers first,
 * then call the controller, then use settle() or run() to let its coroutines finish before looking
 * at the results. Time moves only by clock.advance() or clock.setNow(), so intervals are exact. A
 * controller from make() evaluates when the test says so, while one from started(), or after
 * start(), also runs its own periodic loop.
 */
#include "ControllerFixture.h"

#include <QCoroTask>

using namespace marl;
using namespace marl::test;
using namespace std::chrono_literals;

namespace {

// The id of a hold that the controller under test did not begin: one test has it adopted from a
// status read, another has it block a hold.
const QUuid otherId = QUuid::fromString(QStringLiteral("99999999-9999-4999-8999-999999999999"));

// Blocks until the coroutine has finished, with the event loop still running meanwhile. An answer
// that hangs must be resumed before this is called, or the wait does not end.
template<typename T>
T run(QCoro::Task<T> task)
{
    // QCoro::Task can be moved but not copied, so the parameter has to be handed on with
    // std::move.
    return QCoro::waitFor(std::move(task));
}

// A "no" from the helper that still carries its full status. The controller reads both: the
// message becomes the error text, and the status tells it why the hold ended or who has it.
std::unexpected<HelperFailure> refusal(const AwakeHelperStatus &status, const QString &message)
{
    return helperFailure(HelperCommandRejection{status, message});
}

} // namespace

class AwakeControllerTest : public ControllerFixture {};

// Follows one hold on a time line: start, 50 s, 70 s, 670 s, then the clock set back two minutes,
// then the release. A renewal is due once a minute has passed since the last one.
TEST_F(AwakeControllerTest, HoldsRenewsAMinuteAfterTheLastRenewalAndReleases)
{
    // No loop: the evaluations happen exactly when the test says.
    AwakeController &awake = make();
    awake.turnOn(AwakeMode::untilTurnedOff, std::nullopt);
    // The hold request is answered in a coroutine, so the results exist only after the event loop
    // has run.
    settle();
    ASSERT_TRUE(awake.holding());
    // ASSERT, not EXPECT: constFirst() on an empty list is undefined, so the test has to stop here
    // if no request went out.
    ASSERT_EQ(helper.holdRequests.size(), 1);
    // A copy, because later requests are appended to the same list and may move its elements.
    const AwakeHoldRequest first = helper.holdRequests.constFirst();
    EXPECT_EQ(first.holdId, awake.holdId());
    EXPECT_EQ(first.renew, false);
    EXPECT_EQ(first.leaseSeconds, 300);
    EXPECT_EQ(first.batteryFloor, 15);
    EXPECT_EQ(first.reason, QStringLiteral("Lid-closed mode"));
    EXPECT_EQ(first.until, std::nullopt);
    EXPECT_EQ(awake.heldSince(), clock.now());
    EXPECT_TRUE(activity.held);
    EXPECT_EQ(activity.reason, QStringLiteral("Marl lid-closed mode"));
    EXPECT_EQ(captured, QStringList{"hold/started"});
    EXPECT_EQ(stored().mode, AwakeMode::untilTurnedOff);
    // The boot session is saved beside the mode, so that a later launch can tell whether the
    // computer restarted in between.
    EXPECT_EQ(stored().bootSession, QStringLiteral("boot-A"));

    // 50 s after the start is still under a minute, so this evaluation sends nothing; the next one
    // stands at 70 s and renews.
    clock.advance(50s);
    awake.evaluate();
    EXPECT_EQ(helper.holdRequests.size(), 1);
    clock.advance(20s);
    awake.evaluate();
    ASSERT_EQ(helper.holdRequests.size(), 2);
    EXPECT_EQ(helper.holdRequests[1].renew, true);
    EXPECT_EQ(helper.holdRequests[1].holdId, first.holdId);
    // Each evaluation reports the time since the one before it, not since the start of the hold:
    // 50, then 20, not 50 and 70.
    EXPECT_EQ(seconds, (QList<double>{50, 20}));

    // A long pause counts at most a minute; a clock set back counts nothing.
    clock.advance(600s);
    awake.evaluate();
    // The clock now stands 120 s before the renewal just made. Waiting until the clock shows a
    // minute past that renewal would take 180 s, so the controller renews at once instead.
    clock.setNow(clock.now().addSecs(-120));
    awake.evaluate();
    EXPECT_EQ(seconds.mid(2), (QList<double>{60, 0}));
    // Before the last renewal the clock stands earlier: renewed at once.
    EXPECT_EQ(helper.holdRequests.size(), 4);

    // Read before turnOff(), because the controller takes a new id once the hold is released.
    const QUuid heldId = awake.holdId();
    awake.turnOff();
    settle();
    EXPECT_FALSE(awake.holding());
    EXPECT_EQ(helper.releaseRequests, QList<QUuid>{heldId});
    EXPECT_NE(awake.holdId(), heldId); // a fresh id for the next hold
    EXPECT_FALSE(activity.held);
    EXPECT_EQ(awake.lastEnd()->reason, AwakeEndReason::released);
    EXPECT_TRUE(ended.isEmpty()); // the user's own release is not announced
    EXPECT_EQ(captured, (QStringList{"hold/started", "stop/completed"}));
    // True means that the application may quit; with nothing held there is no release left to wait
    // for.
    EXPECT_TRUE(run(awake.prepareToQuit()));
}

// The registration state is read asynchronously. While the answer is outstanding the controller
// keeps its old state and must not act on it; the decision comes when the answer does.
TEST_F(AwakeControllerTest, AnEvaluationWaitsForTheRegistrationWithoutHoldingTheThread)
{
    AwakeController &awake = make();
    // Gives the controller an answer that is about to become outdated: it remembers notRegistered
    // while the helper moves on to enabled.
    helper.currentState = HelperState::notRegistered();
    awake.evaluate();
    settle();
    ASSERT_EQ(awake.helperState(), HelperState::notRegistered());

    // The helper is registered meanwhile; the bus is slow to say so.
    helper.currentState = HelperState::enabled();
    // From here a state read begins but its answer is held back until the waker fires.
    helper.holdStateReads = Waker::make();
    // Comparing with this count shows that turnOn() did start a new read, although the remembered
    // state has not changed yet.
    const int reads = helper.stateReads;
    awake.turnOn(AwakeMode::untilTurnedOff, std::nullopt);
    settle();
    EXPECT_GT(helper.stateReads, reads);
    EXPECT_TRUE(helper.holdRequests.isEmpty()); // nothing decided on the old answer
    EXPECT_EQ(awake.helperState(), HelperState::notRegistered());
    // The answer arrives now. No second turnOn() or evaluate() follows, so the hold below comes
    // from the evaluation that was waiting.
    helper.holdStateReads->fire(1);
    settle();
    EXPECT_EQ(awake.helperState(), HelperState::enabled());
    EXPECT_EQ(helper.holdRequests.size(), 1);
    EXPECT_TRUE(awake.holding());
}

// Counts evaluations through the tasksRunning callback, which the controller asks once in each of
// them here.
TEST_F(AwakeControllerTest, TheLoopReadsTheStatusFirstThenEvaluatesEveryFifteenSeconds)
{
    int asked = 0;
    AwakeController &awake = make();
    awake.tasksRunning = [&asked] {
        ++asked;
        return false;
    };
    awake.start();
    settle();
    // The status read is the one helper call; with the mode off, the evaluation after it sends no
    // hold.
    EXPECT_EQ(helper.calls, QStringList{"status"});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(awake.plan(), AwakePlanState::idle());
    EXPECT_FALSE(defaults.contains(AwakeController::settingsKey)); // first launch saves nothing
    // 45 s hold three intervals of 15 s, so the count goes from 1 to 4.
    clock.advance(45s);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(helper.calls, QStringList{"status"});
    EXPECT_TRUE(run(awake.prepareToQuit()));
    // A loop still running would evaluate four more times in this minute and bring the count to 8.
    clock.advance(60s);
    EXPECT_EQ(asked, 4); // the loop ended with the quit
}

// A positive reply is not enough for a hold to count. If the helper cannot confirm the sleep
// setting, the controller gives the hold back and reports a failure.
TEST_F(AwakeControllerTest, AnUnconfirmedHoldIsReleasedAtOnce)
{
    AwakeController &awake = make();
    // The reply names the right hold, but the empty second argument makes it an unconfirmed one.
    // It is queued before turnOn(), which uses it up.
    helper.holds.push_back({helper.holdingStatus(awake.holdId(), std::nullopt)});
    awake.turnOn(AwakeMode::untilTurnedOff, std::nullopt);
    settle();
    EXPECT_EQ(helper.calls, (QStringList{"hold", "release"}));
    EXPECT_FALSE(awake.holding());
    EXPECT_EQ(awake.lastError(), QStringLiteral("The helper could not verify the sleep setting. Try again."));
    EXPECT_EQ(captured, QStringList{"hold/failed"});
    EXPECT_FALSE(activity.held);
}

// When the reply is lost, the helper may have begun the hold without the controller knowing. It
// therefore sends a release, and marks the helper as needing repair.
TEST_F(AwakeControllerTest, ALostHoldReplyIsReleasedAndTheNextHoldWaitsForARepair)
{
    AwakeController &awake = make();
    helper.holds.push_back({helperFailure(HelperConnectionError::holdReplyLost)});
    awake.turnOn(AwakeMode::untilTurnedOff, std::nullopt);
    settle();
    EXPECT_EQ(helper.calls, (QStringList{"hold", "release"}));
    EXPECT_FALSE(awake.holding());
    EXPECT_TRUE(awake.helperNeedsRepair());
    EXPECT_EQ(awake.lastError(), text(HelperConnectionError::holdReplyLost));

    // Long enough for an evaluation to try again with the mode still on; the repair mark is what
    // stops it.
    clock.advance(120s);
    awake.evaluate();
    EXPECT_EQ(helper.holdRequests.size(), 1); // no hold until repaired

    // The user's explicit turn-on lifts the block: it repairs the helper first and asks for the
    // hold afterwards, which is the order of the last two events checked below.
    awake.turnOn(AwakeMode::untilTurnedOff, std::nullopt);
    settle();
    EXPECT_EQ(helper.repairs, 1);
    EXPECT_TRUE(awake.holding());
    EXPECT_FALSE(awake.helperNeedsRepair());
    EXPECT_EQ(awake.lastError(), std::nullopt);
    EXPECT_EQ(captured, (QStringList{"hold/failed", "retry/completed", "hold/started"}));
}

// Runs the same refused renewal for six end reasons. Each is announced once and gives its text as
// the error, but the mode that remains depends on the reason.
TEST_F(AwakeControllerTest, EndsTheHelperDecidesAreAnnouncedAndOnlyBatteryAndHeatTurnTheModeOff)
{
    // Battery and heat ends switch the mode off. After a passed deadline, an expired lease or a
    // replacement the mode stays on, in the controller and in the stored settings alike.
    const QList<std::pair<AwakeEndReason, AwakeMode>> table{
        {AwakeEndReason::batteryFloor, AwakeMode::off},     {AwakeEndReason::batteryUnreadable, AwakeMode::off},
        {AwakeEndReason::criticalHeat, AwakeMode::off},     {AwakeEndReason::deadlineReached, AwakeMode::untilTurnedOff},
        {AwakeEndReason::leaseExpired, AwakeMode::untilTurnedOff}, {AwakeEndReason::replaced, AwakeMode::untilTurnedOff},
    };
    for (const auto &[reason, mode] : table) {
        SCOPED_TRACE(rawValue(reason).toStdString());
        // The rows share one fixture, so announcements and stored settings of the previous row
        // have to go before the next controller reads them.
        ended.clear();
        defaults.remove(AwakeController::settingsKey);
        AwakeController &awake = make();
        awake.turnOn(AwakeMode::untilTurnedOff, std::nullopt);
        settle();
        ASSERT_TRUE(awake.holding());
        // The renewal is refused: the helper ended the hold itself.
        const QString sentence = QStringLiteral("Lid-closed mode ended: ") + explanation(reason);
        // Queued only after the first hold stands; queued earlier, the refusal would answer that
        // hold instead of the renewal.
        helper.holds.push_back({refusal(helper.endedStatus(reason), sentence)});
        clock.advance(61s);
        awake.evaluate();
        settle();
        // After a refused renewal the controller reads the status too. Only the last two calls are
        // compared, as the first hold comes before them.
        EXPECT_EQ(helper.calls.mid(helper.calls.size() - 2), (QStringList{"renew", "status"}));
        EXPECT_FALSE(awake.holding());
        ASSERT_EQ(ended.size(), 1);
        EXPECT_EQ(ended.constFirst().reason, reason);
        EXPECT_EQ(awake.lastEnd()->reason, reason);
        EXPECT_EQ(awake.lastError(), sentence);
        EXPECT_EQ(awake.settings().mode, mode);
        EXPECT_EQ(stored().mode, mode);
        EXPECT_FALSE(activity.held);
        helper.calls.clear();
    }
}

// An end learned from a status read is recorded as the last end, yet ended stays empty: the
// announcement belongs to a hold that this controller loses while holding it.
TEST_F(AwakeControllerTest, AStatusReadTakesOverANewEndWithoutAnnouncingIt)
{
    AwakeController &awake = make();
    helper.current = helper.endedStatus(AwakeEndReason::leaseExpired);
    run(awake.refreshHelperStatus());
    EXPECT_EQ(awake.lastEnd(), helper.current.lastEnd);
    EXPECT_TRUE(ended.isEmpty());

    // The same end again changes nothing; a battery end also turns the mode off.
    const int changes = int(awake.lastEnd().has_value());
    run(awake.refreshHelperStatus());
    EXPECT_EQ(changes, 1);
    store(AwakeSettings{});
    // An idle status as the reply to a hold leaves the mode on timed with nothing held, the state
    // in which the battery end below must still turn the mode off.
    helper.holds.push_back({helper.idle()}); // the hold is not confirmed: nothing held
    awake.turnOn(AwakeMode::timed, 3600);
    settle();
    ASSERT_FALSE(awake.holding());
    helper.current = helper.endedStatus(AwakeEndReason::batteryFloor);
    run(awake.refreshHelperStatus());
    EXPECT_EQ(awake.lastEnd()->reason, AwakeEndReason::batteryFloor);
    EXPECT_EQ(awake.settings().mode, AwakeMode::off);
    // The plan follows at once, without a separate evaluate() call.
    EXPECT_EQ(awake.plan(), AwakePlanState::idle());
    EXPECT_TRUE(ended.isEmpty());
}

// Covers a launch that finds a hold already in place. With the mode stored as on, the controller
// takes the hold over under its existing id instead of starting a second one.
TEST_F(AwakeControllerTest, AStatusReadAdoptsAConfirmedHoldAndRenewsItAtOnce)
{
    AwakeSettings on;
    on.mode = AwakeMode::untilTurnedOff;
    on.bootSession = boot;
    // Has to be stored before started(), because the controller reads its settings when it is
    // built.
    store(on);
    helper.current = helper.holdingStatus(otherId);
    // The hold began ten minutes ago. heldSince() must give that time, not the moment of adoption.
    helper.current.startedAt = awakeDate(clock.now()) - 600;
    AwakeController &awake = started();
    EXPECT_TRUE(awake.holding());
    EXPECT_EQ(awake.holdId(), otherId);
    EXPECT_EQ(awake.heldSince(), clock.now().addSecs(-600));
    EXPECT_TRUE(activity.held);
    ASSERT_EQ(helper.holdRequests.size(), 1);
    EXPECT_EQ(helper.holdRequests[0].renew, true);
    EXPECT_EQ(helper.holdRequests[0].holdId, otherId);
}

// Quitting is allowed only once normal sleep is confirmed. The first half has the helper still
// reporting the hold after the release; the second has another operation in the way.
TEST_F(AwakeControllerTest, AQuitWaitsForTheOperationAndFailsWhileSleepIsNotConfirmed)
{
    AwakeController &awake = started();
    holdUntilTurnedOff();
    ASSERT_TRUE(awake.holding());
    AwakeHelperStatus stillOn = helper.holdingStatus(awake.holdId());
    // A release answered with a status that still holds. The quit is refused, quitting() falls
    // back to false and the hold is kept, so it can be tried again.
    helper.releases.push_back({stillOn});
    EXPECT_FALSE(run(awake.prepareToQuit()));
    EXPECT_FALSE(awake.quitting());
    EXPECT_TRUE(awake.holding());
    EXPECT_EQ(awake.lastError(),
              QStringLiteral("The helper has not finished restoring normal sleep. Try turning lid-closed mode off again."));
    EXPECT_EQ(captured.last(), QStringLiteral("stop/pending"));

    // A status read under way is waited for, then the release goes out.
    helper.statuses.push_back(ScriptedHelper::later(helper.current));
    auto read = awake.refreshHelperStatus();
    settle();
    // Makes sure that the status read really is waiting for its answer; otherwise the quit below
    // would find nothing to wait for.
    ASSERT_EQ(helper.hanging(), 1);
    bool quit = false;
    // The values come in as parameters because those are copied into the coroutine's frame, while
    // captures would stay in the lambda object.
    auto quitting = [](AwakeController *c, bool *result) -> QCoro::Task<void> { *result = co_await c->prepareToQuit(); };
    auto task = quitting(&awake, &quit);
    settle();
    EXPECT_TRUE(awake.quitting());
    // Still the one release from the refused quit: the second must not overtake the status read.
    EXPECT_EQ(helper.releaseRequests.size(), 1);
    // Has to come before run(): the quit waits for this answer, and waiting for the quit first
    // would block.
    helper.resume();
    run(std::move(task));
    EXPECT_TRUE(quit);
    EXPECT_FALSE(awake.holding());
    EXPECT_EQ(helper.releaseRequests.size(), 2);
}

// A mode turned on before a restart must not carry on by itself afterwards. The mode is switched
// off while the controller is built, but the announcement waits for start().
TEST_F(AwakeControllerTest, ARestartTurnsTheModeOffAndIsToldOnce)
{
    // One launch: the boot session saved with the mode, the one read now, and the settings
    // expected after construction. saved tells whether the stored bytes are rewritten.
    struct Row {
        const char *name;
        std::optional<QString> storedBoot;
        QString currentBoot;
        AwakeMode expectedMode;
        std::optional<QString> expectedBoot;
        bool restarted;
        bool saved;
    };
    // Only two known and different sessions count as a restart. An unreadable one changes nothing,
    // and a missing one is filled in with the current session, which is why that row saves.
    const QList<Row> table{
        {"another boot", QStringLiteral("boot-A"), QStringLiteral("boot-B"), AwakeMode::off, std::nullopt, true, true},
        {"boot unreadable", QStringLiteral("boot-A"), QStringLiteral("unknown"), AwakeMode::untilTurnedOff,
         QStringLiteral("boot-A"), false, false},
        {"same boot", QStringLiteral("boot-A"), QStringLiteral("boot-A"), AwakeMode::untilTurnedOff, QStringLiteral("boot-A"),
         false, false},
        {"no boot stored", std::nullopt, QStringLiteral("boot-A"), AwakeMode::untilTurnedOff, QStringLiteral("boot-A"), false,
         true},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        ended.clear();
        AwakeSettings on;
        on.mode = AwakeMode::untilTurnedOff;
        on.bootSession = row.storedBoot;
        on.chosenDuration = 7200;
        store(on);
        // The exact bytes, so that the comparison below notices a write.
        const QByteArray before = on.encode();
        boot = row.currentBoot;
        AwakeController &awake = make();
        EXPECT_EQ(awake.settings().mode, row.expectedMode);
        EXPECT_EQ(awake.settings().bootSession, row.expectedBoot);
        EXPECT_EQ(awake.settings().chosenDuration, 7200.0);
        EXPECT_EQ(defaults.data(AwakeController::settingsKey) != before, row.saved);
        EXPECT_EQ(awake.lastEnd().has_value(), row.restarted);
        EXPECT_TRUE(ended.isEmpty());
        awake.start();
        // The second start() checks that the restart is announced once, not once per call.
        awake.start();
        settle();
        ASSERT_EQ(ended.size(), row.restarted ? 1 : 0);
        if (row.restarted) {
            EXPECT_EQ(ended.constFirst().reason, AwakeEndReason::restartRecovery);
        }
        // Ends this row's loop before the next row builds another controller.
        EXPECT_TRUE(run(awake.prepareToQuit()));
    }
}

TEST_F(AwakeControllerTest, StoredSettingsThatCannotBeReadGiveTheDefaultsAndStayStored)
{
    // The floor of 30 would be valid by itself, but the unknown mode name makes the whole record
    // unreadable, so the floor falls back to its default too.
    defaults.setValue(AwakeController::settingsKey, QByteArrayLiteral(R"({"mode":"sometimes","batteryFloor":30})"));
    AwakeController &awake = make();
    EXPECT_EQ(awake.settings(), AwakeSettings());
    // Reading must not write: the record stays byte for byte as it was, not replaced by the
    // defaults.
    EXPECT_EQ(defaults.data(AwakeController::settingsKey), QByteArrayLiteral(R"({"mode":"sometimes","batteryFloor":30})"));
    // A value of the wrong type (not bytes) is not read either.
    defaults.setValue(AwakeController::settingsKey, QStringLiteral("{}"));
    EXPECT_EQ(make().settings(), AwakeSettings());
}

TEST_F(AwakeControllerTest, AnotherSessionsHoldBlocksUntilItIsGone)
{
    AwakeController &awake = make();
    // The refusal carries the status of a hold with a different id, which is how the controller
    // learns that another session has it.
    helper.holds.push_back({refusal(helper.holdingStatus(otherId), QStringLiteral("Another hold is active."))});
    awake.turnOn(AwakeMode::untilTurnedOff, std::nullopt);
    settle();
    EXPECT_FALSE(awake.holding());
    EXPECT_EQ(awake.otherHoldId(), otherId);
    EXPECT_EQ(awake.lastError(), QStringLiteral("Another hold is active."));
    EXPECT_TRUE(awake.helperNeedsRepair());
    EXPECT_EQ(helper.releaseRequests.size(), 0); // never releases someone else's hold

    // A status read that still finds the other hold replaces the helper's own sentence with the
    // controller's, and the block stays.
    run(awake.refreshHelperStatus());
    EXPECT_EQ(awake.lastError(), QStringLiteral("Another Marl session is managing lid-closed mode."));
    EXPECT_TRUE(awake.helperNeedsRepair());

    // Once the helper reports no hold, the other id, the repair mark and the error are cleared
    // together.
    helper.current = helper.endedStatus(AwakeEndReason::released);
    run(awake.refreshHelperStatus());
    EXPECT_EQ(awake.otherHoldId(), std::nullopt);
    EXPECT_FALSE(awake.helperNeedsRepair());
    EXPECT_EQ(awake.lastError(), std::nullopt);
}

// Evaluations repeat, but an outcome is reported when it first appears or changes, or when the
// user tries again.
TEST_F(AwakeControllerTest, AnalyticsReportEachOutcomeOnceAndOnlyInTheContextItBeganIn)
{
    AwakeController &awake = make();
    helper.currentState = HelperState::requiresApproval();
    awake.turnOn(AwakeMode::untilTurnedOff, std::nullopt);
    awake.evaluate();
    awake.evaluate();
    EXPECT_EQ(captured, QStringList{"hold/pending"});
    EXPECT_EQ(awake.lastError(),
              QStringLiteral("Allow the Marl helper when your system asks for it to keep your computer awake."));
    // Turning on again reports the attempt again.
    awake.turnOn(AwakeMode::untilTurnedOff, std::nullopt);
    EXPECT_EQ(captured, (QStringList{"hold/pending", "hold/pending"}));
    // A different obstacle is a new outcome, so this evaluation reports once more, now as failed
    // instead of pending.
    helper.currentState = HelperState::notRegistered();
    awake.evaluate();
    EXPECT_EQ(captured.last(), QStringLiteral("hold/failed"));
    EXPECT_EQ(awake.lastError(), QStringLiteral("Turn on the Marl helper to keep your computer awake with the lid closed."));

    captured.clear();
    helper.currentState = HelperState::enabled();
    awake.turnOff();
    awake.turnOn(AwakeMode::untilTurnedOff, std::nullopt);
    settle();
    ASSERT_TRUE(awake.holding());
    EXPECT_EQ(captured, QStringList{"hold/started"});
    // The account changed: the stop of a hold begun before is not reported.
    context = QUuid::createUuid();
    // The hold is released as usual; only the report is left out, because the context differs from
    // the one at its start.
    awake.turnOff();
    settle();
    EXPECT_FALSE(awake.holding());
    EXPECT_EQ(captured, QStringList{"hold/started"});
}

TEST_F(AwakeControllerTest, ATurnOnDuringAStatusReadStillRepairsTheHelper)
{
    // Makes the first status read of the launch fail, which leaves the helper marked for repair.
    helper.statuses.push_back({helperFailure(HelperConnectionError::notResponding)});
    AwakeController &awake = started();
    ASSERT_TRUE(awake.helperNeedsRepair());
    EXPECT_EQ(awake.lastError(), text(HelperConnectionError::notResponding));

    helper.statuses.push_back(ScriptedHelper::later(helper.idle()));
    auto read = awake.refreshHelperStatus();
    settle();
    ASSERT_TRUE(awake.working());
    awake.turnOn(AwakeMode::untilTurnedOff, std::nullopt);
    settle();
    // The turn-on waits its turn: no repair is sent while the read is under way.
    EXPECT_EQ(helper.repairs, 0);
    // The read succeeds this time, and the repair asked for by the turn-on still has to follow.
    helper.resume();
    run(std::move(read));
    settle();
    EXPECT_EQ(helper.repairs, 1);
    EXPECT_TRUE(awake.holding());
    EXPECT_EQ(awake.lastError(), std::nullopt);
}

TEST_F(AwakeControllerTest, AnEvaluationDuringAnOperationOnlyPlansAndOneMoreFollowsItsEnd)
{
    int asked = 0;
    AwakeController &awake = make();
    awake.tasksRunning = [&asked] {
        ++asked;
        return true;
    };
    AwakeSettings tasks;
    tasks.mode = AwakeMode::whileTasksRun;
    helper.statuses.push_back(ScriptedHelper::later(helper.idle()));
    auto read = awake.refreshHelperStatus();
    settle();
    ASSERT_TRUE(awake.working());
    // Changes the mode while the read is out. The plan may change at once, but a request to the
    // helper has to wait for the end of the operation.
    awake.update([](AwakeSettings &s) { s.mode = AwakeMode::whileTasksRun; });
    awake.evaluate();
    EXPECT_EQ(awake.plan(), AwakePlanState::hold({std::nullopt, QStringLiteral("Assistant tasks running")}));
    EXPECT_TRUE(helper.holdRequests.isEmpty());
    // Planning asks for the tasks too, so the count is taken here to isolate what follows the
    // operation.
    const int before = asked;
    helper.resume();
    run(std::move(read));
    settle();
    // Exactly one evaluation makes up for both the update and the evaluate() made in the meantime.
    EXPECT_EQ(asked, before + 1);
    EXPECT_EQ(helper.holdRequests.size(), 1);
    EXPECT_EQ(helper.holdRequests[0].reason, QStringLiteral("Assistant tasks running"));
}

// Walks the lid through closing and opening, with a debounce of 2 s and a check every 30 s while
// it stays closed.
TEST_F(AwakeControllerTest, TheLidDarkensOnlyTheBuiltInDisplayWhileHolding)
{
    displays.displays = {{QStringLiteral("eDP-1"), true, false}};
    AwakeController &awake = started();
    // Not holding: the lid is ignored.
    lid.setClosed(true);
    clock.advance(2s);
    lid.setClosed(false);
    clock.advance(2s);
    EXPECT_TRUE(displays.calls.isEmpty());

    holdUntilTurnedOff();
    ASSERT_TRUE(awake.holding());
    lid.setClosed(true);
    clock.advance(1s);
    EXPECT_TRUE(displays.calls.isEmpty()); // the debounce
    clock.advance(1s);
    EXPECT_EQ(displays.calls, QStringList{"sleep"});
    // Woken meanwhile: dark again at the next check, and not while it stays dark.
    displays.displays[0].asleep = false;
    clock.advance(30s);
    EXPECT_EQ(displays.calls, (QStringList{"sleep", "sleep"}));
    clock.advance(30s);
    EXPECT_EQ(displays.calls.size(), 2);

    lid.setClosed(false);
    clock.advance(2s);
    EXPECT_EQ(displays.calls.last(), QStringLiteral("wake"));
    // The number of calls after the wake; with the lid open, a minute must add nothing.
    const int calls = int(displays.calls.size());
    clock.advance(60s);
    EXPECT_EQ(displays.calls.size(), calls);

    // With an external display online nothing is slept, and the checks find nothing to do.
    displays.displays = {{QStringLiteral("eDP-1"), true, false}, {QStringLiteral("HDMI-A-1"), false, false}};
    lid.setClosed(true);
    clock.advance(2s);
    // Covers two of the 30 s checks, so neither of them may darken a display either.
    clock.advance(61s);
    EXPECT_EQ(displays.calls.size(), calls);

    // Darkening switched off: nothing either.
    lid.setClosed(false);
    clock.advance(2s);
    awake.update([](AwakeSettings &s) { s.darkenDisplay = false; });
    displays.displays = {{QStringLiteral("eDP-1"), true, false}};
    lid.setClosed(true);
    // 2 s of debounce and 30 s up to the first check; the last call is still the earlier wake.
    clock.advance(32s);
    EXPECT_EQ(displays.calls.last(), QStringLiteral("wake"));
}

TEST_F(AwakeControllerTest, SettingsChangesFollowTheirRules)
{
    AwakeController &awake = make();
    helper.currentState = HelperState::notRegistered(); // nothing is held here
    const QDateTime now = clock.now();

    // A timed mode without a duration gets one hour.
    awake.turnOn(AwakeMode::timed, std::nullopt);
    EXPECT_EQ(awake.settings().until, now.addSecs(3600));
    EXPECT_EQ(awake.settings().chosenDuration, 3600.0);
    // A duration means nothing outside the timed mode: the 7200 is dropped, along with the end
    // time set before.
    awake.turnOn(AwakeMode::untilTurnedOff, 7200);
    EXPECT_EQ(awake.settings().until, std::nullopt);
    EXPECT_EQ(awake.settings().chosenDuration, std::nullopt);

    // Extending a timer whose end has passed counts from now; never past seven days less a minute.
    awake.turnOn(AwakeMode::timed, 28800);
    // The 8 hour timer ended 2 hours ago; what remains is 0, not a negative number.
    clock.advance(10h);
    EXPECT_EQ(awake.remaining(), 0.0);
    awake.extend(3600);
    EXPECT_EQ(awake.settings().until, clock.now().addSecs(3600));
    EXPECT_EQ(awake.settings().chosenDuration, 28800.0);
    awake.extend(30 * 86400);
    // Seven days are 604800 s; less a minute, that gives 604740. The 30 days asked for are cut to
    // this, counted from now.
    EXPECT_EQ(awake.settings().until, clock.now().addSecs(604740));
    EXPECT_EQ(awake.remaining(), 604740.0);
    awake.turnOn(AwakeMode::whileTasksRun, std::nullopt);
    const QByteArray saved = defaults.data(AwakeController::settingsKey).value();
    // Outside the timed mode there is no end to move, so extend() must leave the stored bytes as
    // they are.
    awake.extend(3600);
    EXPECT_EQ(defaults.data(AwakeController::settingsKey), saved);
    EXPECT_EQ(awake.remaining(), std::nullopt);

    // Limit edits keep the floor within 10...50.
    const QList<std::pair<qint64, qint64>> floors{{5, 10}, {80, 50}, {30, 30}};
    for (const auto &[floor, kept] : floors) {
        awake.update([floor](AwakeSettings &s) { s.batteryFloor = floor; });
        EXPECT_EQ(stored().batteryFloor, kept) << floor;
    }

    // Turning off while nothing is held clears the error.
    ASSERT_TRUE(awake.lastError().has_value());
    awake.turnOff();
    EXPECT_EQ(awake.lastError(), std::nullopt);
    EXPECT_EQ(awake.settings().mode, AwakeMode::off);
    EXPECT_EQ(awake.settings().bootSession, std::nullopt);
}

TEST_F(AwakeControllerTest, ATimedHoldEndsWhenItsTimeIsUp)
{
    AwakeController &awake = started();
    awake.turnOn(AwakeMode::timed, 3600);
    settle();
    ASSERT_TRUE(awake.holding());
    // The helper gets the end time with the request, so the deadline is known on both sides.
    EXPECT_EQ(helper.holdRequests[0].until, awakeDate(clock.now().addSecs(3600)));
    clock.advance(3600s);
    settle();
    EXPECT_FALSE(awake.holding());
    EXPECT_EQ(awake.settings().mode, AwakeMode::off);
    // Turning off by hand clears the boot session, while a timer that runs out leaves it in place.
    EXPECT_EQ(awake.settings().bootSession, QStringLiteral("boot-A"));
    EXPECT_EQ(awake.plan(), AwakePlanState::expired()); // until the next evaluation
    EXPECT_EQ(helper.calls.last(), QStringLiteral("release"));
    clock.advance(15s);
    EXPECT_EQ(awake.plan(), AwakePlanState::idle());
}

// Each attempt replaces what the last one left: a state without an error, then an error, then a
// state that clears it.
TEST_F(AwakeControllerTest, InstallingTheHelperRecordsItsStateOrItsFailure)
{
    AwakeController &awake = make();
    helper.currentState = HelperState::notRegistered();
    helper.registerResult = HelperState::requiresApproval();
    run(awake.install());
    EXPECT_EQ(awake.helperState(), HelperState::requiresApproval());
    EXPECT_EQ(awake.lastError(), std::nullopt);

    helper.registerResult = helperFailure(HelperFailure::user(QStringLiteral("Your system could not register the Marl helper. No.")));
    helper.currentState = HelperState::notRegistered();
    run(awake.install());
    // A failure meant for the user is shown word for word, and the helper's state is read afresh.
    EXPECT_EQ(awake.lastError(), QStringLiteral("Your system could not register the Marl helper. No."));
    EXPECT_EQ(awake.helperState(), HelperState::notRegistered());

    helper.registerResult = HelperState::enabled();
    awake.requestApproval();
    settle();
    EXPECT_EQ(awake.helperState(), HelperState::enabled());
    EXPECT_EQ(awake.lastError(), std::nullopt);
    // Two installs and one approval request: asking for approval registers the helper again.
    EXPECT_EQ(helper.registrations, 3);
}
