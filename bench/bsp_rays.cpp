// Ray casts through a builder-made level of several thousand brushes, one ray per iteration from
// a fixed set of 10^5 random rays:
// - the tree walk against testing every brush's planes directly (target: at least 50x faster);
// - rays inside one room's box through the hit cache against the uncached walk (target: 2x).
#include "../tests/world/ray_reference.h"
#include "bsp_grid_level.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Each benchmark takes its rays from one shared level, which the first call to Level builds and
// later calls reuse, so neither the loading nor the ray generation falls inside a timed loop.
// TreeWalk and BruteForce read the long rays, HitCache and UncachedWalk the short room rays, each
// starting at index 0 and wrapping round, so both sides of a pair meet the same rays in the same
// order. RoomRays holds the loop the two room benchmarks share and sets the tree's hit cache
// before it starts. The main function then names the pairs whose ratios are reported.
constexpr int kRays = 100000;
constexpr float kLength = 20.0f;

struct tRay
{
    tVect3 start;
    tVect3 dir;
};

// Members are destroyed in reverse order, so the tree goes before the temporary folder that its
// map file was written to.
struct tLevel
{
    test::TempDir dir;
    cBspTree tree;
    std::vector<tRay> rays;
    tAABB room{0, 0, 0, 0, 0, 0};
    std::vector<tRay> roomRays; // start and end inside room
};

tLevel& Level()
{
    static std::unique_ptr<tLevel> level;
    if (!level)
    {
        cDebugSystem::AddChannel(39, "BSP");
        cDebugSystem::OpenChannel(39, 0);
        cDebugSystem::OpenChannel(0, 0);
        level = std::make_unique<tLevel>();
        const std::string map = level->dir.File("grid.bsp");
        bench::WriteGridLevel(map, 6);
        level->tree.Load(map.c_str(), LOAD_GEOMETRY);
        // One fixed seed feeds both ray sets in turn, so a change to how the first set is drawn
        // also changes the room rays.
        std::mt19937 random(140);
        const tAABB bound = level->tree.GetBound();
        std::normal_distribution<float> normal;
        while (level->rays.size() < kRays)
        {
            tVect3 p;
            for (int a = 0; a < 3; ++a)
                p[a] = std::uniform_real_distribution<float>(bound.min[a], bound.max[a])(random);
            // A start for which the tree gives a negative leaf is drawn again, so the set still
            // reaches its full size.
            if (level->tree.GetLeaf(p) < 0) continue;
            // Three independent normal values scaled to length 1 give directions spread evenly
            // over the sphere, which uniform values in a cube would not.
            tVect3 d{normal(random), normal(random), normal(random)};
            level->rays.push_back({p, d * (1.0f / std::sqrt(Dot(d, d)))});
        }
        // A corner of the room at grid cell (2, 2), floor to ceiling, with two walls and a pillar.
        level->room = tAABB(20.0f, 0.0f, 20.0f, 24.0f, 4.0f, 24.0f);
        while (level->roomRays.size() < kRays)
        {
            tVect3 a, b;
            for (int k = 0; k < 3; ++k)
            {
                // The 0.05 margin keeps both ends off the faces of the box: x runs from 20.05 to
                // 23.95 and y from 0.05 to 3.95.
                std::uniform_real_distribution<float> along(level->room.min[k] + 0.05f,
                                                            level->room.max[k] - 0.05f);
                a[k] = along(random);
                b[k] = along(random);
            }
            // Only the start is tested against solid brushes; the end may lie in one, which gives
            // rays that hit something.
            if (level->tree.PointInSolid(a, RAY_BRUSHES)) continue;
            // The direction is left unnormalised, so a cast of length 1 ends exactly at b: from
            // (21, 1, 21) to (23, 2, 21) it is (2, 1, 0).
            level->roomRays.push_back({a, b - a});
        }
    }
    return *level;
}

void TreeWalk(benchmark::State& state)
{
    tLevel& level = Level();
    size_t i = 0;
    tRayHitInfo hit;
    for (auto _ : state)
    {
        const tRay& ray = level.rays[i++ % kRays];
        benchmark::DoNotOptimize(level.tree.RayHit(ray.start, ray.dir, kLength, hit, RAY_BRUSHES));
    }
    state.counters["brushes"] = level.tree.GetNumBrushes();
}

void BruteForce(benchmark::State& state)
{
    tLevel& level = Level();
    size_t i = 0;
    for (auto _ : state)
    {
        const tRay& ray = level.rays[i++ % kRays];
        // The reference takes an end point instead of a length, and the direction has length 1, so
        // start plus 20 times it is the same segment that TreeWalk casts.
        benchmark::DoNotOptimize(
            test::BruteRayHit(level.tree.Level(), ray.start, ray.start + ray.dir * kLength).t);
    }
}

template <class tCast> void RoomRays(benchmark::State& state, tCast cast)
{
    tLevel& level = Level();
    // The mask is fixed here because the cached cast takes none; it has to match the one
    // UncachedWalk passes, or the two would answer different questions.
    level.tree.SetHitCache(level.room, RAY_BRUSHES);
    size_t i = 0;
    tRayHitInfo hit;
    for (auto _ : state)
    {
        const tRay& ray = level.roomRays[i++ % kRays];
        benchmark::DoNotOptimize(cast(level.tree, ray, hit));
    }
    // Read after the loop, this shows whether the cache was still valid once the rays had been
    // cast.
    state.counters["cache valid"] = level.tree.HitCacheValid();
}

void HitCache(benchmark::State& state)
{
    RoomRays(state, [](cBspTree& tree, const tRay& ray, tRayHitInfo& hit)
             { return tree.HitCache(ray.start, ray.dir, 1.0f, hit); });
}

void UncachedWalk(benchmark::State& state)
{
    RoomRays(state, [](cBspTree& tree, const tRay& ray, tRayHitInfo& hit)
             { return tree.RayHit(ray.start, ray.dir, 1.0f, hit, RAY_BRUSHES); });
}
} // namespace

BENCHMARK(HitCache)->Apply(bench::Repeated);
BENCHMARK(UncachedWalk)->Apply(bench::Repeated);
BENCHMARK(TreeWalk)->Apply(bench::Repeated);
BENCHMARK(BruteForce)->Apply(bench::Repeated);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"TreeWalk", "BruteForce", "ray casts through the tree against brute force (goal >= 50)"},
         {"HitCache", "UncachedWalk",
          "rays in a room corner through the hit cache against the walk (goal >= 2)"}});
}
