/*
 * Runs the hold service in-process against a virtual clock, a fake sleep switch and fake power
 * readings, so minutes of supervision pass without waiting. The fixture builds the service over a
 * journal in a temporary folder, and the tests look at a hold from several sides: the reply, the
 * status JSON, the journal on disk and the calls the sleep switch recorded. Supervision works in
 * 15-second ticks, so a hold ends at the tick that notices the cause, not at the moment of the
 * cause. Tests that need a restarted helper build another service over the same fakes and journal.
 */
#include "HelperFakes.h"

#include "AwakeShared/AwakeJSON.h"
#include "Helper/AwakeHelperService.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

namespace {

const QUuid idA = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid idB = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));

class AwakeHelperServiceTest : public ::testing::Test {
protected:
    AwakeHelperServiceTest() : journal(dir.filePath(QStringLiteral("state")))
    {
        // Recovery compares this boot session with the one in the journal: a hold written under
        // "boot-1" can be resumed, one under "boot-0" is ended.
        service = std::make_unique<AwakeHelperService>(sleep, power, journal, clock, QStringLiteral("boot-1"));
    }

    // Adding a number to an AwakeDate moves it by seconds, so now() + 300 is the end of a
    // 300-second lease taken at this moment.
    AwakeDate now() const { return awakeDate(clock.now()); }

    // The defaults describe a fresh hold with a 300-second lease, a battery floor of 20 percent
    // and no deadline. A new hold leaves the renew field untouched rather than setting it to
    // false.
    static QByteArray request(QUuid id, bool renew = false, qint64 lease = 300, qint64 floor = 20,
                              std::optional<AwakeDate> until = std::nullopt)
    {
        AwakeHoldRequest r{id, until, lease, floor, QStringLiteral("Overnight build"), std::nullopt};
        if (renew)
            r.renew = true;
        return AwakeJSON::encode(r);
    }

    // The checks are EXPECT because a gtest ASSERT cannot be used in a function that returns a
    // value. When the data is missing or unreadable the test is marked failed and goes on with a
    // default status.
    static AwakeHelperStatus statusOf(const AwakeReply &reply)
    {
        EXPECT_TRUE(reply.data.has_value());
        const auto status = AwakeJSON::decodeHelperStatus(reply.data.value_or(QByteArray()));
        EXPECT_TRUE(status.has_value());
        return status.value_or(AwakeHelperStatus{});
    }

    // Checks the complete end of a hold, with its restore confirmed. It does not fit a hold whose
    // restore is still pending, which keeps its id and journal, nor one that found sleep already
    // disabled, which leaves it so. The ASSERT leaves this function, not the calling test.
    void expectEnded(AwakeEndReason reason)
    {
        const AwakeHelperStatus status = statusOf(service->status());
        EXPECT_FALSE(status.active);
        EXPECT_FALSE(status.holdId.has_value());
        ASSERT_TRUE(status.lastEnd.has_value());
        EXPECT_EQ(status.lastEnd->reason, reason);
        EXPECT_FALSE(sleep.disabled);
        EXPECT_FALSE(journal.exists());
        EXPECT_FALSE(service->isSupervising());
    }

    // The order of these members matters. The journal's path is taken from dir in the
    // constructor's initializer list, so dir must exist first, and service stands last so that it
    // is destroyed before the clock, fakes and journal it works on.
    QTemporaryDir dir;
    VirtualClock clock;
    FakeSleepControl sleep;
    FakePower power;
    HoldJournal journal;
    std::unique_ptr<AwakeHelperService> service;
};

} // namespace

