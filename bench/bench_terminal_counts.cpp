// bench-libs: MarlPlatform
// The terminal's controls that take a count (tabs, repeats, insertions, deletions, erasures and
// scrolls), each sent as a run of sequences with one count, in 64 KiB reads to an 80-column screen
// of 24 and 60 rows, as a program or a hostile file would send them.
//
// count/<control>/<rows>/<count>: the time per sequence at that count.
// flat/<control>/<rows>: the time per sequence at the largest count (65535) over that at 16384,
// taken in turns; past what the screen can show a larger count must cost nothing more. What a
// sequence costs there is the screen's own work (a repeat writes up to a screenful of cells).
// Goal: a ratio under 1.2 for every control.
#include "Terminal/TerminalScreen.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int columns = 80;
constexpr qsizetype readSize = 64 * 1024;

struct Control {
    const char *name;
    QByteArray before; // puts the cursor or the screen where the control has work to do
    char final;
    // What one sequence with a large count must leave, so the figure measures the control itself.
    bool (*applied)(const marl::TerminalScreen &);
};

const Control controls[] = {
    {"tab", "\r", 'I', [](const marl::TerminalScreen &s) { return s.cursor().column == columns - 1; }},
    {"backtab", "\x1b[80G", 'Z', [](const marl::TerminalScreen &s) { return s.cursor().column == 0; }},
    {"repeat", "x", 'b',
     [](const marl::TerminalScreen &s) { return s.rowText(0) == QString(columns, QLatin1Char('x')); }},
    {"insert", "\x1b[H", '@', [](const marl::TerminalScreen &s) { return s.rowText(0).isEmpty(); }},
    {"delete", "\x1b[H", 'P', [](const marl::TerminalScreen &s) { return s.rowText(0).isEmpty(); }},
    {"erase", "\x1b[H", 'X', [](const marl::TerminalScreen &s) { return s.rowText(0).isEmpty(); }},
    {"insertLines", "\x1b[H", 'L', [](const marl::TerminalScreen &s) { return s.rowText(0).isEmpty(); }},
    {"deleteLines", "\x1b[H", 'M', [](const marl::TerminalScreen &s) { return s.rowText(0).isEmpty(); }},
    {"scrollUp", "\x1b[H", 'S', [](const marl::TerminalScreen &s) { return s.rowText(0).isEmpty(); }},
    {"scrollDown", "\x1b[H", 'T', [](const marl::TerminalScreen &s) { return s.rowText(0).isEmpty(); }},
};

QByteArray sequence(const Control &c, int count)
{
    return c.before + "\x1b[" + QByteArray::number(count) + c.final;
}

// Whole sequences up to one read.
QByteArray read(const Control &c, int count)
{
    const QByteArray one = sequence(c, count);
    return one.repeated(std::max<qsizetype>(1, readSize / one.size()));
}

void checkApplied(const Control &c, int rows)
{
    marl::TerminalScreen screen(rows, columns);
    screen.write(QByteArray("filled\r\n").repeated(rows) + "\x1b[H");
    screen.write(sequence(c, 65535));
    if (!c.applied(screen)) {
        std::fprintf(stderr, "%s: one sequence with a large count did not do its work\n", c.name);
        std::exit(1);
    }
}

double secondsFor(marl::TerminalScreen &screen, const QByteArray &bytes)
{
    const auto start = std::chrono::steady_clock::now();
    screen.write(bytes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Count(benchmark::State &state, const Control &c)
{
    const int rows = int(state.range(0));
    const int count = int(state.range(1));
    checkApplied(c, rows);
    const QByteArray bytes = read(c, count);
    const qsizetype sequences = bytes.size() / sequence(c, count).size();
    marl::TerminalScreen screen(rows, columns);
    double longest = 0;
    for (auto _ : state)
        longest = std::max(longest, secondsFor(screen, bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["ns_per_sequence"] =
        benchmark::Counter(double(state.iterations() * sequences), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["longest_read_ms"] = longest * 1000;
}

void BM_Flat(benchmark::State &state, const Control &c)
{
    const int rows = int(state.range(0));
    checkApplied(c, rows);
    const QByteArray small = read(c, 16384);
    const QByteArray large = read(c, 65535);
    const double smallSequences = double(small.size() / sequence(c, 16384).size());
    const double largeSequences = double(large.size() / sequence(c, 65535).size());
    marl::TerminalScreen screen(rows, columns);
    double smallSeconds = 0, largeSeconds = 0;
    for (auto _ : state) {
        smallSeconds += secondsFor(screen, small);
        largeSeconds += secondsFor(screen, large);
    }
    state.counters["ratio"] = (largeSeconds / largeSequences) / (smallSeconds / smallSequences);
}

void registerAll()
{
    for (const Control &c : controls) {
        auto *count = benchmark::RegisterBenchmark((std::string("count/") + c.name).c_str(), BM_Count, c);
        for (const int rows : {24, 60})
            for (const int n : {1, 64, 4096, 16384, 65535})
                count->Args({rows, n});
        count->Unit(benchmark::kMicrosecond);
        auto *flat = benchmark::RegisterBenchmark((std::string("flat/") + c.name).c_str(), BM_Flat, c);
        flat->Arg(24)->Arg(60)->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
