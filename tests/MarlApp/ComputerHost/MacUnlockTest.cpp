// Unlocking for computer tasks on a private session bus: logind and the screen saver are fakes
// there, the password goes through PAM with a test configuration folder, the secret item is an
// in-memory store, and every wait runs on the virtual clock.
#include "ComputerHost/LiveMacUnlockSystem.h"
#include "ComputerHost/LockScreen.h"
#include "ComputerHost/ComputerService.h"
#include "ComputerHost/MacUnlock.h"
#include "ComputerHost/MarlCursor.h"
#include "Defaults/MemoryUserDefaults.h"

#include "Adapters/ComputerPolicy.h"
#include "Adapters/Fakes/FakeAdapters.h"
#include "ComputerHostTestSupport.h"
#include "Display/FakeDisplayControl.h"
#include "Display/LinuxDisplayControl.h"
#include "Environment/KeychainStore.h"
#include "FakeLogind.h"
#include "FakeScreenSaver.h"
#include "Runtime/VirtualClock.h"
#include "Secrets/FakeSecretStore.h"
#include "Unlock/FakePasswordCheck.h"
#include "Unlock/LogindSessionLocker.h"
#include "Unlock/PamPasswordCheck.h"
#include "Unlock/ScreenSaverDisplayHold.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTemporaryDir>

#include <unistd.h>

#include <thread>

using namespace marl;
using namespace std::chrono_literals;
using marl::testing::FakeLogind;
using marl::testing::FakeScreenSaver;