TEST_F(AwakeHelperServiceTest, StartsRenewsAndReleasesAHold)
{
    const AwakeReply started = service->hold(request(idA));
    // A reply without a message means success; refusals and failures put their text there.
    EXPECT_EQ(started.message, std::nullopt);
    AwakeHelperStatus status = statusOf(started);
    EXPECT_TRUE(status.active);
    EXPECT_EQ(status.holdId, idA);
    EXPECT_EQ(status.startedAt, now());
    EXPECT_EQ(status.leaseExpiresAt, now() + 300);
    EXPECT_EQ(status.sleepDisabled, true);
    EXPECT_EQ(status.protocolVersion, 1);
    EXPECT_EQ(status.helperVersion, QStringLiteral("1.1.2"));
    EXPECT_TRUE(sleep.disabled);
    ASSERT_TRUE(journal.read().has_value());
    EXPECT_EQ(journal.read()->holdId, idA);
    EXPECT_EQ(journal.read()->reason, QStringLiteral("Overnight build"));
    EXPECT_EQ(journal.read()->bootSession, QStringLiteral("boot-1"));
    EXPECT_TRUE(service->isSupervising());

    clock.advance(200s);
    // The renewed lease counts from the renewal and is not added to the old one: renewed at 200 s,
    // it ends at 500 s after the start, not at 600 s. The start time stays as it was.
    const AwakeReply renewed = service->hold(request(idA, true));
    EXPECT_EQ(renewed.message, std::nullopt);
    status = statusOf(renewed);
    EXPECT_EQ(status.leaseExpiresAt, now() + 300);
    EXPECT_EQ(status.startedAt, now() - 200);
    EXPECT_EQ(journal.read()->leaseExpiresAt, now() + 300);

    // Text that is no UUID and a valid id that does not hold get different answers, and neither
    // ends the running hold.
    EXPECT_EQ(service->release(QStringLiteral("not-a-uuid")).message, QStringLiteral("Unknown hold."));
    EXPECT_EQ(service->release(AwakeJSON::uuidText(idB)).message, QStringLiteral("Another hold is active."));
    EXPECT_TRUE(sleep.disabled);
    const AwakeReply released = service->release(AwakeJSON::uuidText(idA).toLower());
    EXPECT_EQ(released.message, std::nullopt);
    expectEnded(AwakeEndReason::released);
    EXPECT_EQ(statusOf(released).lastEnd->at, now());

    // Releasing with nothing held succeeds quietly.
    EXPECT_EQ(service->release(AwakeJSON::uuidText(idA)).message, std::nullopt);
}

TEST_F(AwakeHelperServiceTest, EndsOnLeaseLossAndDeadline)
{
    service->hold(request(idA));
    // The last tick so far was at 285 s. The lease bound is inclusive: at exactly 300 s the lease
    // counts as run out.
    clock.advance(299s);
    EXPECT_TRUE(statusOf(service->status()).active);
    clock.advance(1s); // the tick at 300 s finds the lease run out
    expectEnded(AwakeEndReason::leaseExpired);

    // A renewal after the end names it.
    EXPECT_EQ(service->hold(request(idA, true)).message,
              QStringLiteral("Lid-closed mode ended: Marl stopped responding, so your computer can sleep again."));

    // The ticks count from the start of this hold, so they fall at 90 s and 105 s around the
    // deadline at 100 s. The hold overruns its deadline by 5 s, and reading the status in between
    // does not end it.
    service->hold(request(idB, false, 300, 20, now() + 100));
    clock.advance(100s);
    EXPECT_TRUE(statusOf(service->status()).active); // the next tick is at 105 s
    clock.advance(5s);
    expectEnded(AwakeEndReason::deadlineReached);
}

TEST_F(AwakeHelperServiceTest, RenewWithNothingHeldOrAnotherId)
{
    // A renewal does not start a hold. With no earlier end to name, the answer is the general one.
    EXPECT_EQ(service->hold(request(idA, true)).message, QStringLiteral("Lid-closed mode already ended."));
    EXPECT_FALSE(journal.exists());
    service->hold(request(idA));
    // The renew flag decides here: without it, a request under another id would take the hold
    // over.
    EXPECT_EQ(service->hold(request(idB, true)).message, QStringLiteral("Another hold is active."));
    EXPECT_EQ(service->currentHold()->holdId, idA);
}

