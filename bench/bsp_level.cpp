// The level tree against the work underneath it, side by side in one process:
// - loading a builder-made level of several thousand brushes (parse, checks and set-up) against a
//   plain read of the same file's bytes (target: at most 3x the raw read);
// - a frame's visibility row requests through the 256-row cache against unpacking every row each
//   time it is asked for (target: at least 5x faster).
#include "bsp_grid_level.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<test::TempDir> g_dir;
std::string g_map;

const std::string& Map()
{
    if (g_map.empty())
    {
        g_dir = std::make_unique<test::TempDir>();
        g_map = g_dir->File("grid.bsp");
        cDebugSystem::AddChannel(39, "BSP");
        cDebugSystem::OpenChannel(39, 0);
        cDebugSystem::OpenChannel(0, 0);
        bench::WriteGridLevel(g_map, 9);
    }
    return g_map;
}

void LoadLevel(benchmark::State& state)
{
    const std::string& map = Map();
    for (auto _ : state)
    {
        cBspTree tree;
        benchmark::DoNotOptimize(tree.Load(map.c_str(), LOAD_GEOMETRY | LOAD_VIS));
    }
    cBspTree tree;
    tree.Load(map.c_str(), LOAD_GEOMETRY | LOAD_VIS);
    state.counters["brushes"] = tree.GetNumBrushes();
    state.counters["leafs"] = tree.GetNumLeafs();
    state.counters["groups"] = static_cast<double>(tree.Level().brushGroups.size());
}

void RawRead(benchmark::State& state)
{
    const std::string& map = Map();
    for (auto _ : state)
    {
        const std::vector<char> bytes = bench::ReadFileBytes(map);
        benchmark::DoNotOptimize(bytes.data());
    }
}

// One frame: the camera leaf with models, then the rows of the 40 leaves numbered around it for
// queries near the camera; the camera walks slowly through the level, one leaf every 8 frames.
template <class tAsk> void Frames(benchmark::State& state, const cBspTree& tree, tAsk ask)
{
    const int numLeafs = tree.GetNumLeafs();
    int frame = 0;
    for (auto _ : state)
    {
        const int camera = (frame++ / 8) % numLeafs;
        ask(camera, true);
        for (int k = -20; k <= 20; ++k)
            if (k) ask((camera + k + numLeafs) % numLeafs, false);
    }
}

void RowsThroughCache(benchmark::State& state)
{
    cBspTree tree;
    tree.Load(Map().c_str(), LOAD_GEOMETRY | LOAD_VIS);
    Frames(state, tree,
           [&tree](int leaf, bool models) { benchmark::DoNotOptimize(tree.GetLeafPvs(leaf, models).leafs); });
}

void RowsUnpackedEachTime(benchmark::State& state)
{
    cBspTree tree;
    tree.Load(Map().c_str(), LOAD_GEOMETRY | LOAD_VIS);
    std::vector<uint8_t> row(tree.LeafRowBytes());
    Frames(state, tree,
           [&tree, &row](int leaf, bool)
           {
               size_t length = 0;
               const uint8_t* packed = tree.Level().vis.PackedRow(leaf, &length);
               UnpackVisRLE(row.data(), row.size(), packed, length);
               benchmark::DoNotOptimize(row.data());
           });
}
} // namespace

BENCHMARK(LoadLevel)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(RawRead)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(RowsThroughCache)->Apply(bench::Repeated);
BENCHMARK(RowsUnpackedEachTime)->Apply(bench::Repeated);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv,
                                {{"LoadLevel", "RawRead", "level load against a raw read (goal >= 0.33)"},
                                 {"RowsThroughCache", "RowsUnpackedEachTime",
                                  "rows through the cache against unpacking (goal >= 5)"}});
}