namespace {

// The task display's screens over scripted displays: usable while one is awake.
class ScriptedScreens final : public TaskDisplaySystem {
public:
    // Borrows the displays, so they must outlive the system that owns this object; make() sees to
    // the order.
    explicit ScriptedScreens(FakeDisplayControl &displays) : m_displays(displays) {}
    bool displayOn() override
    {
        for (const DisplayInfo &display : m_displays.onlineDisplays())
            if (!display.asleep)
                return true;
        // An empty list counts as off too.
        return false;
    }
    void declareUserActivity() override { m_displays.wake(); }
    // With no virtual display to be had, an attempt depends on the scripted displays alone.
    Result<std::unique_ptr<TaskDisplayHandle>> createVirtualDisplay() override { return failUser("none"); }

private:
    FakeDisplayControl &m_displays;
};

const QString service = QStringLiteral("com.marlworks.marl.mac.unlock");
const QString password = QStringLiteral("correct horse");

// Spins the event loop instead of blocking, so that bus replies and queued continuations can
// arrive. It does not move the virtual clock and has no limit: a task that waits for time must be
// started, stepped to its end and then passed in.
template<typename T>
T finish(QCoro::Task<T> task)
{
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return QCoro::waitFor(std::move(task));
}

// Chosen over the template for a task without a value.
inline void finish(QCoro::Task<void> task)
{
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A PAM configuration folder with one service that lets every password in and one that lets none.
struct PamConfig {
    PamConfig()
    {
        // The file name is the service name. Both services permit the account step, so the refusal
        // of marl-deny comes from its auth line alone.
        write(QStringLiteral("marl-unlock"), "auth required pam_permit.so\naccount required pam_permit.so\n");
        write(QStringLiteral("marl-deny"), "auth required pam_deny.so\naccount required pam_permit.so\n");
    }
    void write(const QString &name, const QByteArray &text)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir dir;
};

class MacUnlockTest : public ::testing::Test {
protected:
    MacUnlockTest() { make(); }

    // May be called again within a test: the model starts anew, while the keyring, the clock, the
    // fake session and the captured list carry on. Without a check the password goes through PAM
    // to the permitting service.
    void make(std::shared_ptr<PasswordCheck> check = {})
    {
        // The old model goes first, because its screens refer to the displays replaced on the next
        // line.
        unlock.reset();
        fakeDisplays = std::make_unique<FakeDisplayControl>();
        fakeDisplays->displays = {DisplayInfo{QStringLiteral("eDP-1"), true, false}};
        displays = fakeDisplays.get();
        LiveMacUnlockSystem::Parts parts;
        // The locker and the display hold are the real classes; just the far end of the bus is
        // fake.
        parts.locker = std::make_unique<LogindSessionLocker>(QDBusConnection::sessionBus());
        parts.display = std::make_unique<ScreenSaverDisplayHold>(QDBusConnection::sessionBus());
        parts.password = check ? check : std::make_shared<PamPasswordCheck>(PamPasswordCheck::defaultService, pam.dir.path());
        parts.screens = std::make_unique<ScriptedScreens>(*fakeDisplays);
        parts.user = QStringLiteral("tester");
        MacUnlock::Options options;
        options.loginName = QStringLiteral("tester");
        // Kept as "action/outcome", so a test can compare the whole sequence as strings.
        options.capture = [this](MacAnalyticsEvent, const MacAnalyticsProperties &properties) {
            captured << properties.at(MacAnalyticsProperty::action).rawValue() + "/" +
                            properties.at(MacAnalyticsProperty::outcome).rawValue();
        };
        unlock = std::make_unique<MacUnlock>(std::make_unique<KeychainStore>(service, QStringLiteral("tester"), secrets),
                                             std::make_shared<LiveMacUnlockSystem>(std::move(parts)), nullptr, clock,
                                             std::move(options));
    }

    void turnOn()
    {
        finish(unlock->save(password));
        ASSERT_TRUE(unlock->hasPassword());
    }
    // Moves the clock in slices of at most 50 ms rather than in one jump, so a loop that sets its
    // next poll after each answer gets many turns within one step. 120 ms becomes 50 + 50 + 20.
    void step(std::chrono::milliseconds by)
    {
        for (auto left = by; left > 0ms; left -= 50ms)
            clock.advance(std::min(left, std::chrono::milliseconds(50)));
    }
    bool locked() { return logind.session().lockedHint(); }
    // Sets the state directly, as when the user locks the screen: active, and locked. It leaves no
    // entry in sessionCalls(), which lists what Marl asked for.
    void lockScreen() { logind.session().set(true, true); }
    QStringList sessionCalls() { return logind.session().calls(); }
    QString note() { return unlock->note().value_or(QString()); }
    qsizetype holds() { return saver.object().holds().size(); }

    FakeLogind logind{QDBusConnection::sessionBus()};
    FakeScreenSaver saver;
    PamConfig pam;
    FakeSecretStore secrets;
    VirtualClock clock;
    std::unique_ptr<FakeDisplayControl> fakeDisplays;
    FakeDisplayControl *displays = nullptr;
    QStringList captured;
    // The last member, so it is destroyed first, while the fakes, the clock and the keyring it
    // works with still exist.
    std::unique_ptr<MacUnlock> unlock;
};

// The id is passed as JSON, not as a string, so that a case can send a number; without one, params
// stays an empty object.
BrokerRequest request(std::optional<ComputerJSON> taskId)
{
    BrokerRequest r{QStringLiteral("1"), QStringLiteral("cu_click"), ComputerJSON::Object{}};
    if (taskId)
        r.params = ComputerJSON::object({{QStringLiteral("taskId"), *taskId}});
    return r;
}

// The refusal is a successful response whose result says "unavailable", not a broker error.
BrokerResponse desktop(const QString &value)
{
    return BrokerResponse::ok({{QStringLiteral("status"), ComputerJSON(QStringLiteral("unavailable"))},
                               {QStringLiteral("desktop"), ComputerJSON(value)}});
}

} // namespace

TEST(MacUnlockPolicy, OnlyATaskRefusedForALockedOrDarkDesktop)
{
    struct Case {
        const char *name;
        BrokerRequest request;
        BrokerResponse response;
        std::optional<DesktopCondition> expected;
    };
    // After the first three rows nothing may start. The desktop value has to match exactly, so
    // "asleep" is not "display_asleep", and the task id has to be a string that is not empty.
    const Case cases[] = {
        {"locked", request(ComputerJSON("T1")), desktop("locked"), DesktopCondition::locked},
        {"asleep", request(ComputerJSON("T1")), desktop("display_asleep"), DesktopCondition::displayAsleep},
        {"lid", request(ComputerJSON("T1")), desktop("lid_closed"), DesktopCondition::lidClosed},
        {"other console", request(ComputerJSON("T1")), desktop("not_on_console"), std::nullopt},
        {"available", request(ComputerJSON("T1")), desktop("available"), std::nullopt},
        {"unknown value", request(ComputerJSON("T1")), desktop("asleep"), std::nullopt},
        {"no task", request(std::nullopt), desktop("locked"), std::nullopt},
        {"empty task", request(ComputerJSON("")), desktop("locked"), std::nullopt},
        {"task not a string", request(ComputerJSON(qint64(3))), desktop("locked"), std::nullopt},
        {"desktop not a string",
         request(ComputerJSON("T1")),
         BrokerResponse::ok({{QStringLiteral("desktop"), ComputerJSON(true)}}),
         std::nullopt},
        {"request error", request(ComputerJSON("T1")), BrokerResponse::error(BrokerErrorCode::badRequest, "x"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MacUnlockPolicy::blocked(c.request, c.response), c.expected) << c.name;
}

TEST_F(MacUnlockTest, SavingChecksThePasswordOnceAndKeepsOnlyAMarker)
{
    finish(unlock->save(QString()));
    EXPECT_EQ(note(), "Enter the password that unlocks this computer.");
    EXPECT_TRUE(unlock->noteIsProblem());

    // A service that refuses every password stands for a wrong one.
    make(std::make_shared<PamPasswordCheck>(QStringLiteral("marl-deny"), pam.dir.path()));
    finish(unlock->save(password));
    EXPECT_FALSE(unlock->hasPassword());
    EXPECT_EQ(note(), "This is not the password of tester on this computer. Marl did not save it.");
    EXPECT_TRUE(unlock->noteIsProblem());
    // A refused password must leave no trace in the keyring.
    EXPECT_EQ(secrets.itemCount(), 0);

    make();
    // The password is right this time, but the keyring refuses the write, so the feature has to
    // stay off.
    secrets.failWrites(-2);
    finish(unlock->save(password));
    EXPECT_FALSE(unlock->hasPassword());
    EXPECT_EQ(note(), "Marl could not save the setting in your keyring.");
    secrets.failWrites(std::nullopt);

    finish(unlock->save(password));
    EXPECT_TRUE(unlock->hasPassword());
    EXPECT_FALSE(unlock->saving());
    EXPECT_EQ(note(), "Saved. Marl unlocks this computer when a task needs it.");
    EXPECT_FALSE(unlock->noteIsProblem());
    // The item holds the marker, never the password.
    EXPECT_EQ(secrets.read(service, QStringLiteral("tester")).value(), MacUnlock::marker);
    EXPECT_FALSE(secrets.read(service, QStringLiteral("tester")).value().contains(password.toUtf8()));
    // Four saves, three entries: the empty password is turned down before anything is reported.
    // The list belongs to the fixture, so it runs on across the calls of make().
    EXPECT_EQ(captured, (QStringList{"save_unlock_password/failed", "save_unlock_password/failed", "save_unlock_password/completed"}));

    // A new model reads the item as on; removing turns it off and deletes the item.
    make();
    EXPECT_TRUE(unlock->hasPassword());
    unlock->remove();
    EXPECT_FALSE(unlock->hasPassword());
    EXPECT_EQ(secrets.itemCount(), 0);
    EXPECT_EQ(note(), "Marl turned unlocking off. A locked computer now pauses tasks until you unlock it.");
}

TEST_F(MacUnlockTest, ASecondSaveDuringTheCheckDoesNothing)
{
    auto check = std::make_shared<FakePasswordCheck>(password);
    QSemaphore gate;
    // Keeps the check from ending until the test releases it, so the first save is surely still
    // under way when the second arrives.
    check->gate = &gate;
    make(check);
    auto first = unlock->save(password);
    EXPECT_TRUE(unlock->saving());
    // Has to come back while the gate is still shut, so it cannot be waiting for a check of its
    // own.
    finish(unlock->save(password));
    gate.release();
    finish(std::move(first));
    EXPECT_EQ(check->checks.load(), 1);
    EXPECT_TRUE(unlock->hasPassword());
}

TEST_F(MacUnlockTest, NothingStartsWhileOffOrForConditionsItCannotMend)
{
    lockScreen();
    // Nothing has been saved yet, so even a locked screen starts no attempt.
    EXPECT_FALSE(unlock->taskBlocked(DesktopCondition::locked));
    turnOn();
    EXPECT_FALSE(unlock->taskBlocked(DesktopCondition::available));
    // Another user's console is not something a wake or an unlock could change.
    EXPECT_FALSE(unlock->taskBlocked(DesktopCondition::notOnConsole));
    EXPECT_TRUE(sessionCalls().isEmpty());
    EXPECT_EQ(holds(), 0);
}

TEST_F(MacUnlockTest, UnlocksThroughTheSessionAndLocksAgain120sLaterWithoutALease)
{
    turnOn();
    lockScreen();
    ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
    // Refusals during the attempt start nothing more.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(unlock->taskBlocked(DesktopCondition::locked));
    // Eleven refusals, but one hold and one wake.
    EXPECT_EQ(holds(), 1);
    EXPECT_EQ(displays->calls, QStringList{"wake"});
    // The session is asked 1200 ms after the refusal, so 1100 ms is just short of it and 1300 ms
    // just past it.
    step(1100ms);
    EXPECT_TRUE(sessionCalls().isEmpty()); // still waiting for the display
    step(200ms);
    EXPECT_EQ(sessionCalls(), QStringList{"Unlock"});
    step(300ms);
    EXPECT_FALSE(unlock->busy());
    EXPECT_FALSE(locked());
    EXPECT_EQ(unlock->opened(), MacUnlock::Opened::unlocked);
    EXPECT_TRUE(note().startsWith("Marl unlocked this computer for a task at ")) << note().toStdString();
    EXPECT_FALSE(unlock->noteIsProblem());
    // Read now, because the hold is gone from the list by the time its release is compared.
    const uint cookie = saver.object().holds().constFirst().cookie;
    EXPECT_EQ(saver.object().holds().constFirst().reason, "Marl task on an unlocked computer");

    // The clock stands at 1.6 s and the 120 s run from the unlock, somewhere between 1.2 s and 1.6
    // s. After 119 s it reads 120.6 s, still too early; one second later, 121.6 s, the lock is
    // due.
    step(119s);
    EXPECT_EQ(sessionCalls(), QStringList{"Unlock"});
    step(1s);
    EXPECT_EQ(sessionCalls(), (QStringList{"Unlock", "Lock"}));
    EXPECT_TRUE(locked());
    EXPECT_EQ(note(), "Marl locked this computer again after the task.");
    EXPECT_EQ(unlock->opened(), std::nullopt);
    // The hold is released by the cookie it was given.
    EXPECT_EQ(holds(), 0);
    EXPECT_EQ(saver.object().released(), QList<uint>{cookie});
}

TEST_F(MacUnlockTest, ALeaseHoldsTheComputerOpenAndItsEndLocks30sLater)
{
    turnOn();
    lockScreen();
    // The lease is there before the unlock, so the 120 s limit for a task without one does not
    // apply.
    unlock->leaseChanged(true);
    ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
    step(2s);
    ASSERT_EQ(unlock->opened(), MacUnlock::Opened::unlocked);
    EXPECT_FALSE(unlock->relockPending());
    EXPECT_EQ(holds(), 1);

    step(10s);
    unlock->leaseChanged(false);
    // 20 of the 30 s of grace are used up when the next lease comes.
    step(20s);
    // A new lease within the grace cancels the re-lock.
    unlock->leaseChanged(true);
    step(60s);
    EXPECT_EQ(sessionCalls(), QStringList{"Unlock"});
    EXPECT_EQ(holds(), 1);

    unlock->leaseChanged(false);
    // The second end starts a full 30 s, not the 10 s left over from the first: open after 29 s,
    // locked after 30 s.
    step(29s);
    EXPECT_FALSE(locked());
    step(1s);
    EXPECT_TRUE(locked());
    EXPECT_EQ(holds(), 0);
    EXPECT_EQ(note(), "Marl locked this computer again after the task.");
}

TEST_F(MacUnlockTest, AUserWhoLocksFirstLeavesNothingToLock)
{
    turnOn();
    lockScreen();
    ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
    step(2s);
    const QString unlocked = note();
    // The user locks while Marl still owes a lock. When the 120 s are over the model finds the
    // screen locked, drops the debt and the hold, sends no Lock and leaves its note alone.
    lockScreen();
    step(120s);
    EXPECT_EQ(sessionCalls(), QStringList{"Unlock"});
    EXPECT_EQ(note(), unlocked);
    EXPECT_EQ(unlock->opened(), std::nullopt);
    EXPECT_EQ(holds(), 0);
}

TEST_F(MacUnlockTest, ALockScreenThatStaysIsRetriedAfterTwoMinutesAndGivenUpAfterThree)
{
    turnOn();
    lockScreen();
    // The first flag makes the session ignore Lock, the second Unlock: the request is taken, but
    // the locked hint stays as it was.
    logind.session().setIgnoring(false, true);
    const QString stayed = "The lock screen stayed after Marl asked the session to unlock.";
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked)) << attempt;
        // One whole attempt: 1200 ms for the display, 8 s of watching for the lock screen to go,
        // and 500 ms to be past the end.
        step(1200ms + 8s + 500ms);
        EXPECT_FALSE(unlock->busy());
        EXPECT_TRUE(unlock->noteIsProblem());
        EXPECT_EQ(holds(), 0);
        if (attempt < 3) {
            EXPECT_EQ(note(), stayed + " Marl tries again in 2 minutes.");
            // The attempt ended about 9.2 s after its refusal, so the next may start at about
            // 129.2 s. The clock stands at 9.7 s: 100 s more is too early, another 20 s gives
            // 129.7 s and is enough.
            step(100s);
            EXPECT_FALSE(unlock->taskBlocked(DesktopCondition::locked));
            step(20s);
        }
    }
    EXPECT_EQ(note(), stayed + " Marl stopped after 3 tries. Save your password again to try again.");
    // After the third failure no wait helps. One jump here, because step() would need 1,728,000
    // slices for a day.
    clock.advance(24h);
    EXPECT_FALSE(unlock->taskBlocked(DesktopCondition::locked));