TEST_F(AwakeHelperServiceTest, RenewAfterTheLeaseRanOutEndsTheHold)
{
    service->hold(request(idA, false, 60));
    // setNow() moves the time without running the ticks on the way. The renewal must therefore
    // compare the lease itself, and at 61 s it ends the 60-second hold instead of reviving it.
    clock.setNow(clock.now().addSecs(61)); // before any tick has run
    const AwakeReply reply = service->hold(request(idA, true));
    EXPECT_EQ(reply.message, QStringLiteral("Lid-closed mode ended: Marl stopped responding, so your computer can sleep again."));
    const AwakeHelperStatus status = statusOf(reply);
    EXPECT_FALSE(status.active);
    EXPECT_EQ(status.lastEnd->reason, AwakeEndReason::leaseExpired);
}

TEST_F(AwakeHelperServiceTest, ANewRequestTakesTheHoldOver)
{
    service->hold(request(idA));
    const AwakeDate started = now();
    clock.advance(30s);
    // The takeover replaces the id, lease and floor but keeps the first start time. The new lease
    // counts from the takeover, so it ends 630 s after that start, and no end is recorded for the
    // first hold.
    const AwakeReply reply = service->hold(request(idB, false, 600, 30));
    EXPECT_EQ(reply.message, std::nullopt);
    const AwakeHelperStatus status = statusOf(reply);
    EXPECT_EQ(status.holdId, idB);
    EXPECT_EQ(status.startedAt, started);
    EXPECT_EQ(status.leaseExpiresAt, now() + 600);
    EXPECT_FALSE(status.lastEnd.has_value());
    EXPECT_EQ(journal.read()->batteryFloor, 30);
    // A single call to the sleep switch shows that sleep is not turned back on between the two
    // holds.
    EXPECT_EQ(sleep.sets, QList<bool>{true});
}

TEST_F(AwakeHelperServiceTest, BatteryAndHeatEndOrRefuseHolds)
{
    // 15 percent is below the requested floor of 20, so the hold is refused before the journal is
    // written or sleep is touched.
    power.reading = PowerReading(PowerReading::Percent{15}, false, false);
    EXPECT_EQ(service->hold(request(idA)).message,
              QStringLiteral("The battery is below your limit. Connect power to keep your computer awake with the lid closed."));
    EXPECT_FALSE(journal.exists());
    EXPECT_TRUE(sleep.sets.isEmpty());

    power.reading = PowerReading(PowerReading::Percent{50}, false, true);
    EXPECT_EQ(service->hold(request(idA)).message,
              QStringLiteral("Your computer is too hot to keep awake with the lid closed right now."));

    power.reading = PowerReading(PowerReading::Percent{50}, false, false);
    ASSERT_EQ(service->hold(request(idA)).message, std::nullopt);
    // The hold began at 50 percent; the tick at 15 s reads 19, one below the floor, and ends it.
    power.reading = PowerReading(PowerReading::Percent{19}, false, false);
    clock.advance(15s);
    expectEnded(AwakeEndReason::batteryFloor);

    power.reading = PowerReading(PowerReading::Percent{50}, false, false);
    ASSERT_EQ(service->hold(request(idA)).message, std::nullopt);
    power.reading.thermalCritical = true;
    clock.advance(15s);
    expectEnded(AwakeEndReason::criticalHeat);
}

TEST_F(AwakeHelperServiceTest, TwoUnreadableBatteryReadingsInARowEndTheHold)
{
    const PowerReading unreadable(PowerReading::Unreadable{}, false, false);
    const PowerReading readable(PowerReading::Percent{60}, false, false);
    ASSERT_EQ(service->hold(request(idA)).message, std::nullopt);
    // The three ticks up to 45 s use up the queue, and the tick at 60 s falls back to the standing
    // reading. The readable value at 30 s breaks the run, so the pair that ends the hold is 45 s
    // and 60 s.
    power.queued = {unreadable, readable, unreadable};
    power.reading = unreadable;
    clock.advance(45s); // unreadable, readable, unreadable: never two in a row
    EXPECT_TRUE(statusOf(service->status()).active);
    clock.advance(15s);
    expectEnded(AwakeEndReason::batteryUnreadable);
}

