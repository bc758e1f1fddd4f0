// The physics benchmarks' timing loop: each iteration builds a fresh scene untimed, times only its
// steps, and lets the caller read the scene's outcome untimed before it goes.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

namespace bench
{
template <class tScene, class tStep, class tReadOutcome>
void TimeSceneSteps(benchmark::State& state, int steps, tStep step, tReadOutcome readOutcome)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto scene = std::make_unique<tScene>();
        state.ResumeTiming();
        for (int i = 0; i < steps; ++i)
            step(*scene);
        state.PauseTiming();
        readOutcome(*scene);
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = steps;
}
} // namespace bench
