// The computer service on fake adapters: broker events into the lease, the last end, the guard,
// the cursor and analytics; requests through the real socket to the broker's thread and back;
// the waiting server; the probe setting; the cursor preference; the permission flags.
#include "ComputerHost/ComputerService.h"

#include "Adapters/Fakes/FakeAdapters.h"
#include "ComputerHostTestSupport.h"
#include "Analytics/MacAnalyticsValue.h"
#include "ComputerHost/MarlCursor.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <unistd.h>

using namespace marl;
using namespace std::chrono_literals;
using test::selfExecutable;

namespace {

// Runs a ComputerService on fake adapters, in-memory defaults and a virtual clock, and checks its
// effects through string lists and counters. The fixture's options() ties the service's hooks to
// fixture members: a test sets a member, applies a broker event or calls the service, then
// compares what the recorders wrote, in order. The hooks hold the fixture's address, so the
// service must die first, which holds because each test keeps it in a local. Tests that stop a
// service pump the main loop until the returned task is ready.
class RecordingCursor final : public MarlCursor {
public:
    void apply(const CursorCue::Value &) override { calls << "apply"; }
    void end(StopReason reason) override { calls << "end:" + rawValue(reason); }
    void targetSeen(const QRectF &) override { calls << "target"; }
    void pause() override { calls << "pause"; }
    void resume() override { calls << "resume"; }
    void hide() override
    {
        calls << "hide";
        hidden = true;
    }
    bool isHidden() const override { return hidden; }
    QStringList calls;
    bool hidden = true;
};

// A closed lid: no screen until a virtual display exists, which the test counts.
class LidClosed final : public TaskDisplaySystem {
public:
    // The counter belongs to the fixture, because the service owns this object and the count must
    // still be readable after it is gone.
    explicit LidClosed(int *held) : m_held(held) {}
    // Follows the count: 0 means no screen, and once createVirtualDisplay() has made a handle the
    // count is 1 and the display reads as on.
    bool displayOn() override { return *m_held > 0; }
    void declareUserActivity() override {}
    Result<std::unique_ptr<TaskDisplayHandle>> createVirtualDisplay() override
    {
        struct Handle final : TaskDisplayHandle {
            // A handle counts itself in when built and out only in invalidate(). There is no
            // destructor doing it, so a handle dropped without invalidate() leaves the count at 1
            // and the test notices.
            explicit Handle(int *held) : held(held) { ++*held; }
            void invalidate() override { --*held; }
            int *held;
        };
        return std::make_unique<Handle>(m_held);
    }

private:
    int *m_held;
};

// Writes to the fixture's list through a pointer, since makeGuard hands ownership of the guard to
// the service.
class RecordingGuard final : public ComputerInputGuard {
public:
    explicit RecordingGuard(QStringList *calls) : m_calls(calls) {}
    void start() override { *m_calls << "guard:start"; }
    void stop() override { *m_calls << "guard:stop"; }

private:
    QStringList *m_calls;
};

// Runs the main loop until done() holds or the limit passes. A timeout is not reported, so callers
// check the result themselves afterwards.
void pump(const std::function<bool()> &done, std::chrono::milliseconds limit = 3000ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class Service : public ::testing::Test {
protected:
    // Builds fresh options on each call, but all of them share this fixture's fakes, lists and
    // counters. Two services in one test therefore write to the same recorders.
    ComputerService::Options options()
    {
        ComputerService::Options o;
        o.adapters = [this](std::shared_ptr<PostedInputClock>) { return m_fakes.adapters(); };
        o.installOperations = false;
        o.makeGuard = [this](std::shared_ptr<PostedInputClock>, std::function<void(StopReason)> onStop) {
            // Kept so that a test can play the guard and report a stop itself. It stays empty
            // until the service has asked for a guard.
            m_onStop = onStop;
            return std::make_unique<RecordingGuard>(&m_guardCalls);
        };
        o.readPermissions = [this] { return m_flags; };
        // Grants accessibility whatever kind is asked for, so m_requested is what shows which
        // kinds got this far.
        o.requestPermission = [this](PermissionKind kind) {
            m_requested << rawValue(kind);
            m_flags.accessibility = true;
            return true;
        };
        o.readFileManager = [] { return ComputerPermissions::FileManager{}; };
        // Turns an event into one string, its property values joined by commas, such as
        // "lease,started". The event itself is dropped.
        o.capture = [this](MacAnalyticsEvent, const MacAnalyticsProperties &properties) {
            QStringList parts;
            for (const auto &[key, value] : properties)
                parts << value.rawValue();
            m_captured << parts.join(',');
        };
        // Counts every report, including those where no flag changed.
        o.observePermissions = [this](const ComputerPermissions::Status &) { ++m_observed; };
        o.defaults = &m_defaults;
        o.cursor = &m_cursor;
        o.appVersion = QStringLiteral("9.9.9");
        o.clock = &m_clock;
        o.taskDisplaySystem = [this] { return std::make_unique<LidClosed>(&m_virtualDisplays); };
        return o;
    }
    ConnectorPaths paths() const
    {
        ConnectorPaths p;
        p.home = m_home.path();
        p.runtimeExecutable = selfExecutable();
        return p;
    }
    // Records this process as the one in the status file. The test client runs on a thread of the
    // same process, so the socket's peer has this pid too. A failed ASSERT here leaves only this
    // helper, not the calling test.
    void writeStatusWithSelf()
    {
        // Opening a file for writing does not create its folder, so the folder has to come first.
        QDir().mkpath(paths().configDirectory());
        QFile status(paths().status());
        ASSERT_TRUE(status.open(QIODevice::WriteOnly));
        status.write(QJsonDocument(QJsonObject{{"pid", qint64(::getpid())}, {"parentPid", 1}}).toJson());
    }

    // A short root keeps the paths below it short; a Unix socket address has room for only about a
    // hundred bytes of path.
    QTemporaryDir m_home{QStringLiteral("/tmp/mcv-XXXXXX")};
    FakeComputer m_fakes;
    MemoryUserDefaults m_defaults;
    RecordingCursor m_cursor;
    QStringList m_guardCalls;
    QStringList m_requested;
    QStringList m_captured;
    int m_observed = 0;
    ComputerPermissions::Status m_flags;
    std::function<void(StopReason)> m_onStop;
    // Time stands still until a test calls advance(), so waits inside the service cost no real
    // time.
    VirtualClock m_clock;
    int m_virtualDisplays = 0;
};

// The ids are fixed, so successive events in a test speak of the same lease and differ only in
// state and app.
LeaseSummary leaseOf(LeaseState state, std::optional<QString> app = std::nullopt)
{
    return LeaseSummary{QStringLiteral("L1"), QStringLiteral("T1"), state, std::move(app)};
}

} // namespace

TEST_F(Service, LeaseEventsMoveGuardCursorAndAnalytics)
{
    ComputerService service(options());
    service.start(paths());
    // Drops whatever start() may have caused, so that the comparison below covers the lease events
    // alone.
    m_cursor.calls.clear();

    service.apply(BrokerEvent::LeaseChanged{leaseOf(LeaseState::active)});
    EXPECT_TRUE(service.active());
    service.apply(BrokerEvent::LeaseChanged{leaseOf(LeaseState::paused)});
    EXPECT_FALSE(service.active());
    service.apply(BrokerEvent::LeaseChanged{std::nullopt});
    // Active starts the guard, paused stops it, and no lease stops it again. The second stop means
    // a guard has to accept stop() when it is already stopped.
    EXPECT_EQ(m_guardCalls, (QStringList{"guard:start", "guard:stop", "guard:stop"}));
    // A cleared lease leaves the cursor alone.
    EXPECT_EQ(m_cursor.calls, (QStringList{"resume", "pause"}));
    // Only the first lease after none is counted as started.
    EXPECT_EQ(m_captured, (QStringList{"lease,started"}));
}

TEST_F(Service, LeaseEndedSentencesAndAnalytics)
{
    ComputerService service(options());
    struct Case {
        StopReason reason;
        const char *sentence;
        const char *analytics;
    } cases[] = {
        {StopReason::idle, "The task sent no step for 120 s, so Marl ended its lease.", "lease,stopped"},
        {StopReason::appQuit, "Marl quit on this computer.", "lease,stopped"},
        {StopReason::leaseEnd, "The task finished.", "lease,completed"},
        {StopReason::userStop, "Marl was stopped on this computer.", "lease,stopped"},
    };
    // The cases share one service, so the lists are cleared each round and lastEnd() must be
    // replaced by each new end.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sentence);
        m_captured.clear();
        m_cursor.calls.clear();
        service.apply(BrokerEvent::LeaseEnded{"T1", c.reason});
        EXPECT_EQ(service.lastEnd(), QString(c.sentence));
        // Fatal, because front() on an empty list below would be undefined.
        ASSERT_EQ(m_captured.size(), 1);
        // Only the start is compared, since further property values may follow in the joined
        // string.
        EXPECT_TRUE(m_captured.front().startsWith(c.analytics)) << m_captured.front().toStdString();
        EXPECT_EQ(m_cursor.calls, (QStringList{"end:" + rawValue(c.reason)}));
    }
}