TEST_F(AwakeHelperServiceTest, RetriesTheRestoreUntilConfirmed)
{
    ASSERT_EQ(service->hold(request(idA)).message, std::nullopt);
    // The release uses up the first unconfirmed restore and the tick at 15 s the second, so the
    // tick at 30 s is the one that succeeds.
    sleep.unconfirmedRestores = 2;
    const AwakeReply reply = service->release(AwakeJSON::uuidText(idA));
    EXPECT_EQ(reply.message, QStringLiteral("Sleep could not be turned back on yet. Marl will keep trying."));
    AwakeHelperStatus status = statusOf(reply);
    EXPECT_FALSE(status.active);
    EXPECT_EQ(status.holdId, idA); // still shown while its restore is pending
    EXPECT_EQ(status.lastEnd->reason, AwakeEndReason::released);
    EXPECT_TRUE(service->isRestorePending());
    // The journal stays until the restore is confirmed and keeps the reason, so that a restarted
    // helper can finish the restore and still report why the hold ended.
    ASSERT_TRUE(journal.read().has_value());
    EXPECT_EQ(journal.read()->restoreReason, AwakeEndReason::released);

    // A request under a new id, which would take over a running hold, is refused here.
    EXPECT_EQ(service->hold(request(idB)).message,
              QStringLiteral("Sleep restoration is still pending. Try again after sleep is restored."));
    clock.advance(15s);
    EXPECT_TRUE(service->isRestorePending());
    clock.advance(15s);
    EXPECT_FALSE(service->isRestorePending());
    expectEnded(AwakeEndReason::released);
}

TEST_F(AwakeHelperServiceTest, FailureToTurnSleepOffEndsTheNewHold)
{
    // The one failing call is the one that turns sleep off. The restore that follows works, so the
    // hold ends completely with the reason "failed".
    sleep.failingSets = 1;
    EXPECT_EQ(service->hold(request(idA)).message, QStringLiteral("The system did not answer in time."));
    expectEnded(AwakeEndReason::failed);

    // The setting does not stick: the hold ends as failed.
    sleep.unconfirmedRestores = 0;
    sleep.unreadable = false;
    // Accepts each change but reads back as not disabled, so the hold fails at the check after the
    // change. The same reading confirms the restore at once, which is why the journal is gone
    // afterwards.
    class Sticky final : public SleepControlling {
    public:
        HelperResult<> setSleepDisabled(bool) override { return {}; }
        std::optional<bool> readSleepDisabled() override { return false; }
    } sticky;
    AwakeHelperService other(sticky, power, journal, clock, QStringLiteral("boot-1"));
    EXPECT_EQ(other.hold(request(idA)).message,
              QStringLiteral("The system did not keep sleep turned off. Another app may be changing sleep settings."));
    EXPECT_EQ(other.lastEnd()->reason, AwakeEndReason::failed);
    EXPECT_FALSE(journal.exists());
}

TEST_F(AwakeHelperServiceTest, RefusesBadRequestsAndKeepsStateUnchanged)
{
    sleep.unavailable = QStringLiteral("Lid-closed mode is unavailable.");
    EXPECT_EQ(service->hold(request(idA)).message, QStringLiteral("Lid-closed mode is unavailable."));
    sleep.unavailable.reset();

    // The current setting has to be known before a hold changes it, because a hold that finds
    // sleep already disabled must leave it that way at the end.
    sleep.unreadable = true;
    EXPECT_EQ(service->hold(request(idA)).message, QStringLiteral("The system's sleep settings could not be read. Try again."));
    sleep.unreadable = false;

    EXPECT_EQ(service->hold("{").message, QStringLiteral("The request could not be read."));
    EXPECT_EQ(service->hold(request(idA, false, 30)).message,
              QStringLiteral("The renewal window must be between 60 and 900 seconds."));

    // 4096 bytes are read; one more is refused unread.
    QByteArray exact = request(idA);
    // Spaces after the opening brace are legal JSON whitespace, so the request grows to the size
    // limit without changing its meaning and can still be accepted below.
    exact.insert(1, QByteArray(4096 - exact.size(), ' '));
    ASSERT_EQ(exact.size(), 4096);
    QByteArray over = exact;
    over.insert(1, ' ');
    const AwakeReply large = service->hold(over);
    EXPECT_EQ(large.message, QStringLiteral("The request is too large."));
    // A refused request still carries the status, so the caller learns the current state along
    // with the message.
    EXPECT_TRUE(large.data.has_value());
    EXPECT_FALSE(journal.exists());
    EXPECT_TRUE(sleep.sets.isEmpty());
    EXPECT_EQ(service->hold(exact).message, std::nullopt);
}

