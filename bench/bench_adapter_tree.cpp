// bench-libs: MarlComputer marl_test_desktop
// readTree of the test application's 1,500-node window over the live accessibility bus, against
// the least work for the same answers: the same calls as a walk with one blocking call per
// attribute, but each asked as soon as the node is known and all in flight together (a node's
// role, states and children, then a control's name, extents and actions). Goal: at most 400 ms. Run under the x11
// wrapper: tests/support/wrap/with-x11.sh build/<x>/bench/bin/bench_adapter_tree
#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/LiveAccessibility.h"

#include "TestDesktop.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <deque>
#include <set>

using namespace marl;
using namespace marl::testing;

namespace {

struct Setup {
    TestDesktop desktop;
    std::unique_ptr<TestApp> app;
    LiveAccessibility ax;
    std::optional<AXWindowInfo> window;

    Setup()
    {
        if (!desktop.ready())
            return;
        app = std::make_unique<TestApp>(QStringList{QStringLiteral("--nodes"), QStringLiteral("1500"),
                                                    QStringLiteral("--place"), QStringLiteral("0,0,1580,960")});
        // Until the program registers on the accessibility bus its window is a plain X11 one,
        // whose walk is empty.
        (void)QTest::qWaitFor([this] {
            const auto windows = ax.windows(qint32(app->pid()));
            if (!windows.empty() && windows.front().accessible)
                window = windows.front();
            return window.has_value();
        }, 20000);
    }
};

// A run that measured nothing ends with a failure status, not a figure.
bool g_failed = false;

void fail(benchmark::State &state, const char *why)
{
    g_failed = true;
    state.SkipWithError(why);
}

Setup &setup()
{
    static Setup s;
    return s;
}

// The same walk with a blocking call for every attribute it needs: role, states and children of
// every node, and name, extents and actions of each control or text.
std::size_t blockingWalk(AtspiBus &bus, const AtspiRef &root, std::size_t limit)
{
    const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
    std::deque<AtspiRef> queue{root};
    std::set<AtspiRef> seen;
    std::size_t visited = 0;
    while (!queue.empty() && visited < limit) {
        const AtspiRef object = queue.front();
        queue.pop_front();
        if (!seen.insert(object).second)
            continue;
        ++visited;
        const AtspiReply role = bus.call(object, accessible, QStringLiteral("GetRole"));
        bus.call(object, accessible, QStringLiteral("GetState"));
        const quint32 r = role.ok() && !role.arguments.isEmpty() ? role.arguments.constFirst().toUInt() : 0;
        if (r == 43 || r == 29 || r == 62 || r == 7) { // buttons and labels
            bus.property(object, accessible, QStringLiteral("Name"));
            bus.call(object, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {QVariant::fromValue(uint(0))});
            bus.call(object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
        }
        const AtspiReply children = bus.call(object, accessible, QStringLiteral("GetChildren"));
        if (children.ok() && !children.arguments.isEmpty()) {
            for (const AtspiRef &child : AtspiValue::refs(children.arguments.constFirst()))
                queue.push_back(child);
        }
    }
    return visited;
}

// The same calls as blockingWalk, never waited for one by one: a node's role, states and
// children are asked as soon as it is known, and its answers are taken oldest first, so every
// question the walk can already ask is in flight. Names, extents and actions are asked only of
// as many controls as readTree reports elements.
std::size_t pipelinedWalk(AtspiBus &bus, const AtspiRef &root, std::size_t limit, std::size_t elements)
{
    const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
    struct Asked {
        AtspiRef object;
        QDBusPendingCall role, state, children;
    };
    std::deque<Asked> asked;
    std::vector<QDBusPendingCall> details;
    std::set<AtspiRef> seen;
    std::size_t visited = 0;
    const auto ask = [&](const AtspiRef &object) {
        if (visited >= limit || !seen.insert(object).second)
            return;
        ++visited;
        asked.push_back({object, bus.send(object, accessible, QStringLiteral("GetRole")),
                         bus.send(object, accessible, QStringLiteral("GetState")),
                         bus.send(object, accessible, QStringLiteral("GetChildren"))});
    };
    ask(root);
    while (!asked.empty()) {
        Asked node = std::move(asked.front());
        asked.pop_front();
        const AtspiReply role = AtspiBus::finish(node.role);
        (void)AtspiBus::finish(node.state);
        const quint32 r = role.ok() && !role.arguments.isEmpty() ? role.arguments.constFirst().toUInt() : 0;
        if ((r == 43 || r == 29 || r == 62 || r == 7) && details.size() < 3 * elements) {
            details.push_back(bus.sendProperty(node.object, accessible, QStringLiteral("Name")));
            details.push_back(bus.send(node.object, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                                       {QVariant::fromValue(uint(0))}));
            details.push_back(bus.send(node.object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions")));
        }
        const AtspiReply kids = AtspiBus::finish(node.children);
        if (kids.ok() && !kids.arguments.isEmpty()) {
            for (const AtspiRef &child : AtspiValue::refs(kids.arguments.constFirst()))
                ask(child);
        }
    }
    for (QDBusPendingCall &call : details)
        (void)AtspiBus::finish(call);
    return visited;
}

const AXTreeLimits everyNode{2000, 100, 64, std::chrono::seconds(10)};

void BM_ReadTree(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.window) {
        fail(state, s.desktop.ready() ? "the test program's window never became accessible"
                                              : "no test desktop (run under tests/support/wrap/with-x11.sh)");
        return;
    }
    // A faster walk that loses answers to time-outs is no faster walk: both are counted.
    double timedOut = 0;
    double short_ = 0;
    for (auto _ : state) {
        const AXTreeRead read = s.ax.readTree(s.window->handle, qint32(s.app->pid()), everyNode);
        // An empty walk measures nothing.
        if (read.items.empty()) {
            fail(state, "the walk read no element");
            return;
        }
        timedOut += read.timedOut ? 1 : 0;
        short_ += read.items.size() < std::size_t(everyNode.elements) ? 1 : 0;
    }
    state.counters["timed_out"] = timedOut;
    state.counters["short_reads"] = short_;
}
BENCHMARK(BM_ReadTree)->Unit(benchmark::kMillisecond)->Iterations(10);

// Both in one run, with their ratio; the blocking walk is shown beside them as a reference.
void BM_ReadTreeAgainstFloor(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    Setup &s = setup();
    const auto bus = AtspiBus::shared();
    if (!s.window || !bus) {
        fail(state, "no test desktop or no accessible window (run under tests/support/wrap/with-x11.sh)");
        return;
    }
    const auto rootRef = refOf(s.window->handle);
    if (!rootRef) {
        fail(state, "the window has no accessible element");
        return;
    }
    const AtspiRef root = *rootRef;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const AXTreeRead read = s.ax.readTree(s.window->handle, qint32(s.app->pid()), everyNode);
        const auto t1 = Clock::now();
        const std::size_t visited = pipelinedWalk(*bus, root, 2000, std::size_t(everyNode.elements));
        const auto t2 = Clock::now();
        const std::size_t blockingVisited = blockingWalk(*bus, root, 2000);
        const auto t3 = Clock::now();
        if (read.items.empty() || visited == 0) {
            fail(state, "a walk read no element");
            return;
        }
        if (visited != blockingVisited) {
            std::fprintf(stderr, "floor walk %zu nodes, blocking walk %zu\n", visited, blockingVisited);
            fail(state, "the floor and the blocking walk reached different numbers of nodes");
            return;
        }
        const double walk = std::chrono::duration<double, std::milli>(t1 - t0).count();
        const double floor = std::chrono::duration<double, std::milli>(t2 - t1).count();
        const double blocking = std::chrono::duration<double, std::milli>(t3 - t2).count();
        state.counters["readTree_ms"] = walk;
        state.counters["floor_ms"] = floor;
        state.counters["blocking_ms"] = blocking;
        state.counters["ratio"] = walk / floor;
        state.counters["nodes"] = double(visited);
        state.counters["items"] = double(read.items.size());
        state.counters["timed_out"] = read.timedOut ? 1 : 0;
    }
}
BENCHMARK(BM_ReadTreeAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