TEST_F(Service, CursorFollowsOnlyWhileShownAndActive)
{
    ComputerService service(options());
    const BrokerEvent::Cursor cue{CursorCue::Acting{CursorAction::Press{}}};
    const BrokerEvent::Target target{"Files", QRectF(0, 0, 100, 100)};

    service.apply(cue); // no lease
    service.apply(BrokerEvent::LeaseChanged{leaseOf(LeaseState::active)});
    // Removes the "resume" that the active lease caused.
    m_cursor.calls.clear();
    service.apply(target);
    service.apply(cue);
    EXPECT_EQ(m_cursor.calls, (QStringList{"target", "apply"}));

    // Switching the cursor off hides it at once, stores the preference, and ends every call.
    m_cursor.calls.clear();
    service.setShowCursor(false);
    EXPECT_EQ(m_defaults.boolean(ComputerService::showCursorKey), false);
    EXPECT_FALSE(ComputerService::cursorEnabled(m_defaults));
    service.apply(target);
    service.apply(cue);
    service.apply(BrokerEvent::LeaseChanged{leaseOf(LeaseState::paused)});
    service.apply(BrokerEvent::LeaseEnded{"T1", StopReason::userStop});
    // The target, the cue, the pause and the lease's end would each have added a call; with the
    // cursor off only the one "hide" remains.
    EXPECT_EQ(m_cursor.calls, (QStringList{"hide"}));

    // A missing or non-Boolean value means on.
    MemoryUserDefaults other;
    EXPECT_TRUE(ComputerService::cursorEnabled(other));
    other.setValue(ComputerService::showCursorKey, QStringLiteral("no"));
    EXPECT_TRUE(ComputerService::cursorEnabled(other));
}

