// Laying 1,000 decals onto a builder level of 12 x 12 rooms: the engine asks the tree for the
// projectable surfaces in each decal's box (ProjectDecalOnSurfs) against a brute-force peer that
// tests the box of every surface of the level and clips those inside with the same clipper. Both
// must cut the same fragments on the same surfaces before timing. One iteration is 1,000 decals.
#include "bsp_grid_level.h"
#include "ratio_reporter.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/decal_projection.h"

#include "support/test_support.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Times two ways of cutting decals over one shared level. On first use the level writes a map,
// loads it into the tree, shoots rays to pick the decal positions and copies the surfaces into a
// flat list. Both benchmarks then walk the same list of hits, one through the tree and one through
// the flat list. Each first runs the comparison of the two results and skips itself if that fails,
// so this work, like building the level, falls outside the timed loop.
constexpr int kSide = 12;
constexpr int kDecals = 1000;

struct tHit
{
    int leaf, surface;
    tDecalSquare square;
};

// Owns its vertices, because a tProjSurf carries only a pointer to them; BruteForce hands out
// pointers into these vectors, so the list must not change once it is built.
struct tPeerSurface
{
    std::vector<tVect3> points;
    tVect3 normal;
    int surface;
    tAABB bound;
};

struct tLevel
{
    test::TempDir dir;
    cBspTree tree;
    std::vector<tHit> hits;
    std::vector<tPeerSurface> surfaces;

    // The order matters: the map must exist before the tree loads it, and both later steps query
    // the loaded tree.
    tLevel()
    {
        const std::string map = dir.File("grid.bsp");
        bench::WriteGridLevel(map, kSide);
        tree.Load(map.c_str(), LOAD_GEOMETRY);
        ShootDecals();
        CopySurfaces();
    }

    void ShootDecals()
    {
        // The fixed seed repeats the same shots on every run with the same standard library.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), inRoom(1.0f, 8.0f);
        std::uniform_int_distribution<int> room(0, kSide - 1);
        // Rejected shots are drawn again, so the list ends with exactly kDecals hits.
        while (int(hits.size()) < kDecals)
        {
            // Rooms repeat every 10 units: room 3 gives a coordinate from 31 to 38, at height 2.
            const tVect3 start{room(random) * 10.0f + inRoom(random), 2.0f,
                               room(random) * 10.0f + inRoom(random)};
            const tVect3 dir = Unit(tVect3{unit(random), unit(random) * 0.8f, unit(random)});
            tRayHitInfo hit;
            if (!tree.RayHit(start, dir, 30.0f, hit, RAY_BRUSHES | RAY_SURFACE) || hit.surface < 0) continue;
            // Steps 0.05 off the surface along its normal, so the lookup asks for the leaf in
            // front of it and not for a point on its plane.
            const int leaf = tree.GetLeaf(hit.point + hit.normal * 0.05f);
            if (leaf < 0) continue;
            hits.push_back({leaf,
                            hit.surface,
                            {hit.point, hit.normal, 0, 0, 1, 1, 0.3f, float(hits.size() % 360), ~0u}});
        }
    }

    // Every surface once, gathered room by room.
    void CopySurfaces()
    {
        std::map<int, tPeerSurface> unique;
        std::vector<tProjSurf> found(4096);
        // Runs one cell past the grid on each side, 14 x 14 boxes in all, to catch surfaces on the
        // outer edge.
        for (int i = -1; i <= kSide; ++i)
            for (int j = -1; j <= kSide; ++j)
            {
                // Neighbouring boxes overlap by one unit: cell 0 ends at 10.5 and cell 1 starts at
                // 9.5. A surface near the border can turn up in both, hence the check by index
                // below.
                const tAABB box{{i * 10.0f - 0.5f, -1.0f, j * 10.0f - 0.5f},
                                {i * 10.0f + 10.5f, 5.0f, j * 10.0f + 10.5f}};
                int count = 0;
                tree.ProjSurfsInBound(box, found.data(), count, int(found.size()), DECAL_SURFACE_MASK);
                for (int k = 0; k < count; ++k)
                {
                    const tProjSurf& s = found[size_t(k)];
                    if (unique.count(s.surface)) continue;
                    // The bound starts at the first vertex, not at zero, which would stretch it to
                    // the origin.
                    tPeerSurface copy{{s.vertices, s.vertices + s.vertexCount},
                                      s.normal,
                                      s.surface,
                                      {s.vertices[0], s.vertices[0]}};
                    for (const tVect3& p : copy.points)
                    {
                        copy.bound.min = {std::min(copy.bound.min.x, p.x), std::min(copy.bound.min.y, p.y),
                                          std::min(copy.bound.min.z, p.z)};
                        copy.bound.max = {std::max(copy.bound.max.x, p.x), std::max(copy.bound.max.y, p.y),
                                          std::max(copy.bound.max.z, p.z)};
                    }
                    unique.emplace(s.surface, std::move(copy));
                }
            }
        for (auto& [index, surface] : unique)
            surfaces.push_back(std::move(surface));
    }
};