    // Saving again starts over, and a success resets the count.
    turnOn();
    logind.session().setIgnoring(false, false);
    ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
    step(2s);
    EXPECT_EQ(unlock->opened(), MacUnlock::Opened::unlocked);
}

// The session took the unlock request, but its lock screen went only after Marl stopped waiting:
// the computer is locked again however the feature ends, and also when the lock screen stayed.
TEST_F(MacUnlockTest, ALockScreenThatGoesLateIsStillLockedAgain)
{
    enum class End { quit, stop, timer, leaseEnd, neverWent };
    const QString stayed = "The lock screen stayed after Marl asked the session to unlock. Marl tries again in 2 minutes.";
    for (const End end : {End::quit, End::stop, End::timer, End::leaseEnd, End::neverWent}) {
        SCOPED_TRACE(int(end));
        // Each way of ending gets a fresh model, so neither the count of failures nor the
        // two-minute wait carries over from the round before.
        make();
        turnOn();
        lockScreen();
        logind.session().setIgnoring(false, true);
        if (end == End::leaseEnd)
            unlock->leaseChanged(true);
        ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
        step(1200ms + 8s + 500ms);
        ASSERT_FALSE(unlock->busy());
        EXPECT_EQ(note(), stayed);
        // The request went out but its effect was not seen. That still counts as a debt: the lock
        // screen may go later, with nobody there to lock again.
        EXPECT_EQ(unlock->opened(), MacUnlock::Opened::requested);
        if (end != End::neverWent)
            logind.session().set(true, false);
        // The session's calls add up over the rounds, so a round compares with the count it began
        // with.
        const qsizetype locks = sessionCalls().count("Lock");
        switch (end) {
        case End::quit: {
            // Started, stepped, then finished: the quit may wait on the virtual clock, which
            // finish() does not move.
            auto quitting = unlock->prepareToQuit();
            step(1s);
            EXPECT_TRUE(finish(std::move(quitting)));
            break;
        }
        case End::stop: {
            auto stopping = unlock->shutdown();
            step(1s);
            finish(std::move(stopping));
            break;
        }
        case End::timer:
        case End::neverWent:
            // The 120 s run from the end of the attempt's wait at about 9.2 s. From 9.7 s, 119 s
            // lead to 128.7 s, just before the lock is due, and one more second leads past it.
            step(119s);
            EXPECT_EQ(sessionCalls().count("Lock"), locks);
            step(1s);
            break;
        case End::leaseEnd:
            // Longer than the 120 s that would apply without a lease.
            step(130s);
            EXPECT_EQ(sessionCalls().count("Lock"), locks) << "nothing is locked while the lease lasts";
            unlock->leaseChanged(false);
            step(30s);
            break;
        }
        EXPECT_TRUE(locked());
        // Exactly one Lock, also where the lock screen never went: it could still clear
        // afterwards, so the request is made in that case as well.
        EXPECT_EQ(sessionCalls().count("Lock"), locks + 1);
        EXPECT_EQ(unlock->opened(), std::nullopt);
        if (end == End::timer || end == End::leaseEnd) {
            EXPECT_EQ(note(), "Marl locked this computer again after the task.");
        }
        if (end == End::neverWent) {
            // The screen was never seen open, so the note does not claim that Marl locked it
            // again.
            EXPECT_EQ(note(), stayed);
        }
        // The debt is settled, so this quit needs no time on the clock.
        EXPECT_TRUE(finish(unlock->prepareToQuit()));
    }
}

