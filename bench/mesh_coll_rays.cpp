// Segments against a tree collision mesh of 3000 triangles, one segment per iteration from a fixed
// set of random ones, against testing every triangle of the same mesh (goal: at most 0.2x the
// brute-force time, a ratio of at least 5).
#include "model/mesh_coll_fixtures.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kTriangles = 3000;
// Both benchmarks start at segment 0 and wrap around after the last one, so they walk the same
// segments in the same order.
constexpr int kSegments = 4096;

struct tTreeScene
{
    // Declared before the mesh built against it, so it is destroyed after the mesh.
    test::SkeletonPtr skeleton = test::CollSkeleton();
    test::CollPtr<cMeshCollBsp> mesh;
    // Read back from the finished tree rather than from the soup, so brute force tests the
    // triangles the tree really holds.
    std::vector<std::array<tVect3, 3>> triangles;
    std::vector<std::array<tVect3, 2>> segments;
};

tTreeScene& Scene()
{
    // Built on the first call, which each benchmark makes ahead of its timed loop.
    static std::unique_ptr<tTreeScene> scene;
    if (!scene)
    {
        scene = std::make_unique<tTreeScene>();
        // One generator feeds the soup first and the segments after it, so changing the triangle
        // count can change the segments too.
        std::mt19937 random(1160);
        scene->mesh =
            test::BuildCollMesh<cMeshCollBsp>(test::RandomSoup(random, kTriangles, 10), *scene->skeleton);
        scene->triangles = test::TreeTriangles(*scene->mesh);
        for (int i = 0; i < kSegments; ++i)
            scene->segments.push_back({test::RandomPoint(random, 12), test::RandomPoint(random, 12)});
    }
    return *scene;
}

void TreeRays(benchmark::State& state)
{
    tTreeScene& scene = Scene();
    size_t i = 0;
    int hits = 0;
    tVect3 hit, normal;
    for (auto _ : state)
    {
        const auto& segment = scene.segments[i++ % kSegments];
        // The sum ends up in a counter, which also keeps the compiler from discarding the ray
        // test.
        hits += scene.mesh->RayHit(segment[0], segment[1], hit, normal);
    }
    state.counters["nodes"] = scene.mesh->GetNodeCount();
    // After the loop i equals the number of iterations, so 1024 hits in 4096 segments give 0.25.
    state.counters["hit share"] = double(hits) / double(i);
}

void BruteForceRays(benchmark::State& state)
{
    tTreeScene& scene = Scene();
    size_t i = 0;
    tVect3 hit;
    for (auto _ : state)
    {
        const auto& segment = scene.segments[i++ % kSegments];
        // The result is not used otherwise, so without this the whole test could be optimised
        // away.
        benchmark::DoNotOptimize(test::BruteForceTriangles(scene.triangles, segment[0], segment[1], hit));
    }
    state.counters["triangles"] = double(scene.triangles.size());
}
} // namespace

BENCHMARK(TreeRays)->Apply(bench::Repeated);
BENCHMARK(BruteForceRays)->Apply(bench::Repeated);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"TreeRays", "BruteForceRays",
          "segments through the collision tree against every triangle (goal >= 5, i.e. <= 0.2x the time)"}});
}
