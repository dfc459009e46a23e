// Decoding a snapshot at the decoder's limits (100 Macs, 500 sessions, 64 decisions) against
// parsing the same bytes with QJsonDocument alone. Goal: the full decode costs at most twice the
// bare parse. Prints both figures and the ratio after the run.
#include "Models/MacSnapshotDecoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

// Builds the whole body in memory from loop indices alone, with no clock or randomness, so each
// run measures the same bytes. The loop bounds set the load: 100 devices, 500 sessions, 64
// decisions. BM_FullDecode checks for the 500, so the two must change together.
QByteArray snapshotAtTheLimits()
{
    const char *providers[] = {"claude", "codex", "grok"};
    const char *states[] = {"ready", "busy", "offline", "setup", "viewOnly"};
    // Eight features per device make 800 strings in all, an array nested in each device that both
    // benchmarks have to walk.
    QJsonArray devices;
    for (int i = 0; i < 100; ++i) {
        QJsonArray features;
        for (int f = 0; f < 8; ++f)
            features.append(QStringLiteral("feature-%1").arg(f));
        // The flags use different divisors so that devices differ: number 6 has connected false
        // but transportConnected true. Every tenth device is pending approval and carries its
        // index as the code; the others carry an explicit JSON null, so the key is present in
        // every device.
        devices.append(QJsonObject{{"id", QStringLiteral("5f0c7e2a-mac-%1").arg(i)},
                                   {"name", QStringLiteral("Ana's MacBook Pro %1").arg(i)},
                                   {"connected", i % 3 != 0},
                                   {"connectionEnabled", true},
                                   {"transportConnected", i % 2 == 0},
                                   {"pendingApproval", i % 10 == 0},
                                   {"approvalCode", i % 10 == 0 ? QJsonValue(i) : QJsonValue()},
                                   {"tokenExpired", false},
                                   {"features", features},
                                   {"lastSeenAt", "2026-12-27T12:00:00Z"}});
    }
    // Sessions refer to devices by index modulo 100, so each Mac gets five. Session 107 belongs to
    // mac-7, has provider grok (107 % 3 = 2) and state offline (107 % 5 = 2).
    QJsonArray sessions;
    for (int i = 0; i < 500; ++i) {
        sessions.append(QJsonObject{
            {"id", QStringLiteral("019b4c1e-session-%1").arg(i)},
            {"deviceId", QStringLiteral("5f0c7e2a-mac-%1").arg(i % 100)},
            {"provider", providers[i % 3]},
            {"title", QStringLiteral("<command-name>/review</command-name> Fix the flaky build on CI, take %1").arg(i)},
            {"cwd", QStringLiteral("/home/ana/projects/service-%1").arg(i % 40)},
            {"state", states[i % 5]},
            {"connected", i % 4 != 0},
            {"model", "gpt-5-codex"},
            {"workspaceCwd", QStringLiteral("/home/ana/projects/service-%1").arg(i % 40)},
            {"gitProject", true},
            {"workspaceNeedsTrust", false},
            {"canViewWorkspaceHistory", i % 2 == 0},
            {"updatedAt", 1766836800000.0 + i}});
    }
    QJsonArray decisions;
    for (int i = 0; i < 64; ++i) {
        // Even indices give a question with nested options, odd ones a command with choices, so 32
        // of each shape are decoded.
        const QJsonObject decision =
            i % 2 == 0
                ? QJsonObject{{"id", QStringLiteral("q%1").arg(i)},
                              {"kind", "question"},
                              {"title", "Choose how to continue"},
                              {"message", "The assistant needs your answer before it goes on."},
                              {"questions", QJsonArray{QJsonObject{
                                                {"id", "next"},
                                                {"header", "Next step"},
                                                {"question", "Which branch should the fix go to?"},
                                                {"isOther", true},
                                                {"options", QJsonArray{QJsonObject{{"label", "main"}, {"description", "Default"}},
                                                                       QJsonObject{{"label", "dev"}, {"description", "Work"}}}}}}}}
                : QJsonObject{{"id", QStringLiteral("c%1").arg(i)},
                              {"kind", "command"},
                              {"title", "Run this command?"},
                              {"command", "npm test -- --watch=false"},
                              {"cwd", "/home/ana/projects/service-1"},
                              {"choices", QJsonArray{QJsonObject{{"id", "allow"}, {"label", "Allow"}},
                                                     QJsonObject{{"id", "deny"}, {"label", "Deny"}}}}};
        // Device, provider and session follow the same index rules as the sessions above, so
        // decision i names an existing session together with that session's own Mac and provider.
        // This holds while there are no more decisions than sessions.
        decisions.append(QJsonObject{{"deviceId", QStringLiteral("5f0c7e2a-mac-%1").arg(i % 100)},
                                     {"provider", providers[i % 3]},
                                     {"sessionId", QStringLiteral("019b4c1e-session-%1").arg(i)},
                                     {"decision", decision}});
    }
    // Both selections agree with the generated sessions: session 0 is claude on mac-0, session 1
    // is codex on mac-1. Grok is left without a selection.
    const QJsonObject selected{{"claude", QJsonObject{{"deviceId", "5f0c7e2a-mac-0"}, {"sessionId", "019b4c1e-session-0"}}},
                               {"codex", QJsonObject{{"deviceId", "5f0c7e2a-mac-1"}, {"sessionId", "019b4c1e-session-1"}}}};
    const QJsonObject data{{"devices", devices}, {"sessions", sessions}, {"selected", selected}, {"decisions", decisions}};
    // Compact output keeps indentation out of the measured bytes.
    return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}

constexpr int repetitions = 15;

// Built once, on the first call, and shared by both benchmarks, so their times compare the same
// input. main asks for its size before the runs, which keeps the building out of the timings.
const QByteArray &body()
{
    static const QByteArray bytes = snapshotAtTheLimits();
    return bytes;
}

void BM_BareParse(benchmark::State &state)
{
    for (auto _ : state) {
        // The document is destroyed inside the loop, so freeing it counts here just as freeing the
        // snapshot does in BM_FullDecode.
        QJsonDocument document = QJsonDocument::fromJson(body());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body().size());
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);

void BM_FullDecode(benchmark::State &state)
{
    for (auto _ : state) {
        auto snapshot = marl::MacSnapshotDecoder::decode(body());
        // A failed or shortened decode would look fast and flatter the ratio, so it ends the
        // benchmark with an error instead of a figure.
        if (!snapshot || snapshot->sessions.size() != 500) {
            state.SkipWithError("the snapshot did not decode whole");
            break;
        }
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body().size());
}
BENCHMARK(BM_FullDecode)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    std::vector<char *> args = bench_ratio::interleaved(argc, argv);
    // The vector's last element is not counted as an argument. Initialize then takes out the flags
    // it knows and lowers count, so anything left over is unknown and ends the program before the
    // body is built.
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    std::printf("snapshot body: %lld bytes\n", static_cast<long long>(body().size()));
    bench_ratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The two names must match the registered functions, and the repetition count is the one they
    // were registered with. 2.0 is the goal for full decode over bare parse; the exit code does
    // not depend on it.
    bench_ratio::printRatio(reporter, "BM_BareParse", "BM_FullDecode", "bare parse", "full decode", repetitions, 2.0);
    return 0;
}
