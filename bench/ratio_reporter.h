// Console output of Google Benchmark plus, once all runs are done, a summary line per pair of
// benchmarks: how many times as fast the engine's run was as its reference run. Compares
// processor time, the best of the repetitions when there are several (see Repeated): a busy
// machine only ever makes a run slower.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench
{
struct tRatioPair
{
    std::string engine;    // benchmark name of the engine's run
    std::string reference; // benchmark name of the run it is compared with
    std::string label;
    // When set, a counter both runs report (units of work per iteration): its values are printed
    // side by side and the ratio is taken per unit of it as well.
    std::string perCounter = {};
};

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(std::vector<tRatioPair> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "min" : !m_times.count(name))
                m_times[name] = run.GetAdjustedCPUTime();
            // The work per iteration as the repetitions' mean.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name == "mean")
                for (const auto& [counter, value] : run.counters)
                    m_counters[name + "/" + counter] = value.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const tRatioPair& pair : m_pairs)
        {
            const double engine = m_times[pair.engine];
            const double reference = m_times[pair.reference];
            if (engine > 0 && reference > 0)
                std::printf("%s: %.3gx\n", pair.label.c_str(), reference / engine);
            if (pair.perCounter.empty()) continue;
            const double engineWork = m_counters[pair.engine + "/" + pair.perCounter];
            const double referenceWork = m_counters[pair.reference + "/" + pair.perCounter];
            if (engine > 0 && reference > 0 && engineWork > 0 && referenceWork > 0)
                std::printf("%s, %s per iteration: engine %.1f, reference %.1f; per one: %.3gx\n",
                            pair.label.c_str(), pair.perCounter.c_str(), engineWork, referenceWork,
                            (reference / referenceWork) / (engine / engineWork));
        }
    }

private:
    std::vector<tRatioPair> m_pairs;
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_counters;
};

// Several repetitions reported as their statistics, the minimum among them.
// Use as BENCHMARK(name)->Apply(bench::Repeated).
inline void Repeated(benchmark::internal::Benchmark* b)
{
    b->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// Frames are long and the drawing thread shares the machine with the rasteriser's threads:
// more repetitions than usual before taking the fastest.
inline void ManyRepetitions(benchmark::internal::Benchmark* b)
{
    Repeated(b);
    b->Repetitions(15);
}

// Runs every benchmark of the program with the reporter. Repetitions of all benchmarks run
// interleaved in a random order, so that a stretch of a busy machine does not fall on one side of
// a pair only (a later flag on the command line overrides this).
inline int RunWithRatios(int argc, char** argv, std::vector<tRatioPair> pairs)
{
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + (argc > 0 ? 1 : 0), interleaved);
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
} // namespace bench