// The session took the request, but its lock screen is still there when the quit begins (during
// the attempt's wait or just after it): a Lock now would land on that lock screen, which then goes.
// The quit waits to see it go and locks then, or says that it could not.
TEST_F(MacUnlockTest, AQuitWhileTheLockScreenIsStillClearingLocksOnlyOnceItWent)
{
    struct Case {
        const char *name;
        std::chrono::milliseconds quitAfter; // from the task's refusal
        std::optional<std::chrono::milliseconds> goesAfter; // from the quit
        bool relocked;
    };
    // An attempt watches from 1.2 s to 9.2 s after the refusal. The first and third rows quit at
    // 9.7 s, just after that; the second quits at 5 s and the screen goes at 10 s, so the quit has
    // to watch for longer than the attempt would have.
    const std::vector<Case> cases{
        {"just after the wait", 1200ms + 8s + 500ms, 500ms, true},
        {"during the wait", 5s, 5s, true},
        {"it never goes", 1200ms + 8s + 500ms, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make();
        turnOn();
        lockScreen();
        logind.session().setIgnoring(false, true);
        ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
        step(c.quitAfter);
        // Without this the case would test an ordinary quit from an open desktop.
        ASSERT_TRUE(locked());
        const qsizetype locks = sessionCalls().count("Lock");
        auto quitting = unlock->prepareToQuit();
        if (c.goesAfter) {
            step(*c.goesAfter);
            EXPECT_EQ(sessionCalls().count("Lock"), locks) << "no Lock on the lock screen that is about to go";
            logind.session().set(true, false);
        }
        // Time enough for the quit to see the screen go and confirm its Lock, or to give up.
        step(15s);
        EXPECT_EQ(finish(std::move(quitting)), c.relocked);
        EXPECT_TRUE(locked());
        // One Lock in the third row too, sent in the end although the screen never went; the quit
        // still answers false there, since it saw no open screen being locked.
        EXPECT_EQ(sessionCalls().count("Lock"), locks + 1);
        if (!c.relocked) {
            EXPECT_EQ(note(), "Marl could not lock this computer again. Lock it from the system menu or try again.");
        }
    }
}

TEST_F(MacUnlockTest, NoUsableScreenWaitsAMinute)
{
    turnOn();
    lockScreen();
    displays->displays = {DisplayInfo{QStringLiteral("eDP-1"), true, true}};
    // The wake is taken but the display stays asleep, so the attempt never gets a usable screen
    // and must not ask the session for anything.
    displays->followCalls = false;
    ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
    // The wait for a screen ends between 3.1 s and 3.3 s.
    step(3100ms);
    EXPECT_TRUE(unlock->busy());
    step(200ms);
    EXPECT_FALSE(unlock->busy());
    EXPECT_EQ(note(), "Marl tried to prepare a screen, but this computer did not show the lock screen. Marl will try again.");
    EXPECT_TRUE(sessionCalls().isEmpty());
    EXPECT_EQ(holds(), 0);
    // The pause is a minute from that failure, so it ends between 63.1 s and 63.3 s: the clock
    // reads 58.3 s here, and 63.3 s after the next step.
    step(55s);
    EXPECT_FALSE(unlock->taskBlocked(DesktopCondition::locked));
    step(5s);
    EXPECT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
}

TEST_F(MacUnlockTest, AWakeOnlyAttemptHoldsTheDisplayAndNeverLocks)
{
    turnOn();
    // The session is not locked, so waking the display is the whole attempt.
    ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::lidClosed));
    step(100ms);
    EXPECT_EQ(unlock->opened(), MacUnlock::Opened::woke);
    EXPECT_EQ(holds(), 1);
    EXPECT_EQ(displays->calls, QStringList{"wake"});
    // Without a lease the hold ends after 120 s, as it does for an unlock, but no Lock follows:
    // Marl opened nothing that had been locked.
    step(120s);
    EXPECT_EQ(unlock->opened(), std::nullopt);
    EXPECT_EQ(holds(), 0);
    EXPECT_TRUE(sessionCalls().isEmpty());

    // A locked screen the session did not report at the start is found open: nothing is owed.
    ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
    step(100ms);
    EXPECT_EQ(unlock->opened(), MacUnlock::Opened::woke);
    EXPECT_TRUE(sessionCalls().isEmpty());
}

