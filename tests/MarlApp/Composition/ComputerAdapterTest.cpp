// Computer control in the composition: the adapter starts the service, leaves a socket another
// copy holds to the model's refreshes, and mirrors the lease into the model and the tray panel;
// one posted-input record lets dictation and computer control each tell the other's synthetic
// input from the user's.
#include "Composition/ComputerAdapter.h"

#include "Adapters/Fakes/FakeAdapters.h"
#include "Adapters/UserInputFilter.h"
#include "ComputerHost/ComputerService.h"
#include "ComputerHost/MarlCursor.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Dictation/DictationController.h"
#include "Home/HomeServices.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace marl {
namespace {

class NoGuard final : public ComputerInputGuard {
public:
    void start() override {}
    void stop() override {}
};

class NoDisplays final : public TaskDisplaySystem {
public:
    bool displayOn() override { return true; }
    void declareUserActivity() override {}
    Result<std::unique_ptr<TaskDisplayHandle>> createVirtualDisplay() override { return failUser(QStringLiteral("none")); }
};

// A service on fakes, serving a real socket under `home`.
struct Computer {
    Computer(VirtualClock &clock, std::shared_ptr<PostedInputClock> posted = {})
    {
        MarlCursor::Options cursorOptions;
        cursorOptions.clock = &clock;
        cursorOptions.hasScreen = [] { return false; };
        cursorOptions.reduceMotion = [] { return true; };
        cursor = std::make_unique<MarlCursor>(cursorOptions);
        ComputerService::Options o;
        o.adapters = [this](std::shared_ptr<PostedInputClock> given) {
            agentPosted = given;
            return fakes.adapters();
        };
        o.installOperations = false;
        o.makeGuard = [this](std::shared_ptr<PostedInputClock> given, std::function<void(StopReason)>) {
            guardPosted = given;
            return std::make_unique<NoGuard>();
        };
        o.readPermissions = [] { return ComputerPermissions::Status{}; };
        o.readFileManager = [] { return ComputerPermissions::FileManager{}; };
        o.capture = [](MacAnalyticsEvent, const MacAnalyticsProperties &) {};
        o.observePermissions = [](const ComputerPermissions::Status &) {};
        o.defaults = &defaults;
        o.cursor = cursor.get();
        o.clock = &clock;
        o.taskDisplaySystem = [] { return std::make_unique<NoDisplays>(); };
        o.posted = std::move(posted);
        o.appVersion = QStringLiteral("9.9.9");
        service = std::make_unique<ComputerService>(std::move(o));
    }

