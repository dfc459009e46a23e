/*
 * Tests the loop that looks for calls, the rules that turn a scan into calls, and the Linux
 * scanner that feeds it. The loop waits on a virtual clock, but each scan runs on a real worker
 * thread and its reading comes back through the event loop. Tests therefore advance the clock
 * first and then wait in real time for the reading to arrive.
 */
#include "Meetings/MeetingCallWatcher.h"

#include "Apps/ProcessIdentities.h"
#include "Audio/FakeSoundServer.h"
#include "Runtime/VirtualClock.h"
#include "Windows/WindowTitles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>

namespace marl {
namespace {

using namespace std::chrono_literals;

// Returns whatever the test put into next, and counts the scans. The gate is passed before the
// lock is taken, so a scan that is held up does not hold the lock.
class ScriptedScanner final : public MeetingCallScanner {
public:
    MeetingCallScan scan() override
    {
        if (gated)
            gate.acquire();
        std::lock_guard guard(lock);
        // Counted before the result is returned, so a test that sees the count rise cannot yet
        // assume that the reading was delivered.
        ++scans;
        return next;
    }
    // While gated, a scan waits for the test to release it.
    std::atomic<bool> gated{false};
    QSemaphore gate;
    std::mutex lock;
    MeetingCallScan next;
    std::atomic<int> scans{0};
};

MeetingMicUser user(const char *bundleID, qint32 pid = 10, std::optional<QString> title = std::nullopt)
{
    return MeetingMicUser{QString::fromLatin1(bundleID), pid, std::move(title)};
}

class WatcherTest : public ::testing::Test {
protected:
    WatcherTest()
    {
        watcher.onReading = [this](const MeetingCallWatcher::Reading &r) { readings.append(r); };
        watcher.isEnabled = [this] { return enabled; };
    }
    // One turn of the loop: the wait, then the scan on a worker and its delivery.
    void turn(std::chrono::milliseconds by, qsizetype expectReadings)
    {
        clock.advance(by);
        // Waits for at least this many readings, so it returns at once if they are already there.
        // Tests that need an exact number check it afterwards.
        EXPECT_TRUE(QTest::qWaitFor([&] { return readings.size() >= expectReadings; }, 2000));
    }

    VirtualClock clock;
    std::shared_ptr<ScriptedScanner> scanner = std::make_shared<ScriptedScanner>();
    MeetingCallWatcher watcher{clock, scanner};
    QList<MeetingCallWatcher::Reading> readings;
    bool enabled = true;
};

TEST_F(WatcherTest, ScansAtOnceThenEveryIntervalAndDeliversEveryReading)
{
    scanner->next.users = {user("us.zoom.xos")};
    watcher.start();
    watcher.start(); // a second start changes nothing
    EXPECT_TRUE(QTest::qWaitFor([&] { return readings.size() == 1; }, 2000));
    ASSERT_EQ(readings[0].calls.size(), 1);
    EXPECT_EQ(readings[0].calls[0].key, QStringLiteral("app:us.zoom.xos"));
    EXPECT_EQ(readings[0].onMic, QSet<QString>{QStringLiteral("us.zoom.xos")});

    // Together with the 1 ms below this puts the default interval at exactly 3 s.
    turn(2999ms, 1);
    EXPECT_EQ(readings.size(), 1);
    turn(1ms, 2);
    EXPECT_EQ(readings[1], readings[0]); // equal readings are delivered too

    watcher.interval = 1500ms; // read before the next wait
    // The 3 s wait was already running when the interval changed, so it still runs to its end. The
    // next wait is the first to last 1500 ms.
    turn(3000ms, 3);
    turn(1500ms, 4);
    EXPECT_EQ(scanner->scans.load(), 4);
}

TEST_F(WatcherTest, NothingIsScannedWhileDisabled)
{
    enabled = false;
    watcher.start();
    clock.advance(10s);
    // Gives a worker real time to finish, so a scan that should not have happened would show in
    // the count.
    QTest::qWait(50);
    EXPECT_EQ(scanner->scans.load(), 0);
    EXPECT_TRUE(readings.isEmpty());
    enabled = true;
    // The loop keeps waiting while disabled, so switching on needs no new start(): the next turn
    // scans.
    turn(3s, 1);
    EXPECT_EQ(scanner->scans.load(), 1);
}

TEST_F(WatcherTest, AScanThatEndsAfterDisablingOrCancellingDeliversNothing)
{
    scanner->gated = true;
    watcher.start();
    enabled = false; // turned off while the first scan runs on the worker
    scanner->gate.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scanner->scans.load() == 1; }, 2000));
    // The scan is over but its delivery may still be on the way, so the test leaves time for a
    // wrong reading to arrive. isEnabled has to be asked again after the scan, not only before it.
    QTest::qWait(50);
    EXPECT_TRUE(readings.isEmpty());
    // Must be lifted before the next turn, as the gate has no permits left and the scan would wait
    // for ever.
    scanner->gated = false;

    enabled = true;
    turn(3s, 1);
    watcher.cancel();
    EXPECT_FALSE(watcher.isRunning());
    clock.advance(30s);
    QTest::qWait(50);
    EXPECT_EQ(readings.size(), 1);
    // cancel() also takes back the timer of the wait in progress.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(WatcherTest, EventIsAskedOncePerScan)
{
    int asked = 0;
    // Under way from now for ten minutes, and with a link to a call.
    MeetingEvent e{QStringLiteral("e"), QStringLiteral("Review"), clock.now(), clock.now().addSecs(600),
                   QUrl(QStringLiteral("https://meet.example.com/x")), {}};
    watcher.event = [&] {
        ++asked;
        return std::optional<MeetingEvent>(e);
    };
    scanner->next.users = {user("com.google.Chrome")};
    watcher.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return readings.size() == 1; }, 2000));
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(readings[0].calls.size(), 1); // the call link is the evidence
    EXPECT_EQ(readings[0].calls[0].event, e);
}