TEST_F(Service, RequestsCrossToTheBrokerAndBack)
{
    // The status file is written before the server starts and before the client says hello.
    writeStatusWithSelf();
    ComputerService service(options());
    service.start(paths());
    ASSERT_TRUE(service.running()) << service.serverError().value_or("").toStdString();
    BrokerSocketServer *server = service.server();
    service.start(paths());
    // A second start() while running keeps the same server, so the socket path and token read
    // below stay valid.
    EXPECT_EQ(service.server(), server);

    // The client runs on a thread of its own, since the main loop must deliver the service's
    // events meanwhile.
    QByteArray hello, status;
    // Path and token are copied on the main thread, so the client thread never touches the server
    // object.
    const QString socketPath = server->socketPath();
    const QString token = server->token();
    std::thread client([&] {
        test::BrokerClient broker(socketPath);
        broker.hello(token);
        hello = broker.line();
        broker.request(QStringLiteral("s1"), QStringLiteral("cu_status"));
        status = broker.line();
    });
    // Waits for both: the reply travels over the socket, while the recent entry arrives through
    // the main loop and may come later.
    pump([&] { return !status.isEmpty() && !service.recent().empty(); });
    // Joined before the replies are examined. A silent server cannot hold it for long, as each
    // line() gives up after 3 s.
    client.join();
    EXPECT_EQ(QJsonDocument::fromJson(hello).object().value("type").toString(), "hello_ok");
    const QJsonObject reply = QJsonDocument::fromJson(status).object();
    EXPECT_EQ(reply.value("id").toString(), "s1");
    EXPECT_TRUE(reply.value("ok").toBool()) << status.toStdString();
    ASSERT_FALSE(service.recent().empty());
    EXPECT_EQ(service.recent().back().op, "cu_status");

    // The guard's stop without a lease changes nothing, and stop() leaves no files behind.
    ASSERT_TRUE(m_onStop);
    m_onStop(StopReason::userInput);
    auto stopping = service.stop();
    pump([&] { return stopping.isReady(); });
    EXPECT_FALSE(service.running());
    EXPECT_FALSE(QFile::exists(socketPath));
}

TEST_F(Service, WaitingServerTakesOverAfterTheOtherCopy)
{
    // Both services use the same home, so they compete for the same server place.
    ComputerService other(options());
    other.start(paths());
    ASSERT_TRUE(other.running());

    ComputerService service(options());
    service.start(paths());
    EXPECT_FALSE(service.running());
    EXPECT_EQ(service.serverError(), "Another copy of Marl already controls this computer.");
    // A waiting server marks a failure worth retrying. For other failures it is null, as the next
    // test checks.
    ASSERT_NE(service.waitingServer(), nullptr);

    // Still held: it keeps waiting.
    service.startServer(service.waitingServer());
    ASSERT_NE(service.waitingServer(), nullptr);

    auto stopping = other.stop();
    // The place is free only once the stop task is ready; a retry before that could still find it
    // held.
    pump([&] { return stopping.isReady(); });
    service.startServer(service.waitingServer());
    EXPECT_TRUE(service.running());
    EXPECT_EQ(service.serverError(), std::nullopt);
    EXPECT_EQ(service.waitingServer(), nullptr);
    auto done = service.stop();
    pump([&] { return done.isReady(); });
}