TEST_F(MacUnlockTest, AFailedRelockIsRetriedEvery30sAndHoldsTheQuitBack)
{
    turnOn();
    lockScreen();
    ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
    step(2s);
    // Set after the unlock has gone through, so that just the way back fails.
    logind.session().setIgnoring(true, false);
    step(120s);
    step(2s); // the lock's 20 polls
    EXPECT_EQ(note(), "Marl could not lock this computer again. Lock it from the system menu or try again.");
    EXPECT_TRUE(unlock->noteIsProblem());
    // The debt remains after a failed lock, which is what makes the retries and the refused quit
    // below possible. The hold on the display is dropped all the same.
    EXPECT_EQ(unlock->opened(), MacUnlock::Opened::unlocked);
    EXPECT_EQ(holds(), 0);
    step(30s);
    // The first request and one retry 30 s later.
    EXPECT_EQ(sessionCalls().count("Lock"), 2);

    auto quitting = unlock->prepareToQuit();
    // Room for two runs of the lock's polls, 2 s each: the retry may still be polling when the
    // quit begins.
    step(4s);
    EXPECT_FALSE(finish(std::move(quitting)));

    logind.session().setIgnoring(false, false);
    auto again = unlock->prepareToQuit();
    step(1s);
    EXPECT_TRUE(finish(std::move(again)));
    EXPECT_TRUE(locked());
}

