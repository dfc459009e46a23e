// The sleep stop against a stand-in login manager on a private session bus.
#include "RecorderFixture.h"

#include "FakeLogind.h"
#include "Session/LogindSleepMonitor.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace marl::test {
namespace {

using marl::testing::FakeLogind;

bool holdsOurDelay(FakeLogind &logind)
{
    for (const auto &lock : logind.manager().inhibitors()) {
        if (lock.what == QLatin1String("sleep") && lock.who == QLatin1String("Marl") &&
            lock.why == QLatin1String("Finish the meeting recording") && lock.mode == QLatin1String("delay"))
            return true;
    }
    return false;
}

void announceSleep(FakeLogind &logind, bool starting)
{
    // From the connection that owns the login manager's name, as logind sends it.
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << starting;
    logind.bus().send(signal);
}

TEST_F(RecorderTest, TheComputerGoingToSleepStopsTheRecordingOnceItsFilesAreClosed)
{
    // On the shared connection, which is the one announceSleep() sends from.
    FakeLogind logind(QDBusConnection::sessionBus());
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("recorder"));
    ASSERT_TRUE(bus.isConnected());
    {
        LogindSleepMonitor monitor(bus, QStringLiteral("Finish the meeting recording"));
        MeetingRecorder::Environment environment;
        environment.clock = &clock;
        environment.sleep = &monitor;
        recorder.reset();
        recorder = std::make_unique<MeetingRecorder>(root.path(), defaults, MeetingRecorder::transcribeThrough(*backend),
                                                     std::move(environment));
        recorder->isSignedIn = [] { return true; };
        recorder->requestSystemAudio = [] { return answer(true); };
        std::shared_ptr<CaptureScript> s = script;
        recorder->makeCapture = [s] { return std::make_shared<ScriptedCapture>(s); };
        recorder->accountChanged(QStringLiteral("user-1"));
        recorder->start();
        recorder->watcher().cancel();

        EXPECT_FALSE(holdsOurDelay(logind));
        startRecording();
        ASSERT_TRUE(spinUntil([&] { return holdsOurDelay(logind); }));
        // The stop waits on the capture: the computer's sleep waits with it.
        script->holdStop = Waker::make();
        announceSleep(logind, true);
        ASSERT_TRUE(spinUntil([&] { return recorder->phase() == MeetingRecorder::Phase::stopping; }));
        EXPECT_TRUE(holdsOurDelay(logind));
        script->holdStop->fire(1);
        ASSERT_TRUE(spinUntil([&] { return !holdsOurDelay(logind); }));
        ASSERT_TRUE(spinUntil([&] { return recorder->phase() == MeetingRecorder::Phase::idle; }));
        EXPECT_EQ(script->stops, 1);
        EXPECT_EQ(only().phase, Meeting::Phase::done);

        // Waking, and sleep while nothing records, change nothing.
        announceSleep(logind, false);
        announceSleep(logind, true);
        settle();
        EXPECT_FALSE(holdsOurDelay(logind));
        EXPECT_EQ(script->stops, 1);
        recorder.reset();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("recorder"));
}

} // namespace
} // namespace marl::test