// Built on the first call and never deleted, so references into it hold until the program ends.
tLevel& Level()
{
    static tLevel* level = new tLevel;
    return *level;
}

// Comparisons are inclusive, so boxes that only share a face count as touching and a flat wall's
// zero-thickness bound can still match.
bool Touches(const tAABB& a, const tAABB& b)
{
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
           a.min.z <= b.max.z && a.max.z >= b.min.z;
}

// The caller keeps the candidates vector between calls, so clearing it here reuses its memory. The
// count is reset because out still holds the previous decal's result.
void BruteForce(const tHit& hit, std::vector<tProjSurf>& candidates, tDecalProjection& out)
{
    const tAABB box = DecalBox(hit.square.position, hit.square.halfSize);
    candidates.clear();
    for (const tPeerSurface& s : Level().surfaces)
        if (Touches(s.bound, box))
            candidates.push_back({s.points.data(), int(s.points.size()), s.normal, s.surface});
    out.count = 0;
    ProjectDecalOnPolys(hit.square, candidates.data(), int(candidates.size()), hit.leaf, out);
}

// Sorted so that the order of cutting doesn't matter; duplicates stay, so a surface cut into two
// fragments must appear twice on both sides.
std::vector<int> Surfaces(const tDecalProjection& out)
{
    std::vector<int> s;
    for (int f = 0; f < out.count; ++f)
        s.push_back(out.fragments[f].surface);
    std::sort(s.begin(), s.end());
    return s;
}

// Compares, decal by decal, the sorted surface indices and the total vertex count, and stops at
// the first difference.
bool SameFragments()
{
    auto engine = std::make_unique<tDecalProjection>(), peer = std::make_unique<tDecalProjection>();
    std::vector<tProjSurf> candidates;
    int fragments = 0;
    for (const tHit& hit : Level().hits)
    {
        ProjectDecalOnSurfs(&Level().tree, hit.leaf, hit.surface, 0, hit.square, *engine);
        BruteForce(hit, candidates, *peer);
        if (Surfaces(*engine) != Surfaces(*peer) || engine->VertexCount() != peer->VertexCount())
            return false;
        fragments += engine->count;
    }
    std::printf("decals: %d, fragments: %d, level surfaces: %zu\n", kDecals, fragments,
                Level().surfaces.size());
    // Requires an average of at least one fragment per decal, so two empty results can't pass as
    // agreement.
    return fragments >= kDecals;
}

void EngineProjection(benchmark::State& state)
{
    // The static runs the check once, however often the library calls this function.
    static const bool same = SameFragments();
    if (!same) return state.SkipWithError("the engine and the brute-force clip cut different fragments");
    auto out = std::make_unique<tDecalProjection>();
    for (auto _ : state)
        for (const tHit& hit : Level().hits)
        {
            ProjectDecalOnSurfs(&Level().tree, hit.leaf, hit.surface, 0, hit.square, *out);
            benchmark::DoNotOptimize(out->count);
        }
    state.counters["decals"] = kDecals;
}

void BruteForceProjection(benchmark::State& state)
{
    // Has its own static, so the check also runs when this benchmark is run alone.
    static const bool same = SameFragments();
    if (!same) return state.SkipWithError("the engine and the brute-force clip cut different fragments");
    auto out = std::make_unique<tDecalProjection>();
    std::vector<tProjSurf> candidates;
    for (auto _ : state)
        for (const tHit& hit : Level().hits)
        {
            // Gathering the candidates is timed along with the clipping, since finding the
            // surfaces is part of the work compared.
            BruteForce(hit, candidates, *out);
            benchmark::DoNotOptimize(out->count);
        }
    state.counters["decals"] = kDecals;
}

BENCHMARK(EngineProjection)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
BENCHMARK(BruteForceProjection)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
} // namespace

// The brute-force clip's time over the engine's (goal 10x).
int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"EngineProjection", "BruteForceProjection", "decal projection, engine over brute force"}});
}