TEST_F(MacUnlockTest, ShutdownCallsOffTheAttemptOrLocksAtOnce)
{
    turnOn();
    lockScreen();
    // Before the session was asked: nothing is unlocked.
    ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
    // Less than the 1200 ms after which the session would be asked.
    step(500ms);
    auto quit = unlock->prepareToQuit();
    step(100ms);
    EXPECT_TRUE(finish(std::move(quit)));
    EXPECT_TRUE(sessionCalls().isEmpty());
    EXPECT_EQ(holds(), 0);
    EXPECT_FALSE(unlock->busy());

    // After the session was asked: the attempt waits to see, then locks again at once.
    ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
    // The request has just gone out and its result has not been waited for, so a quit that left
    // now could leave an open computer behind.
    step(1200ms);
    ASSERT_EQ(sessionCalls(), QStringList{"Unlock"});
    auto late = unlock->prepareToQuit();
    step(1s);
    EXPECT_TRUE(finish(std::move(late)));
    EXPECT_EQ(sessionCalls(), (QStringList{"Unlock", "Lock"}));
    EXPECT_TRUE(locked());
    EXPECT_EQ(holds(), 0);

    // Nothing opened: the quit goes on at once.
    EXPECT_TRUE(finish(unlock->prepareToQuit()));
}

TEST_F(MacUnlockTest, RemovingDuringAnAttemptStopsIt)
{
    turnOn();
    lockScreen();
    ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
    step(300ms);
    unlock->remove();
    // Carries the clock past the 1200 ms mark, where a surviving attempt would have asked the
    // session.
    step(2s);
    EXPECT_FALSE(unlock->busy());
    EXPECT_TRUE(sessionCalls().isEmpty());
    EXPECT_TRUE(locked());
    EXPECT_EQ(holds(), 0);
}