TEST_F(AwakeHelperServiceTest, AJournalThatCannotBeWrittenChangesNothing)
{
    // A plain file stands where the journal's parent folder would have to be. This blocks the
    // write even for root, which file permissions would not stop.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    HoldJournal broken(dir.filePath(QStringLiteral("file/state")));
    AwakeHelperService other(sleep, power, broken, clock, QStringLiteral("boot-1"));
    const AwakeReply reply = other.hold(request(idA));
    ASSERT_TRUE(reply.message.has_value());
    EXPECT_FALSE(reply.message->isEmpty());
    EXPECT_FALSE(other.currentHold().has_value());
    // The journal is written before sleep is turned off, so sleep is not disabled without a record
    // that a later start could use to restore it.
    EXPECT_TRUE(sleep.sets.isEmpty());
}

TEST_F(AwakeHelperServiceTest, LeavesSleepAloneWhenItWasAlreadyDisabled)
{
    // expectEnded() cannot be used here: sleep stays disabled after the release because the hold
    // did not disable it.
    sleep.disabled = true;
    ASSERT_EQ(service->hold(request(idA)).message, std::nullopt);
    EXPECT_TRUE(sleep.sets.isEmpty());
    service->release(AwakeJSON::uuidText(idA));
    EXPECT_TRUE(sleep.sets.isEmpty());
    EXPECT_TRUE(sleep.disabled);
    EXPECT_FALSE(journal.exists());
}

TEST_F(AwakeHelperServiceTest, SupervisionReassertsSleepAndBoundsTheClock)
{
    ASSERT_EQ(service->hold(request(idA)).message, std::nullopt);
    sleep.disabled = false; // someone else turned sleep back on
    clock.advance(15s);
    EXPECT_TRUE(sleep.disabled);
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(sleep.sets, (QList<bool>{true, true}));

    // Against the moved clock the old lease would run for another 3870 s at the next tick. It is
    // cut to 900 s, the longest lease a request may ask for, and the journal is corrected as well.
    clock.setNow(clock.now().addSecs(-3600)); // the clock moved back an hour
    clock.advance(15s);
    EXPECT_EQ(service->currentHold()->leaseExpiresAt, now() + 900);
    EXPECT_EQ(journal.read()->leaseExpiresAt, now() + 900);
}

TEST_F(AwakeHelperServiceTest, RecoversAJournaledHold)
{
    const AwakeDate at = now();
    AwakeHold sameBoot(idA, at - 60, std::nullopt, at + 240, 20, QStringLiteral("Build"), false, QStringLiteral("boot-1"));
    ASSERT_TRUE(journal.write(sameBoot));
    service->recover();
    EXPECT_TRUE(statusOf(service->status()).active);
    EXPECT_TRUE(sleep.disabled); // ticked at once: the lock of the previous process is taken again
    EXPECT_TRUE(service->isSupervising());
}

TEST_F(AwakeHelperServiceTest, RecoveryEndsAHoldFromAnotherBootOrWithAPendingRestore)
{
    const AwakeDate at = now();
    // The lease has 240 s left, so the different boot session is what ends this hold.
    AwakeHold earlier(idA, at - 60, std::nullopt, at + 240, 20, QStringLiteral("Build"), false, QStringLiteral("boot-0"));
    ASSERT_TRUE(journal.write(earlier));
    service->recover();
    expectEnded(AwakeEndReason::restartRecovery);
    // There is no true before the false: the hold is not resumed first and then ended.
    EXPECT_EQ(sleep.sets, QList<bool>{false});

    earlier.bootSession = QStringLiteral("boot-1");
    // A restore reason marks a hold that had already ended. Recovery finishes the restore and
    // reports that reason, although boot and lease would otherwise allow the hold to resume.
    earlier.restoreReason = AwakeEndReason::batteryFloor;
    ASSERT_TRUE(journal.write(earlier));
    AwakeHelperService restarted(sleep, power, journal, clock, QStringLiteral("boot-1"));
    restarted.recover();
    EXPECT_EQ(restarted.lastEnd()->reason, AwakeEndReason::batteryFloor);
    EXPECT_FALSE(journal.exists());
}