TEST(MeetingCallWatcherReading, BrowsersWithoutEvidenceAreOnTheMicrophoneOnly)
{
    MeetingCallScan scan;
    // Three cases: a browser with no window title or event to point to a call, a process without a
    // known app, and an app that counts as a call by using the microphone. The second appears in
    // neither result.
    scan.users = {user("org.mozilla.firefox", 1), user("", 2), user("com.hnc.Discord", 3)};
    const auto r = MeetingCallWatcher::reading(scan, std::nullopt);
    ASSERT_EQ(r.calls.size(), 1);
    EXPECT_EQ(r.calls[0].app.id, QStringLiteral("com.hnc.Discord"));
    EXPECT_EQ(r.onMic, (QSet<QString>{QStringLiteral("org.mozilla.firefox"), QStringLiteral("com.hnc.Discord")}));
}

// The Linux scan over a made-up /proc, sound server and window titles.
TEST(MeetingCallScanner, MapsRecordingProcessesAndAsksEachBrowserOnce)
{
    QTemporaryDir proc;
    const auto process = [&](qint64 pid, const QString &exe) {
        const QString dir = proc.filePath(QString::number(pid));
        QDir().mkpath(dir);
        // On Linux /proc/<pid>/exe is a symbolic link to the program. Only its target path is
        // needed here, so the programs need not be installed.
        QFile::link(exe, dir + QStringLiteral("/exe"));
    };
    process(100, QStringLiteral("/opt/google/chrome/chrome"));
    process(101, QStringLiteral("/opt/google/chrome/chrome"));
    process(102, QStringLiteral("/opt/google/chrome/chrome"));
    process(200, QStringLiteral("/opt/zoom/zoom"));
    process(300, QStringLiteral("/usr/bin/arecord"));
    process(400, QStringLiteral("/usr/bin/slack"));

    auto sound = std::make_shared<FakeSoundServer>();
    // The processes that are recording. Chrome's window belongs to 100, which is not among them,
    // and in this /proc only the same program path ties 101 and 102 to it. Slack runs as 400
    // without recording, so it appears in running but not in users.
    sound->clients = {101, 102, 200, 300};
    auto titles = std::make_shared<FakeWindowTitles>();
    titles->titles.insert(100, QStringLiteral("Daily – Google Meet"));
    auto scanner = MeetingCallScanner::make(sound, std::make_shared<ProcessIdentities>(proc.path()), titles);

    const MeetingCallScan scan = scanner->scan();
    // One user per recording process, in the order of the clients. A program that is not a known
    // app keeps its place with an empty identifier.
    ASSERT_EQ(scan.users.size(), 4);
    EXPECT_EQ(scan.users[0], (MeetingMicUser{QStringLiteral("com.google.Chrome"), 101, QStringLiteral("Daily – Google Meet")}));
    EXPECT_EQ(scan.users[1].windowTitle, QStringLiteral("Daily – Google Meet"));
    EXPECT_EQ(scan.users[2], (MeetingMicUser{QStringLiteral("us.zoom.xos"), 200, std::nullopt})); // no title for others
    EXPECT_EQ(scan.users[3], (MeetingMicUser{QString(), 300, std::nullopt}));
    // Both Chrome processes share the answer of a single lookup.
    EXPECT_EQ(titles->lookups, 1);
    EXPECT_EQ(scan.running, (QSet<QString>{QStringLiteral("com.google.Chrome"), QStringLiteral("us.zoom.xos"),
                                           QStringLiteral("com.tinyspeck.slackmacgap")}));
    const auto r = MeetingCallWatcher::reading(scan, std::nullopt);
    // The two Chrome users fold into one call, Zoom is the second, and arecord gives none.
    ASSERT_EQ(r.calls.size(), 2);
    EXPECT_EQ(r.calls[0].app.name, QStringLiteral("Chrome"));

    // Without a display no titles are read: the browser needs a call link.
    titles->answers = false;
    const MeetingCallScan untitled = scanner->scan();
    EXPECT_FALSE(untitled.users[0].windowTitle);
    EXPECT_EQ(titles->lookups, 1);
    // Only Zoom remains: Chrome has lost its title, and no event stands in for it.
    EXPECT_EQ(MeetingCallWatcher::reading(untitled, std::nullopt).calls.size(), 1);
}

} // namespace
} // namespace marl