TEST_F(MacUnlockTest, AVanishedItemTurnsUnlockingOffQuietly)
{
    turnOn();
    lockScreen();
    secrets.remove(service, QStringLiteral("tester"));
    // The attempt does start: the model still believes it is on and finds the item missing once
    // the attempt is running.
    ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
    step(100ms);
    EXPECT_FALSE(unlock->hasPassword());
    EXPECT_EQ(note(), "Saved. Marl unlocks this computer when a task needs it.");
    EXPECT_TRUE(sessionCalls().isEmpty());
    EXPECT_EQ(holds(), 0);
}

TEST_F(MacUnlockTest, ARefusedDisplayHoldDoesNotStopTheUnlock)
{
    turnOn();
    lockScreen();
    saver.object().setRefusing(true);
    ASSERT_TRUE(unlock->taskBlocked(DesktopCondition::locked));
    step(2s);
    // The hold is there to keep the display on; losing it costs the unlock nothing.
    EXPECT_EQ(unlock->opened(), MacUnlock::Opened::unlocked);
    EXPECT_EQ(unlock->displayHold(), std::nullopt);
}

namespace {
// A service that asks nothing of the system, whose unlock is the test's.
ComputerService::Options serviceOptions(MemoryUserDefaults &defaults, MarlCursor &cursor, MacUnlock *model)
{
    ComputerService::Options o;
    o.readPermissions = [] { return ComputerPermissions::Status{}; };
    o.readFileManager = [] { return ComputerPermissions::FileManager{}; };
    o.observePermissions = [](const ComputerPermissions::Status &) {};
    o.capture = [](MacAnalyticsEvent, const MacAnalyticsProperties &) {};
    o.defaults = &defaults;
    o.cursor = &cursor;
    // Takes ownership of the raw pointer when called, so the caller must have released it first
    // and the factory may run once only.
    o.makeUnlock = [model](TaskDisplayPreparing &) { return std::unique_ptr<MacUnlock>(model); };
    return o;
}
} // namespace

// The service hands its lease to the unlock and shuts it down on Stop and on stop().
TEST_F(MacUnlockTest, TheServiceDrivesLeaseAndShutdown)
{
    turnOn();
    // The service will own the model, and the fixture's pointer is null from here on, so turnOn()
    // had to come first. The raw pointer is good for as long as the service lives.
    MacUnlock *model = unlock.release();
    MemoryUserDefaults defaults;
    test::QuietCursor cursor;
    ComputerService::Options o = serviceOptions(defaults, cursor, model);
    ComputerService computer(o);
    ASSERT_EQ(computer.unlock(), model);

    lockScreen();
    computer.apply(BrokerEvent::LeaseChanged{LeaseSummary{"L1", "T1", LeaseState::active, std::nullopt}});
    ASSERT_TRUE(model->taskBlocked(DesktopCondition::locked));
    step(2s);
    ASSERT_EQ(model->opened(), MacUnlock::Opened::unlocked);
    // Longer than both the 120 s without a lease and the 30 s after one.
    step(200s);
    EXPECT_FALSE(locked()); // held open while the lease lasts

    // Stop locks at once, before the lease ends.
    computer.stopLease();
    step(100ms);
    EXPECT_TRUE(locked());
    EXPECT_EQ(model->opened(), std::nullopt);
    EXPECT_EQ(holds(), 0);

    lockScreen();
    // The lease ends here, so the next attempt runs without one and the lock at its end is the
    // work of stop() alone.
    computer.apply(BrokerEvent::LeaseChanged{std::nullopt});
    ASSERT_TRUE(model->taskBlocked(DesktopCondition::locked));
    step(2s);
    ASSERT_EQ(model->opened(), MacUnlock::Opened::unlocked);
    finish(computer.stop());
    EXPECT_TRUE(locked());
    EXPECT_EQ(holds(), 0);
}

