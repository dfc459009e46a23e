#pragma once

// Two benchmarks compared as a ratio (a view against its baseline) on a machine other work keeps
// busy. Each benchmark's repetitions are interleaved with the other's, so a change of load falls
// on both alike, and the ratio is taken of the median CPU time of the benchmark's thread, which a
// busy machine stretches far less than wall time (a run by wall time swung across its goal).
// The wall-time ratio is printed beside it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench_ratio {

class Reporter : public benchmark::ConsoleReporter {
public:
    struct Medians {
        double cpu = 0; // seconds per iteration
        double wall = 0;
    };
    std::map<std::string, Medians> medians;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
                medians[run.run_name.function_name] = {run.GetAdjustedCPUTime() / unit, run.GetAdjustedRealTime() / unit};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The arguments with the repetitions interleaved, unless the caller chose otherwise.
inline std::vector<char *> interleaved(int argc, char **argv)
{
    static char flag[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> args(argv, argv + argc);
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    if (!given)
        args.push_back(flag);
    args.push_back(nullptr);
    return args;
}

// Prints the ratio of `view` to `baseline`; false when either did not run.
inline bool printRatio(const Reporter &reporter, const char *baseline, const char *view, const char *baselineLabel,
                       const char *viewLabel, int repetitions, double goal)
{
    const auto b = reporter.medians.find(baseline);
    const auto v = reporter.medians.find(view);
    if (b == reporter.medians.end() || v == reporter.medians.end() || b->second.cpu <= 0 || b->second.wall <= 0)
        return false;
    const double cpu = v->second.cpu / b->second.cpu;
    const double wall = v->second.wall / b->second.wall;
    std::printf("medians of %d interleaved runs, CPU time: %s %.1f us, %s %.1f us, ratio %.2f (goal: at most %.2f) %s; "
                "by wall time %.1f us, %.1f us, ratio %.2f\n",
                repetitions, baselineLabel, b->second.cpu * 1e6, viewLabel, v->second.cpu * 1e6, cpu, goal,
                cpu <= goal ? "met" : "MISSED", b->second.wall * 1e6, v->second.wall * 1e6, wall);
    return true;
}

} // namespace bench_ratio
