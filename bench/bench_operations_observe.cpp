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

// The same id goes into the desktop entry, the lease and the observe call, so the three must stay
// equal for the observation to be of the leased app.
const QString nodesApp = QStringLiteral("org.marl.Nodes");

// The live accessibility with each walk's time and outcome noted, so the walk inside the
// observation is counted as the standalone one is.
class WatchedAccess final : public AXAccess {
public:
    // Shares ownership of the wrapped access, which keeps the live one alive after Setup has put
    // this object in its place in the adapters.
    explicit WatchedAccess(std::shared_ptr<AXAccess> inner) : m_inner(std::move(inner)) {}

    struct Walk {
        double ms = 0;
        bool timedOut = false;
    };
    // One entry for each readTree that passes through, in call order. Nothing here empties it, so
    // whoever measures clears it first and reads it straight after.
    std::vector<Walk> walks;

    // Apart from readTree, the calls are handed on unchanged, so the broker works with the live
    // answers.
    bool isTrusted() override { return m_inner->isTrusted(); }
    std::optional<AXWindowInfo> targetWindow(qint32 pid) override { return m_inner->targetWindow(pid); }
    std::vector<AXWindowInfo> windows(qint32 pid) override { return m_inner->windows(pid); }
    std::optional<AXHandle> mainWindow(qint32 pid) override { return m_inner->mainWindow(pid); }
    std::optional<AXHandle> focusedWindow(qint32 pid) override { return m_inner->focusedWindow(pid); }
    std::optional<AXWindowInfo> windowInfo(const AXHandle &w) override { return m_inner->windowInfo(w); }
    AXTreeRead readTree(const AXHandle &window, qint32 pid, const AXTreeLimits &limits) override
    {
        const auto start = std::chrono::steady_clock::now();
        AXTreeRead read = m_inner->readTree(window, pid, limits);
        // The clock is read before the entry is stored, so the vector's growth is not part of the
        // noted time. The read itself goes back untouched.
        walks.push_back({std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), read.timedOut});
        return read;
    }
    std::vector<AXTreeItem> browserAddressFields(const AXHandle &w, qint32 pid) override { return m_inner->browserAddressFields(w, pid); }
    std::optional<QString> pageURL(const AXHandle &w) override { return m_inner->pageURL(w); }
    std::optional<QString> documentURL(const AXHandle &w) override { return m_inner->documentURL(w); }
    bool same(const AXHandle &a, const AXHandle &b) override { return m_inner->same(a, b); }
    std::optional<AXElementInfo> info(const AXHandle &e) override { return m_inner->info(e); }
    AXCallResult perform(const QString &action, const AXHandle &e) override { return m_inner->perform(action, e); }
    AXCallResult setBool(const QString &a, bool v, const AXHandle &e) override { return m_inner->setBool(a, v, e); }
    AXCallResult setString(const QString &a, const QString &v, const AXHandle &e) override { return m_inner->setString(a, v, e); }
    std::optional<QString> stringValue(const AXHandle &e) override { return m_inner->stringValue(e); }
    std::optional<TextRange> selectedRange(const AXHandle &e) override { return m_inner->selectedRange(e); }
    AXCallResult setSelectedRange(const TextRange &r, const AXHandle &e) override { return m_inner->setSelectedRange(r, e); }
    std::optional<AXCallResult> performShortcut(const Keystroke &k, qint32 pid) override { return m_inner->performShortcut(k, pid); }
    std::optional<AXHandle> focusedElement(qint32 pid) override { return m_inner->focusedElement(pid); }
    std::optional<Hit> element(const QPointF &at, qint32 pid) override { return m_inner->element(at, pid); }
    std::optional<AXHandle> parent(const AXHandle &e) override { return m_inner->parent(e); }
    std::optional<AXHandle> window(const AXHandle &containing) override { return m_inner->window(containing); }
    AXCallResult raise(const AXHandle &w) override { return m_inner->raise(w); }
    void prepare(qint32 pid, const QString &bundleId) override { m_inner->prepare(pid, bundleId); }
    std::optional<quint64> changeSerial() override { return m_inner->changeSerial(); }
    std::optional<quint64> lastChange(qint32 pid) override { return m_inner->lastChange(pid); }

private:
    std::shared_ptr<AXAccess> m_inner;
};

