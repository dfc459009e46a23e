// bench-libs: MarlComputer marl_test_desktop marl_fake_logind
// cu_observe of the test application's 1,500-node window through ComputerBroker::handle over the
// live adapters, against readTree of the same window alone. Goals: the observation at most
// 400 ms, the operation's own share (everything but the walk) at most 10%. Run under the x11
// wrapper: tests/support/wrap/with-x11.sh build/<x>/bench/bin/bench_operations_observe
#include "Adapters/ComputerPolicy.h"
#include "Adapters/Linux/LiveAccessibility.h"
#include "Broker/ComputerBroker.h"
#include "Operations/ComputerOperations.h"

#include "FakeLogind.h"
#include "TestDesktop.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTest>

#include <QCoroTask>

#include <algorithm>
#include <chrono>

using namespace marl;
using namespace marl::testing;

namespace {

const QString nodesApp = QStringLiteral("org.marl.Nodes");

struct Setup {
    TestDesktop desktop;
    std::unique_ptr<FakeLogind> logind;
    std::unique_ptr<TestApp> app;
    ComputerAdapters adapters;
    std::unique_ptr<ComputerBroker> broker;
    std::optional<AXWindowInfo> window;
    bool leased = false;

    Setup()
    {
        if (!desktop.ready())
            return;
        logind = std::make_unique<FakeLogind>();
        const QStringList arguments{QStringLiteral("--nodes"), QStringLiteral("1500"), QStringLiteral("--place"),
                                    QStringLiteral("0,0,1580,960"), QStringLiteral("--window-title"), QStringLiteral("Nodes")};
        app = std::make_unique<TestApp>(arguments, TestDesktop::writeEntry(nodesApp, QStringLiteral("Nodes"), arguments));
        adapters = ComputerAdapters::live(std::make_shared<PostedInputClock>(), QDBusConnection::sessionBus());
        ComputerPolicy::refreshCatalog({});
        (void)QTest::qWaitFor([this] {
            // Until the program registers on the accessibility bus its window is a plain X11 one,
            // whose walk reads nothing.
            const auto windows = adapters.ax->windows(qint32(app->pid()));
            if (!windows.empty() && windows.front().accessible)
                window = windows.front();
            return window.has_value();
        }, 10000);
        BrokerConfiguration configuration(QStringLiteral("bench"), [] { return ComputerAppSettings().allowed(); });
        broker = std::make_unique<ComputerBroker>(adapters, configuration);
        installComputerOperations(*broker);
        leased = call(QStringLiteral("cu_lease_start"), {{QStringLiteral("apps"), ComputerJSON::array({nodesApp})}}).status()
                 == ComputerStatus::done;
    }

    BrokerResponse call(const QString &op, ComputerJSON::Object params)
    {
        params.emplace(QStringLiteral("taskId"), QStringLiteral("bench"));
        return QCoro::waitFor(broker->handle(BrokerRequest{QStringLiteral("b"), op, ComputerJSON(std::move(params))}));
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

void BM_ObserveAgainstReadTree(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    Setup &s = setup();
    if (!s.window || !s.leased) {
        state.SkipWithError("no test desktop (run under tests/support/wrap/with-x11.sh)");
        return;
    }
    const AXTreeLimits limits = s.broker->configuration().treeLimits;
    double observeSum = 0;
    double walkSum = 0;
    double items = 0;
    double walkMax = 0;
    int overBudget = 0;
    int callTimedOut = 0;
    // The first walk of a pair runs slower than the one right behind it, so the two take turns
    // going first: otherwise the order alone moves the share by several points.
    bool observeFirst = true;
    for (auto _ : state) {
        const auto observe = [&] {
            const auto start = Clock::now();
            const BrokerResponse observed = s.call(QStringLiteral("cu_observe"), {{QStringLiteral("app"), nodesApp}});
            observeSum += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            return observed.status() == ComputerStatus::done;
        };
        const auto walk = [&] {
            const auto start = Clock::now();
            const AXTreeRead read = s.adapters.ax->readTree(s.window->handle, qint32(s.app->pid()), limits);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            walkSum += ms;
            walkMax = std::max(walkMax, ms);
            overBudget += ms >= double(limits.budget.count()) ? 1 : 0;
            callTimedOut += read.timedOut ? 1 : 0;
            items = double(read.items.size());
        };
        bool done = false;
        if (observeFirst) {
            done = observe();
            walk();
        } else {
            walk();
            done = observe();
        }
        observeFirst = !observeFirst;
        if (!done) {
            state.SkipWithError("the observation failed");
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["observe_ms"] = observeSum / n;
    state.counters["readTree_ms"] = walkSum / n;
    state.counters["ratio"] = observeSum / walkSum;
    state.counters["operation_share"] = (observeSum - walkSum) / observeSum;
    state.counters["items"] = items;
    // The slowest walk, how many ran into the walk's time budget, and how many lost an answer to
    // one call's own time-out.
    state.counters["readTree_max_ms"] = walkMax;
    state.counters["over_budget"] = overBudget;
    state.counters["call_timed_out"] = callTimedOut;
}
BENCHMARK(BM_ObserveAgainstReadTree)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