// A task refused on the real socket because the screen is locked starts the attempt, and the
// agent gets the refusal unchanged.
TEST_F(MacUnlockTest, ARefusedRequestOnTheSocketStartsTheAttempt)
{
    turnOn();
    lockScreen();
    const QString app = QStringLiteral("org.example.Editor");
    // Gives the policy a catalogue holding the app that the lease asks for. The setting outlives
    // this test's objects, so it is put back on the last line.
    ComputerPolicy::setEnvironment({[app](const auto &, const auto &) {
                                        return std::vector<ComputerPolicy::CatalogApp>{{app, QStringLiteral("Editor"), {}, {}, false}};
                                    },
                                    {}});
    // A socket path on Linux has to fit in about 108 bytes, so the home gets a short one.
    QTemporaryDir home(QStringLiteral("/tmp/mcu-XXXXXX"));
    ConnectorPaths paths;
    paths.home = home.path();
    paths.runtimeExecutable = test::selfExecutable();
    QDir().mkpath(paths.configDirectory());
    {
        // Names this very process as the running one, the same process the client thread connects
        // from.
        QFile status(paths.status());
        ASSERT_TRUE(status.open(QIODevice::WriteOnly));
        status.write(QJsonDocument(QJsonObject{{"pid", qint64(::getpid())}, {"parentPid", 1}}).toJson());
    }

    FakeComputer fakes;
    // The refusal comes from this fake, the unlock itself looks at logind; both have to say locked
    // for the whole path to run.
    fakes.system->condition = DesktopCondition::locked;
    MacUnlock *model = unlock.release();
    MemoryUserDefaults defaults;
    test::QuietCursor cursor;
    ComputerService::Options o = serviceOptions(defaults, cursor, model);
    o.adapters = [&fakes](std::shared_ptr<PostedInputClock>) { return fakes.adapters(); };
    o.installOperations = false;
    ComputerService computer(o);
    computer.start(paths);
    ASSERT_TRUE(computer.running()) << computer.serverError().value_or("").toStdString();

    QByteArray reply;
    const QString socketPath = computer.server()->socketPath();
    const QString token = computer.server()->token();
    // The client blocks while it reads, so it gets its own thread. It writes reply by reference,
    // which may be read once the thread is joined.
    std::thread client([&] {
        test::BrokerClient broker(socketPath);
        broker.hello(token);
        // Takes the answer to the greeting off the socket, so the next line is the answer to r1.
        broker.line();
        broker.request(QStringLiteral("r1"), QStringLiteral("cu_lease_start"),
                       QJsonObject{{"taskId", "T1"}, {"apps", QJsonArray{app}}});
        reply = broker.line();
    });
    // This thread runs no events during the join, so the refusal has to reach the agent without
    // it. The attempt then starts from the loop below, after the agent has its answer.
    client.join();
    QElapsedTimer waited;
    waited.start();
    while (!model->busy() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QJsonObject answer = QJsonDocument::fromJson(reply).object();
    const QJsonObject result = answer.value("result").toObject();
    EXPECT_EQ(result.value("status").toString(), "unavailable") << reply.toStdString();
    EXPECT_EQ(result.value("desktop").toString(), "locked") << reply.toStdString();
    ASSERT_TRUE(model->busy());
    step(2s);
    EXPECT_EQ(sessionCalls(), QStringList{"Unlock"});
    EXPECT_EQ(model->opened(), MacUnlock::Opened::unlocked);
    // Nothing was typed anywhere.
    EXPECT_TRUE(fakes.input->posted.empty());

    finish(computer.stop());
    EXPECT_TRUE(locked());
    ComputerPolicy::setEnvironment({});
}

TEST(LiveMacUnlock, WakingAsksTheScreenSaverForActivity)
{
    FakeScreenSaver saver;
    QTemporaryDir sys;
    // An empty folder takes the place of the system's device tree, so the machine's own displays
    // play no part.
    LinuxDisplayControl displays(sys.path(), QByteArray(), QDBusConnection::sessionBus());
    displays.wake();
    QElapsedTimer waited;
    waited.start();
    // The call travels over the bus, so the loop has to run until the fake has seen it.
    while (saver.object().activity() == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(saver.object().activity(), 1);
}

TEST(LiveMacUnlock, LockedIsTheHintOfTheActiveSession)
{
    FakeLogind logind(QDBusConnection::sessionBus());
    LogindSessionLocker locker(QDBusConnection::sessionBus());
    struct Case {
        bool active, hint, expected;
    };
    // The third case is a session that is not active: its hint does not count, and the screen is
    // taken as not locked.
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        logind.session().set(c.active, c.hint);
        EXPECT_EQ(locker.isLocked(), c.expected) << c.active << c.hint;
    }
    // Without a session nothing is locked, but an unlock reports failure rather than success.
    logind.manager().setHasSession(false);
    EXPECT_FALSE(locker.isLocked());
    EXPECT_FALSE(locker.unlock());
    logind.manager().setHasSession(true);
    // A refusal on the bus comes back as false, so the caller can tell it from a request that was
    // taken.
    logind.session().setRefusing(true);
    EXPECT_FALSE(locker.lock());
}

TEST(LiveMacUnlock, PamServicesDecide)
{
    PamConfig pam;
    EXPECT_TRUE(PamPasswordCheck(QStringLiteral("marl-unlock"), pam.dir.path()).verify("tester", password));
    EXPECT_FALSE(PamPasswordCheck(QStringLiteral("marl-deny"), pam.dir.path()).verify("tester", password));
    // The service lets everyone in, so this refusal and the next are made by the check itself, not
    // by the PAM modules.
    EXPECT_FALSE(PamPasswordCheck(QStringLiteral("marl-unlock"), pam.dir.path()).verify("", password));
    // PAM takes C strings, which end at the first zero character: this password would arrive as an
    // empty one.
    EXPECT_FALSE(PamPasswordCheck(QStringLiteral("marl-unlock"), pam.dir.path()).verify("tester", QString(QChar(0)) + "x"));
}