// Members are destroyed in reverse order: the broker goes before the adapters it was given, and
// the test program before the desktop it runs on. If the desktop is not ready the constructor
// stops early, leaving window empty and leased false, which the benchmark takes as a reason to
// skip.
struct Setup {
    TestDesktop desktop;
    std::unique_ptr<FakeLogind> logind;
    std::unique_ptr<TestApp> app;
    ComputerAdapters adapters;
    std::shared_ptr<WatchedAccess> watched;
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
        // The entry is written while the arguments are evaluated, so it exists before the
        // program's constructor runs. Both get the same argument list.
        app = std::make_unique<TestApp>(arguments, TestDesktop::writeEntry(nodesApp, QStringLiteral("Nodes"), arguments));
        adapters = ComputerAdapters::live(std::make_shared<PostedInputClock>(), QDBusConnection::sessionBus());
        watched = std::make_shared<WatchedAccess>(adapters.ax);
        // The wrapper has to be in the adapters before the broker is built from them, or the walks
        // made by cu_observe would go unrecorded. The separate watched pointer keeps the concrete
        // type, through which the walks are read.
        adapters.ax = watched;
        ComputerPolicy::refreshCatalog({});
        (void)QTest::qWaitFor([this] {
            // Until the program registers on the accessibility bus its window is a plain X11 one,
            // whose walk reads nothing.
            const auto windows = adapters.ax->windows(qint32(app->pid()));
            // Only the first window is looked at, and it is kept only once it reports itself
            // accessible. The wait's own result is dropped because an empty window after ten
            // seconds says the same.
            if (!windows.empty() && windows.front().accessible)
                window = windows.front();
            return window.has_value();
        }, 10000);
        BrokerConfiguration configuration(QStringLiteral("bench"), [] { return ComputerAppSettings().allowed(); });
        broker = std::make_unique<ComputerBroker>(adapters, configuration);
        installComputerOperations(*broker);
        // The operations must be installed by now, since the lease is itself a call through the
        // broker. Any status other than done leaves leased false.
        leased = call(QStringLiteral("cu_lease_start"), {{QStringLiteral("apps"), ComputerJSON::array({nodesApp})}}).status()
                 == ComputerStatus::done;
    }

    // Adds the one task id shared by every call, so that the observations run under the task that
    // took the lease. The parameters are taken by value because they are changed here.
    BrokerResponse call(const QString &op, ComputerJSON::Object params)
    {
        params.emplace(QStringLiteral("taskId"), QStringLiteral("bench"));
        // Runs an event loop until the coroutine ends, so callers get a plain synchronous call and
        // the measured time includes whatever the loop handles meanwhile.
        return QCoro::waitFor(broker->handle(BrokerRequest{QStringLiteral("b"), op, ComputerJSON(std::move(params))}));
    }
};

Setup &setup()
{
    // Built on the first call, inside the benchmark and so after main has made the
    // QGuiApplication. Later calls reuse the same desktop, program and lease.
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
    // The standalone walk runs under the limits of the broker's own configuration, and their
    // budget is also the mark for counting slow walks on both sides.
    const AXTreeLimits limits = s.broker->configuration().treeLimits;
    double observeSum = 0;
    double walkSum = 0;
    double items = 0;
    double walkMax = 0;
    int overBudget = 0;
    int callTimedOut = 0;
    // The same for the walk the observation makes.
    double observeWalkMax = 0;
    int observeOverBudget = 0;
    int observeCallTimedOut = 0;
    // The first walk of a pair runs slower than the one right behind it, so the two take turns
    // going first: otherwise the order alone moves the share by several points.
    bool observeFirst = true;
    // The library's own time covers the whole pair, observation and standalone walk together. The
    // split between them is found only in the counters.
    for (auto _ : state) {
        const auto observe = [&] {
            s.watched->walks.clear();
            const auto start = Clock::now();
            const BrokerResponse observed = s.call(QStringLiteral("cu_observe"), {{QStringLiteral("app"), nodesApp}});
            observeSum += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // An observation may walk more than once. Each walk is judged by itself, so the two
            // counts can exceed the number of rounds.
            for (const WatchedAccess::Walk &w : s.watched->walks) {
                observeWalkMax = std::max(observeWalkMax, w.ms);
                observeOverBudget += w.ms >= double(limits.budget.count()) ? 1 : 0;
                observeCallTimedOut += w.timedOut ? 1 : 0;
            }
            // A reply without a walk counts as failed too: its time would have nothing in common
            // with the standalone walk.
            return observed.status() == ComputerStatus::done && !s.watched->walks.empty();
        };
        const auto walk = [&] {
            const auto start = Clock::now();
            s.watched->walks.clear();
            // This goes through the same wrapper as the observation's walk, so both sides carry
            // its small cost.
            const AXTreeRead read = s.adapters.ax->readTree(s.window->handle, qint32(s.app->pid()), limits);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            walkSum += ms;
            walkMax = std::max(walkMax, ms);
            overBudget += ms >= double(limits.budget.count()) ? 1 : 0;
            callTimedOut += read.timedOut ? 1 : 0;
            // Overwritten each round: the counter shows the size of the last tree, not a mean.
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
        // Leaving here skips the counters below, so a failed run reports no averages from partial
        // sums.
        if (!done) {
            state.SkipWithError("the observation failed");
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["observe_ms"] = observeSum / n;
    state.counters["readTree_ms"] = walkSum / n;
    // Both figures come from the sums, so slow rounds weigh more than in a mean of single ratios.
    // With means of 220 ms and 200 ms the ratio is 1.1 and the share 20 / 220, about 9%. The share
    // turns negative if the standalone walks took longer in total than the observations.
    state.counters["ratio"] = observeSum / walkSum;
    state.counters["operation_share"] = (observeSum - walkSum) / observeSum;
    state.counters["items"] = items;
    // The slowest walk, how many ran into the walk's time budget, and how many lost an answer to
    // one call's own time-out.
    state.counters["readTree_max_ms"] = walkMax;
    state.counters["over_budget"] = overBudget;
    state.counters["call_timed_out"] = callTimedOut;
    state.counters["observe_walk_max_ms"] = observeWalkMax;
    state.counters["observe_over_budget"] = observeOverBudget;
    state.counters["observe_call_timed_out"] = observeCallTimedOut;
}
// An even count matters for the turn-taking: of 40 rounds, each side goes first in 20.
BENCHMARK(BM_ObserveAgainstReadTree)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize takes the flags it knows out of argv, so anything still there is a mistyped or
    // foreign argument and ends the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
