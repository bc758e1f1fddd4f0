// The terrain's segment and height queries on a 1025 × 1025 sample terrain. Rays through the
// block walk and quadtree descent against a brute-force walk over every cell the ray's xz
// projection crosses, testing both triangles of each (goal >= 20 on long rays); height queries
// for 256 bodies moving over the terrain, against a bilinear lookup in a plain sample array, the
// floor of any height query (goal >= 50 million a second on one core). Both sides read the same samples and
// their answers are checked against each other before timing.
#include "../tools/map_builder/terrain_builder.h"
#include "ratio_reporter.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/terrain.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace
{
constexpr int kBlocks = 16, kLevels = 6, kCells = kBlocks << kLevels, kSide = kCells + 1;
constexpr int kRays = 4096, kPoints = 1 << 16, kBodies = 256;

float Heights(int gx, int gz)
{
    const float x = float(gx) / kCells, z = float(gz) / kCells;
    return 20000.0f + 9000.0f * std::sin(7.0f * x) * std::cos(5.0f * z) +
           4000.0f * std::sin(31.0f * x + 17.0f * z) + 1500.0f * std::cos(83.0f * z - 59.0f * x);
}

struct tRay
{
    tVect3 start, end;
};

struct tScene
{
    std::unique_ptr<cTerrain> terrain;
    mapbuilder::tTerrainDesc desc;
    std::vector<float> samples; // kSide × kSide, row by row, in height units
    std::vector<tRay> rays;     // world space
    std::vector<tVect2> points; // world x, z
};

// The peer's ray: every cell along the segment in order (a grid traversal in x and z), both
// triangles of each, in grid space; the first cell with an entry from above answers.
bool BruteRayHit(const std::vector<float>& samples, const tVect3& s, const tVect3& e, tVect3& point)
{
    static constexpr int kTris[2][2][3] = {{{0, 2, 3}, {3, 1, 0}}, {{1, 0, 2}, {2, 3, 1}}};
    const tVect3 d = e - s;
    int cx = int(s.x), cz = int(s.z);
    const int stepX = d.x < 0 ? -1 : 1, stepZ = d.z < 0 ? -1 : 1;
    const float inf = 1e30f;
    const float dtx = d.x != 0 ? std::fabs(1.0f / d.x) : inf, dtz = d.z != 0 ? std::fabs(1.0f / d.z) : inf;
    float tx = d.x != 0 ? (d.x > 0 ? float(cx + 1) - s.x : s.x - float(cx)) * dtx : inf;
    float tz = d.z != 0 ? (d.z > 0 ? float(cz + 1) - s.z : s.z - float(cz)) * dtz : inf;
    for (;;)
    {
        if (cx < 0 || cz < 0 || cx >= kCells || cz >= kCells) return false;
        tVect3 c[4];
        for (int k = 0; k < 4; ++k)
        {
            const int vx = cx + (k & 1), vz = cz + (k >> 1);
            c[k] = {float(vx), samples[size_t(vz * kSide + vx)], float(vz)};
        }
        for (const auto& t : kTris[(cx + cz) & 1])
        {
            const tVect3 &a = c[t[0]], &b = c[t[1]], &cc = c[t[2]];
            const tVect3 n = Cross(a - b, b - cc);
            const float k = Dot(n, a), f = Dot(n, s) - k, g = Dot(n, e) - k;
            if (!(f > 0 && g <= 0)) continue;
            const tVect3 p = s + (f / (f - g)) * d;
            auto edge = [&](const tVect3& u, const tVect3& v)
            { return (u.x - p.x) * (u.z - v.z) - (u.z - p.z) * (u.x - v.x) >= -0.00001f; };
            if (edge(a, b) && edge(b, cc) && edge(cc, a))
            {
                point = p;
                return true;
            }
        }
        if (std::fmin(tx, tz) > 1.0f) return false;
        if (tx < tz)
        {
            cx += stepX;
            tx += dtx;
        }
        else
        {
            cz += stepZ;
            tz += dtz;
        }
    }
}

float BilinearHeight(const std::vector<float>& samples, const tVect3& pos, const tVect3& inv, float x,
                     float z)
{
    const float fx = (x - pos.x) * inv.x, fz = (z - pos.z) * inv.z;
    const int ix = int(fx), iz = int(fz);
    const float tx = fx - float(ix), tz = fz - float(iz);
    const float* row = samples.data() + size_t(iz * kSide + ix);
    const float r0 = row[0] + (row[1] - row[0]) * tx, r1 = row[kSide] + (row[kSide + 1] - row[kSide]) * tx;
    return r0 + (r1 - r0) * tz;
}

tScene MakeScene()
{
    tScene scene;
    mapbuilder::tTerrainDesc& d = scene.desc;
    d.blocksX = d.blocksZ = kBlocks;
    d.levels = kLevels;
    d.pos = {-500.0f, -20.0f, 300.0f};
    d.unitSize = {2.0f, 0.002f, 2.0f};
    d.height = Heights;
    scene.terrain = mapbuilder::BuildTerrain(d);
    scene.terrain->AfterLoad(0);
    scene.samples.resize(size_t(kSide) * kSide);
    for (int gz = 0; gz < kSide; ++gz)
        for (int gx = 0; gx < kSide; ++gx)
            scene.samples[size_t(gz * kSide + gx)] = float(scene.terrain->GetLocalHeight(gx, gz));
    std::mt19937 random(1025);
    std::uniform_real_distribution<float> cell(1.0f, float(kCells) - 1.0f), high(36000.0f, 40000.0f),
        low(15000.0f, 30000.0f);
    auto world = [&d](float gx, float units, float gz) { return tVect3{gx, units, gz} * d.unitSize + d.pos; };
    while (int(scene.rays.size()) < kRays)
    {
        const float sx = cell(random), sz = cell(random), ex = cell(random), ez = cell(random);
        if (std::hypot(ex - sx, ez - sz) < 600.0f) continue; // long rays only
        scene.rays.push_back({world(sx, high(random), sz), world(ex, low(random), ez)});
    }
    // Height queries as physics asks them: every body once a step, each body a little further
    // along its path than in the step before.
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::vector<tVect2> bodies(kBodies), steps(kBodies);
    for (int b = 0; b < kBodies; ++b)
    {
        const float a = angle(random);
        bodies[size_t(b)] = {cell(random), cell(random)};
        steps[size_t(b)] = {0.3f * std::cos(a), 0.3f * std::sin(a)};
    }
    for (int i = 0; i < kPoints; ++i)
    {
        tVect2& body = bodies[size_t(i % kBodies)];
        tVect2& step = steps[size_t(i % kBodies)];
        if (body.x + step.x < 1.0f || body.x + step.x > float(kCells) - 1.0f) step.x = -step.x;
        if (body.y + step.y < 1.0f || body.y + step.y > float(kCells) - 1.0f) step.y = -step.y;
        body = body + step;
        const tVect3 p = world(body.x, 0.0f, body.y);
        scene.points.push_back({p.x, p.z});
    }
    return scene;
}

tScene& Scene()
{
    static tScene scene = []
    {
        tScene made = MakeScene();
        // Both sides must answer the same rays alike before either is timed.
        const tVect3 inv{1.0f / made.desc.unitSize.x, 1.0f / made.desc.unitSize.y,
                         1.0f / made.desc.unitSize.z};
        int hits = 0, disagreements = 0;
        for (const tRay& ray : made.rays)
        {
            tRayHitInfo hit;
            tVect3 point;
            const int engine = made.terrain->RayHit(ray.start, ray.end, hit);
            const bool peer = BruteRayHit(made.samples, (ray.start - made.desc.pos) * inv,
                                          (ray.end - made.desc.pos) * inv, point);
            hits += engine;
            const tVect3 peerWorld = point * made.desc.unitSize + made.desc.pos;
            disagreements += engine != int(peer) || (engine && VectLen(peerWorld - hit.point) > 0.05f);
        }
        std::printf("terrain rays: %d of %d hit, %d answered differently by the peer\n", hits, kRays,
                    disagreements);
        if (disagreements > kRays / 1000) std::abort();
        return made;
    }();
    return scene;
}

void RayHitBlockWalk(benchmark::State& state)
{
    tScene& scene = Scene();
    size_t i = 0;
    tRayHitInfo hit;
    for (auto _ : state)
    {
        const tRay& ray = scene.rays[i++ % kRays];
        benchmark::DoNotOptimize(scene.terrain->RayHit(ray.start, ray.end, hit));
    }
}

void RayHitCellWalk(benchmark::State& state)
{
    tScene& scene = Scene();
    const tVect3 inv{1.0f / scene.desc.unitSize.x, 1.0f / scene.desc.unitSize.y,
                     1.0f / scene.desc.unitSize.z};
    size_t i = 0;
    tVect3 point;
    for (auto _ : state)
    {
        const tRay& ray = scene.rays[i++ % kRays];
        benchmark::DoNotOptimize(BruteRayHit(scene.samples, (ray.start - scene.desc.pos) * inv,
                                             (ray.end - scene.desc.pos) * inv, point));
    }
}

void HeightQuery(benchmark::State& state)
{
    tScene& scene = Scene();
    size_t i = 0;
    float h = 0.0f;
    for (auto _ : state)
    {
        const tVect2& p = scene.points[i++ % kPoints];
        benchmark::DoNotOptimize(scene.terrain->GetHeight(p.x, p.y, h));
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(state.iterations());
}

void HeightBilinearLookup(benchmark::State& state)
{
    tScene& scene = Scene();
    const tVect3 inv{1.0f / scene.desc.unitSize.x, 1.0f / scene.desc.unitSize.y,
                     1.0f / scene.desc.unitSize.z};
    size_t i = 0;
    for (auto _ : state)
    {
        const tVect2& p = scene.points[i++ % kPoints];
        benchmark::DoNotOptimize(BilinearHeight(scene.samples, scene.desc.pos, inv, p.x, p.y));
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(RayHitBlockWalk)->Apply(bench::Repeated);
BENCHMARK(RayHitCellWalk)->Apply(bench::Repeated);
BENCHMARK(HeightQuery)->Apply(bench::Repeated);
BENCHMARK(HeightBilinearLookup)->Apply(bench::Repeated);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"RayHitBlockWalk", "RayHitCellWalk",
          "long terrain rays through the block walk against every cell (goal >= 20)"},
         {"HeightQuery", "HeightBilinearLookup", "terrain height queries against a bilinear lookup"}});
}
