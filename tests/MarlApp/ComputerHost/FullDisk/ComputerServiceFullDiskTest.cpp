// Computer control started while the home's disk is full: the socket comes once room returns.
#include "ComputerHost/ComputerService.h"

#include "../ComputerHostTestSupport.h"
#include "Adapters/Fakes/FakeAdapters.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Runtime/VirtualClock.h"
#include "SmallDisk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace marl;
using namespace std::chrono_literals;

namespace {

using test::QuietCursor;

// Starts a ComputerService whose home lies on a small, full filesystem and follows its retries on
// a virtual clock until the socket opens. A guard that does nothing, a quiet cursor and fake
// adapters stand in for the parts that would touch the desktop. The order matters: the disk is
// filled before the start and gets room between the first and the second retry, so the outcome of
// each attempt is known.
class QuietGuard final : public ComputerInputGuard {
public:
    void start() override {}
    void stop() override {}
};

// Runs on real time, unlike the service's retries, and returns after 5 s even when done is still
// false.
void pump(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(ComputerServiceFullDisk, AStartOnAFullHomeListensOnceRoomReturns)
{
    if (!test::SmallDisk::available())
        GTEST_SKIP() << "no small filesystem here";
    test::SmallDisk disk;
    FakeComputer fakes;
    MemoryUserDefaults defaults;
    QuietCursor cursor;
    VirtualClock clock;
    ComputerService::Options options;
    options.adapters = [&fakes](std::shared_ptr<PostedInputClock>) { return fakes.adapters(); };
    options.installOperations = false;
    options.makeGuard = [](std::shared_ptr<PostedInputClock>, std::function<void(StopReason)>) { return std::make_unique<QuietGuard>(); };
    options.readPermissions = [] { return ComputerPermissions::Status{}; };
    options.readFileManager = [] { return ComputerPermissions::FileManager{}; };
    options.defaults = &defaults;
    options.cursor = &cursor;
    options.appVersion = QStringLiteral("9.9.9");
    options.clock = &clock;
    ConnectorPaths paths;
    paths.home = disk.folder(QStringLiteral("home"));
    paths.runtimeExecutable = test::selfExecutable();

    disk.fill();
    ComputerService service(options);
    service.start(paths);
    EXPECT_FALSE(service.running());
    ASSERT_TRUE(service.serverError().has_value());
    EXPECT_TRUE(service.serverRetryPending());

    // Still full: tried again 2 s later, then 4 s after that, and still off.
    clock.advance(ComputerService::firstServerRetry);
    EXPECT_FALSE(service.running());
    EXPECT_TRUE(service.serverRetryPending());
    disk.makeRoom();
    // The second wait is twice the first and starts at the first retry: 2 s + 4 s = 6 s after the
    // start. Room alone brings nothing forward, so 1 ms before that the service is still off.
    clock.advance(ComputerService::firstServerRetry * 2 - 1ms);
    EXPECT_FALSE(service.running());
    clock.advance(1ms);
    EXPECT_TRUE(service.running());
    EXPECT_EQ(service.serverError(), std::nullopt);
    EXPECT_FALSE(service.serverRetryPending());
    // The agent reaches the socket, with the token written beside it.
    test::BrokerClient client(paths.configDirectory() + QStringLiteral("/computer.sock"));
    EXPECT_TRUE(client.connected());
    EXPECT_TRUE(QFileInfo::exists(paths.configDirectory() + QStringLiteral("/computer-token.json")));

    auto stopping = service.stop();
    pump([&] { return stopping.isReady(); });
    // A timer left here would be a retry that outlived the stop.
    EXPECT_EQ(clock.pendingTimers(), 0);
}
