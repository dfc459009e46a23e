// bench-libs: MarlComputer
// The broker's request path with a trivial operation: requests per second through handle(), and
// what the broker adds per request over calling the operation directly. Goal: under 50 us.
#include "Adapters/ComputerPolicy.h"
#include "Adapters/Fakes/FakeAdapters.h"
#include "Broker/ComputerBroker.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>

#include <chrono>

using namespace marl;

namespace {

QCoro::Task<OperationResult<ComputerBroker::Result>> trivial(ComputerBroker &, Params, CancelToken)
{
    co_return ComputerBroker::Result{{QStringLiteral("status"), "done"}, {QStringLiteral("message"), "Waited."}};
}

struct Setup {
    FakeComputer fake;
    std::unique_ptr<ComputerBroker> broker;

    Setup()
    {
        ComputerAdapters adapters = fake.adapters();
        adapters.clock = std::make_shared<SystemClock>();
        broker = std::make_unique<ComputerBroker>(adapters, BrokerConfiguration(QStringLiteral("1.0"), [] { return std::set<QString>{}; }),
                                                  std::make_shared<ComputerAuditLog>());
        broker->setOperation(ComputerOp::wait, &trivial);
    }

    BrokerResponse viaBroker(const QString &op)
    {
        return QCoro::waitFor(broker->handle(BrokerRequest{QStringLiteral("r1"), op,
                                                           ComputerJSON::object({{QStringLiteral("taskId"), "task-1"}, {QStringLiteral("ms"), 10}})}));
    }

    OperationResult<ComputerBroker::Result> direct()
    {
        return QCoro::waitFor(trivial(*broker, Params({{QStringLiteral("taskId"), "task-1"}, {QStringLiteral("ms"), 10}}), {}));
    }
};

void BM_DirectCall(benchmark::State &state)
{
    Setup setup;
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.direct());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectCall);

void BM_HandleGated(benchmark::State &state)
{
    Setup setup;
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.viaBroker(QStringLiteral("cu_wait")));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleGated);

void BM_HandleOutOfOrder(benchmark::State &state)
{
    Setup setup;
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.viaBroker(QStringLiteral("cu_status")));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleOutOfOrder);

// Both paths in one measurement: the added latency per request, reported as a counter.
void BM_AddedLatency(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    Setup setup;
    for (auto _ : state) {
        constexpr int rounds = 2000;
        const auto t0 = Clock::now();
        for (int i = 0; i < rounds; ++i)
            benchmark::DoNotOptimize(setup.direct());
        const auto t1 = Clock::now();
        for (int i = 0; i < rounds; ++i)
            benchmark::DoNotOptimize(setup.viaBroker(QStringLiteral("cu_wait")));
        const auto t2 = Clock::now();
        const double direct = std::chrono::duration<double, std::micro>(t1 - t0).count() / rounds;
        const double handled = std::chrono::duration<double, std::micro>(t2 - t1).count() / rounds;
        state.counters["direct_us"] = direct;
        state.counters["handle_us"] = handled;
        state.counters["added_us"] = handled - direct;
        state.counters["requests_per_s"] = 1e6 / handled;
    }
}
BENCHMARK(BM_AddedLatency)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