TEST_F(Service, OtherServerFailureIsReportedAndEndsRetries)
{
    // A regular file where the folder should be.
    QDir(m_home.path()).mkdir(".local");
    // The temporary QFile leaves an empty file behind. Looking up anything below it then fails
    // with "Not a directory", which is the error expected at the end.
    QFile(m_home.filePath(".local/share")).open(QIODevice::WriteOnly);
    ComputerService service(options());
    service.start(paths());
    EXPECT_FALSE(service.running());
    EXPECT_EQ(service.waitingServer(), nullptr);
    ASSERT_TRUE(service.serverError().has_value());
    EXPECT_EQ(*service.serverError(), "lstat failed: Not a directory");
}

TEST_F(Service, ProbeSettingOnlyInDevelopment)
{
    // The setting is on in both rounds, so only the development flag can make the difference.
    m_defaults.setValue(ComputerService::allowProbeClientKey, true);
    for (const bool development : {false, true}) {
        SCOPED_TRACE(development);
        auto o = options();
        o.development = development;
        // Each round gets its own home, so nothing written by the first can affect the second.
        QTemporaryDir home(QStringLiteral("/tmp/mcp-XXXXXX"));
        ConnectorPaths p;
        p.home = home.path();
        ComputerService service(o);
        service.start(p);
        EXPECT_EQ(service.allowsProbeClients(), development);
        auto done = service.stop();
        pump([&] { return done.isReady(); });
    }
}

TEST_F(Service, PermissionsRefreshAndRequest)
{
    ComputerService service(options());
    int changes = 0;
    QObject::connect(&service, &ComputerService::permissionsChanged, [&] { ++changes; });
    service.refreshPermissions();
    EXPECT_EQ(changes, 0); // all false, as at creation
    m_flags.postEvents = true;
    service.refreshPermissions();
    service.refreshPermissions();
    EXPECT_EQ(changes, 1);
    // Three refreshes gave three reports but only one change signal, the one after postEvents was
    // turned on.
    EXPECT_EQ(m_observed, 3);

    // Only accessibility can be asked for.
    EXPECT_FALSE(service.requestPermission(PermissionKind::screenRecording));
    // The refusal happens before the hook is called, so no request was recorded.
    EXPECT_TRUE(m_requested.isEmpty());
    EXPECT_TRUE(service.requestPermission(PermissionKind::accessibility));
    EXPECT_EQ(m_requested, (QStringList{"accessibility"}));
    // The hook set the flag during the request, and the service shows it without a separate
    // refresh by the test.
    EXPECT_TRUE(service.permissions().accessibility);
}

TEST_F(Service, StoppingTheTaskOrTheServiceLetsTheVirtualDisplayGo)
{
    ComputerService service(options());
    const auto prepare = [&] {
        std::optional<Result<>> result;
        // The pointer and the task are passed as parameters because those live in the coroutine's
        // frame. Captures would belong to the temporary lambda, which is gone once this statement
        // ends, while the coroutine may still be suspended.
        [](std::optional<Result<>> *out, QCoro::Task<Result<>> task) -> QCoro::Task<void> { *out = co_await std::move(task); }(
            &result, service.taskDisplay().prepare());
        // Moves virtual time on in steps of 100 ms, at most 10 s in all, and stops as soon as the
        // result is there.
        for (int i = 0; i < 100 && !result; ++i)
            m_clock.advance(100ms);
        return result;
    };
    const auto prepared = prepare();
    // The first half says that preparing finished in time, the second that it succeeded.
    ASSERT_TRUE(prepared && *prepared);
    EXPECT_EQ(m_virtualDisplays, 1);
    service.stopLease();
    // Checked without pumping, so stopLease() has to release the display before it returns.
    EXPECT_EQ(m_virtualDisplays, 0);

    // Preparing again after the release must create a new display, which takes the count from 0
    // back to 1.
    ASSERT_TRUE(prepare());
    EXPECT_EQ(m_virtualDisplays, 1);
    auto stopping = service.stop();
    pump([&] { return stopping.isReady(); });
    EXPECT_EQ(m_virtualDisplays, 0);
}