    FakeComputer fakes;
    MemoryUserDefaults defaults;
    std::unique_ptr<MarlCursor> cursor;
    std::unique_ptr<ComputerService> service;
    std::shared_ptr<PostedInputClock> agentPosted;
    std::shared_ptr<PostedInputClock> guardPosted;
};

ConnectorPaths pathsUnder(const QTemporaryDir &home)
{
    ConnectorPaths p;
    p.home = home.path();
    p.runtimeExecutable = QCoreApplication::applicationFilePath();
    return p;
}

LeaseSummary leaseOf(LeaseState state)
{
    return LeaseSummary{QStringLiteral("L1"), QStringLiteral("T1"), state, std::nullopt};
}

TEST(ComputerAdapter, StartsOnceAndLeavesASocketAnotherCopyHoldsToTheModel)
{
    QTemporaryDir home(QStringLiteral("/tmp/mca-XXXXXX"));
    VirtualClock clock;
    Computer first(clock), second(clock);
    ComputerService *firstService = first.service.get();
    ComputerAdapter holder(pathsUnder(home), std::move(first.service), [](bool) {});
    holder.start();
    ASSERT_TRUE(firstService->running()) << firstService->serverError().value_or(QString()).toStdString();
    holder.start(); // a second start makes no second server
    EXPECT_EQ(holder.service().server(), firstService->server());

    ComputerService *waiting = second.service.get();
    {
        ComputerAdapter adapter(pathsUnder(home), std::move(second.service), [](bool) {});
        adapter.start();
        EXPECT_FALSE(waiting->running());
        EXPECT_TRUE(waiting->waitingServer());
        EXPECT_EQ(waiting->serverError(), QStringLiteral("Another copy of Marl already controls this computer."));

        // No timer of its own: the other copy is gone, and nothing retries until asked.
        QCoro::waitFor(firstService->stop());
        clock.advance(30s);
        EXPECT_FALSE(waiting->running());
        EXPECT_TRUE(waiting->waitingServer());

        // What the model's refresh does while the application may take new work.
        waiting->startServer(waiting->waitingServer());
        EXPECT_TRUE(waiting->running());
        EXPECT_FALSE(waiting->serverError());
        EXPECT_FALSE(waiting->waitingServer());
        QCoro::waitFor(waiting->stop());
    }
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ComputerAdapter, MirrorsTheActiveLeaseIntoTheModelAndTheTrayPanel)
{
    QTemporaryDir home(QStringLiteral("/tmp/mca-XXXXXX"));
    VirtualClock clock;
    Computer computer(clock);
    ComputerService *service = computer.service.get();
    std::vector<bool> mirrored;
    {
        ComputerAdapter adapter(pathsUnder(home), std::move(computer.service),
                                [&mirrored](bool active) { mirrored.push_back(active); });
        EXPECT_EQ(ComputerService::current(), service);
        HomeComputerControl &panel = HomeServices::shared().computer();
        int panelChanges = 0;
        QObject::connect(&panel, &HomeComputerControl::changed, [&panelChanges] { ++panelChanges; });

        struct Step {
            std::optional<LeaseSummary> lease;
            std::optional<bool> panelActive; // none: no lease in the panel
        };
        const std::vector<Step> steps{
            {leaseOf(LeaseState::active), true},
            {leaseOf(LeaseState::active), true}, // unchanged: nobody hears of it
            {leaseOf(LeaseState::paused), false},
            {std::nullopt, std::nullopt},
        };
        for (const Step &step : steps) {
            service->apply(BrokerEvent::LeaseChanged{step.lease});
            const auto shown = panel.lease();
            EXPECT_EQ(shown.has_value(), step.panelActive.has_value());
            if (shown && step.panelActive) {
                EXPECT_EQ(shown->active, *step.panelActive);
            }
        }
        EXPECT_EQ(mirrored, (std::vector<bool>{true, false, false}));
        EXPECT_EQ(panelChanges, 3);
    }
    EXPECT_EQ(ComputerService::current(), nullptr) << "a gone adapter is no longer the views' service";
}

TEST(ComputerAdapter, OnePostedInputRecordTellsDictationAndTheAgentFromTheUser)
{
    constexpr quint16 rightAlt = 108;
    QTemporaryDir home(QStringLiteral("/tmp/mca-XXXXXX"));
    VirtualClock clock;
    clock.advance(100s);
    // As the composition makes it: one record, handed to computer control and to dictation.
    auto posted = std::make_shared<PostedInputClock>([&clock] { return clock.monotonic(); });
    Computer computer(clock, posted);
    computer.service->start(pathsUnder(home));
    ASSERT_EQ(computer.agentPosted, posted) << "the agent's input stamps the shared record";
    ASSERT_EQ(computer.guardPosted, posted) << "the guard reads the shared record";
    EXPECT_EQ(computer.service->posted(), posted);

    MemoryUserDefaults defaults;
    DictationSettings settings;
    settings.enabled = true;
    defaults.setValue(DictationController::settingsKey, settings.encode());
    FakeDictationKeys keys;
    FakeDictationRecorder recorder;
    FakeDictationInserter inserter;
    DictationController::Dependencies deps;
    deps.clock = &clock;
    deps.defaults = &defaults;
    deps.keys = &keys;
    deps.recorder = &recorder;
    deps.inserter = &inserter;
    deps.transcribe = [](QString, QList<qint16>, DictationSettings, CancelToken) -> QCoro::Task<Result<QString>> {
        co_return QStringLiteral("text");
    };
    deps.accessibilityTrusted = [] { return true; };
    deps.analyticsContext = [] { return QUuid(); };
    deps.capture = [](MacAnalyticsEvent, MacAnalyticsProperties) {};
    deps.lastPost = [posted] { return posted->lastPost(); };
    DictationController dictation(std::move(deps));
    dictation.isSignedIn = [] { return true; };
    dictation.start();

    // The agent types dictation's shortcut through XTest: dictation takes it as Marl's own.
    computer.agentPosted->stamp();
    clock.advance(50ms);
    keys.send({rightAlt, true, true, clock.monotonic()});
    EXPECT_FALSE(dictation.isRecording());
    keys.send({rightAlt, false, true, clock.monotonic()});
    // The same synthetic press long after Marl's last post is someone else's: it counts.
    clock.advance(2s);
    keys.send({rightAlt, true, true, clock.monotonic()});
    EXPECT_TRUE(dictation.isRecording());

    // Dictation pastes through XTest while the agent holds the lease: the guard lets it pass,
    // while the user's own Escape still stops the task.
    posted->stamp();
    clock.advance(40ms);
    GuardEvent escape;
    escape.keyCode = UserInputFilter::escapeKeyCode;
    escape.synthetic = true;
    escape.at = computer.guardPosted->now();
    EXPECT_EQ(UserInputFilter::decide(escape, computer.guardPosted->lastPost()), std::nullopt);
    escape.synthetic = false;
    EXPECT_EQ(UserInputFilter::decide(escape, computer.guardPosted->lastPost()), UserInputFilter::Stop{StopReason::userStop});

    QCoro::waitFor(computer.service->stop());
}

} // namespace
} // namespace marl