TEST_F(AwakeHelperServiceTest, RecoveryOfAnUnreadableJournalTurnsSleepBackOn)
{
    QDir().mkpath(journal.directory());
    QFile file(journal.file());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    // An unreadable journal cannot tell whether sleep was already disabled before the hold, so
    // recovery turns sleep on.
    sleep.disabled = true;
    service->recover();
    EXPECT_FALSE(sleep.disabled);
    EXPECT_EQ(service->lastEnd()->reason, AwakeEndReason::failed);
    EXPECT_FALSE(journal.exists());

    // Nothing journaled: nothing happens.
    AwakeHelperService fresh(sleep, power, journal, clock, QStringLiteral("boot-1"));
    fresh.recover();
    EXPECT_FALSE(fresh.lastEnd().has_value());
}

TEST_F(AwakeHelperServiceTest, ExitsAfterTwoIdleMinutes)
{
    int exits = 0;
    int pending = 0;
    service->setExitHandler([&](int status) {
        EXPECT_EQ(status, 0);
        ++exits;
    });
    service->setPendingCalls([&] { return pending; });
    service->startIdleWatch();

    service->connectionOpened();
    clock.advance(150s);
    EXPECT_EQ(exits, 0);
    service->connectionClosed();
    service->connectionClosed(); // unmatched: stays at 0
    EXPECT_EQ(service->connections(), 0);
    clock.advance(119s);
    // The idle check takes a second look through the event queue, which the virtual clock does not
    // run. Without this call the exit count would be read too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(exits, 0);

    // A call on its way in keeps the helper up.
    pending = 1;
    clock.advance(31s);
    QCoreApplication::processEvents();
    EXPECT_EQ(exits, 0);
    pending = 0;
    // One more 30-second step is enough once the pending call is gone; the two minutes are not
    // counted afresh.
    clock.advance(30s);
    QCoreApplication::processEvents();
    EXPECT_EQ(exits, 1);
}

TEST_F(AwakeHelperServiceTest, IdleCheckLooksAgainBehindQueuedConnections)
{
    int exits = 0;
    service->setExitHandler([&](int) { ++exits; });
    service->startIdleWatch(30s, 120s);
    // Stops one second short of the idle limit, so that the connection event can be posted before
    // the check at 120 s posts its second look. Queued events run in the order they were posted.
    clock.advance(119s);
    // The connection event is queued before the idle check's second look runs.
    QMetaObject::invokeMethod(service.get(), &AwakeHelperService::connectionOpened, Qt::QueuedConnection);
    clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(service->connections(), 1);
}

TEST_F(AwakeHelperServiceTest, ShutdownReleasesTheHold)
{
    ASSERT_EQ(service->hold(request(idA)).message, std::nullopt);
    EXPECT_TRUE(service->shutdown());
    expectEnded(AwakeEndReason::released);
    EXPECT_EQ(service->hold(request(idB)).message, QStringLiteral("The helper is stopping."));

    // The first service refuses new holds after its shutdown, so the failing case needs another
    // one.
    AwakeHelperService other(sleep, power, journal, clock, QStringLiteral("boot-1"));
    ASSERT_EQ(other.hold(request(idA)).message, std::nullopt);
    sleep.unconfirmedRestores = 5;
    // False tells the caller that sleep was not confirmed as restored. Supervision stops all the
    // same.
    EXPECT_FALSE(other.shutdown());
    EXPECT_FALSE(other.isSupervising());
    EXPECT_TRUE(journal.exists()); // the next start retries
}

TEST(AwakeHelperInfo, AnswersTheVersions)
{
    // Compares exact bytes, so key order and spacing count too. A version change must also reach
    // the status checks in the first test.
    EXPECT_EQ(AwakeHelperService::helperInfo(), QByteArray(R"({"helperVersion":"1.1.2","protocolVersion":1})"));
}
