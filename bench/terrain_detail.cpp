// The terrain's level of detail on a 1025 × 1025 sample terrain: block selection with the node-cache
// update for a camera walking and turning every frame (goal: under 1 ms on one core), reporting the
// cache items and the triangles the cache holds per frame.
#include "ratio_reporter.h"
#include "terrain_bench_desc.h"

#include "quorblet/terrain.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
int CachedTriangles(const cTerrain& terrain)
{
    int count = 0;
    for (int i = 0; i < terrain.GetNumCachedBlocks(); ++i)
        count += terrain.ForEachCachedTriangle(terrain.GetCachedBlock(i), [](auto&, auto&, auto&) {});
    return count;
}

// Block selection and the cache for a camera walking 0.7 units and turning 3 degrees a frame.
void SelectionMovingCamera(benchmark::State& state)
{
    auto terrain = mapbuilder::BuildTerrain(bench::HillsTerrain());
    if (!terrain)
    {
        state.SkipWithError("the terrain was refused");
        return;
    }
    terrain->AfterLoad(0);
    cTerrain::SetDetail(2);
    int frame = 0;
    double items = 0;
    for (auto _ : state)
    {
        const float t = float(frame++ % 1000);
        const float angle = t * 0.052359878f;
        const tVect3 eye{200.0f + 0.7f * t, 0.0f, 300.0f + 0.5f * t};
        float ground = 0.0f;
        terrain->GetHeight(eye.x, eye.z, ground);
        terrain->UpdateBlocks({eye.x, ground + 20.0f, eye.z}, {std::cos(angle), -0.2f, std::sin(angle)},
                              90.0f, 1500.0f);
        items += terrain->GetNodeCacheCount();
    }
    state.counters["cache items"] = items / double(std::max(frame, 1));
    state.counters["triangles"] = CachedTriangles(*terrain);
}
} // namespace

BENCHMARK(SelectionMovingCamera)->Apply(bench::Repeated)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
