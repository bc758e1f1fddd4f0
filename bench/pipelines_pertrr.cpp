// Water on the processor per frame: the wave over a 128 x 128 grid (four 64 x 64 meshes) and the
// near-plane clip of every mesh, through the pipeline's wave and the shared clip workspace,
// against a straightforward loop of the same formulas that transforms each triangle's corners and
// appends its output to an array kept between frames.
#include "ratio_reporter.h"

#include "render/dx/pipelines/pertrr_wave.h"
#include "render/dx/stream/rsd_pertrr_dx.h"

#include <cmath>
#include <vector>

namespace
{
// A mesh has 64 x 64 = 4096 vertices, so the highest index, 4095, fits the 16-bit index type.
constexpr int kSide = 64;  // vertices along a mesh's edge
constexpr int kMeshes = 4; // a 128 x 128 grid
constexpr int kVertices = kSide * kSide;
constexpr float kTime = 1.25f;
const tPertRRWave kWave{2, 4, 2, 0.2f, 0.04f};
// Clip z = grid z, w = z + 2: the near plane runs through the middle of the grid.
const m4x4 kClip{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 2};

// Both benchmarks start from the same rest vertices, which stay unchanged once built. Meshes lie
// one after another, mesh m starting at vertex m * kVertices, and one index list serves all four.
struct tWaterGrid
{
    std::vector<tPertRRVertex> rest, animated;
    std::vector<uint16_t> indices; // one mesh's triangle list, vertex numbers relative to it

    tWaterGrid()
    {
        for (int m = 0; m < kMeshes; ++m)
            for (int i = 0; i < kVertices; ++i)
            {
                // m % 2 and m / 2 place the mesh in the 2 x 2 arrangement. The last vertex of mesh
                // 3 gives u = (64 + 63) / 127 = 1.
                const float u = float((m % 2) * kSide + i % kSide) / (2 * kSide - 1);
                const float v = float((m / 2) * kSide + i / kSide) / (2 * kSide - 1);
                // Each mesh spans z -1 .. 1, so the near plane cuts every one of them.
                const float z = 2.0f * float(i / kSide) / (kSide - 1) - 1;
                rest.push_back({{2 * u - 1, 0.1f, z}, {0, 1, 0}, u, v});
            }
        // The engine's wave writes through a bare pointer, so the array needs its full size
        // beforehand.
        animated = rest;
        // 63 x 63 cells of two triangles make 7938 triangles per mesh. The first cell yields 0,
        // 64, 1 and 1, 64, 65.
        for (int y = 0; y + 1 < kSide; ++y)
            for (int x = 0; x + 1 < kSide; ++x)
            {
                const uint16_t a = uint16_t(y * kSide + x), b = uint16_t(a + 1), c = uint16_t(a + kSide),
                               d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
    }
};

tWaterGrid& Grid()
{
    static tWaterGrid grid;
    return grid;
}

// Keeps the workspace the engine's clip writes into for the benchmark's lifetime.
struct tWorkspaceUser
{
    // Room for one mesh is enough, since each ClipNear call is given a single mesh.
    tWorkspaceUser()
    {
        const int triangles = int(Grid().indices.size() / 3);
        cPertRRClipWorkspace::AddUser(cPertRRClipWorkspace::VerticesFor(kVertices, triangles),
                                      cPertRRClipWorkspace::IndicesFor(triangles));
    }
    ~tWorkspaceUser() { cPertRRClipWorkspace::RemoveUser(); }
};

void EngineWaterFrame(benchmark::State& state)
{
    tWaterGrid& grid = Grid();
    // Being static, this registers one user however often the benchmark function is called, and
    // does so outside the timed loop.
    static tWorkspaceUser user;
    for (auto _ : state)
    {
        // Every frame starts again from the rest vertices at the same time value, so displacement
        // never accumulates and the work stays equal.
        AnimatePertRRWave(grid.rest.data(), grid.animated.data(), int(grid.rest.size()), kWave, kTime);
        for (int m = 0; m < kMeshes; ++m)
        {
            std::vector<uint16_t>& local = grid.indices;
            const tPertRRClipOutput out = cPertRRClipWorkspace::ClipNear(
                grid.animated.data() + m * kVertices, 0, kVertices, local.data(), int(local.size()), kClip);
            benchmark::DoNotOptimize(out.indexCount);
        }
    }
}

struct tReferenceVertex
{
    float x, y, z, w, nx, ny, nz, u, v;
};

// The position is a row vector with w = 1, so row 3 of the matrix is the translation. With kClip,
// z = 0.5 gives clip z 0.5 and w 2.5.
tReferenceVertex ReferenceTransform(const tPertRRVertex& p, const m4x4& m)
{
    const tVect3& q = p.position;
    return {q.x * m.m[0][0] + q.y * m.m[1][0] + q.z * m.m[2][0] + m.m[3][0],
            q.x * m.m[0][1] + q.y * m.m[1][1] + q.z * m.m[2][1] + m.m[3][1],
            q.x * m.m[0][2] + q.y * m.m[1][2] + q.z * m.m[2][2] + m.m[3][2],
            q.x * m.m[0][3] + q.y * m.m[1][3] + q.z * m.m[2][3] + m.m[3][3],
            p.normal.x,
            p.normal.y,
            p.normal.z,
            p.u,
            p.v};
}

// Interpolates every attribute, w included, from a at t = 0 to b at t = 1. Normals are not
// renormalised.
tReferenceVertex ReferenceBetween(const tReferenceVertex& a, const tReferenceVertex& b, float t)
{
    return {a.x + t * (b.x - a.x),    a.y + t * (b.y - a.y),    a.z + t * (b.z - a.z),
            a.w + t * (b.w - a.w),    a.nx + t * (b.nx - a.nx), a.ny + t * (b.ny - a.ny),
            a.nz + t * (b.nz - a.nz), a.u + t * (b.u - a.u),    a.v + t * (b.v - a.v)};
}

void ReferenceWaterFrame(benchmark::State& state)
{
    tWaterGrid& grid = Grid();
    std::vector<tPertRRVertex> animated = grid.rest;
    std::vector<tReferenceVertex> out;
    for (auto _ : state)
    {
        for (size_t i = 0; i < grid.rest.size(); ++i)
        {
            const tPertRRVertex& r = grid.rest[i];
            const float s =
                std::sin(6.2831855f / kWave.period * (kTime - kWave.oosu * r.u - kWave.oosv * r.v));
            animated[i].position = {r.position.x + kWave.posAmp * s * r.normal.x,
                                    r.position.y + kWave.posAmp * s * r.normal.y,
                                    r.position.z + kWave.posAmp * s * r.normal.z};
            // The wave tilts the normal along x only and leaves its length uncorrected.
            animated[i].normal = {r.normal.x + kWave.norAmp * s, r.normal.y, r.normal.z};
        }
        for (int m = 0; m < kMeshes; ++m)
        {
            // Clearing keeps the capacity, so later meshes and frames reuse the memory.
            out.clear();
            for (size_t t = 0; t < grid.indices.size(); t += 3)
            {
                tReferenceVertex c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = ReferenceTransform(animated[size_t(m * kVertices + grid.indices[t + size_t(k)])],
                                              kClip);
                // A corner exactly on the plane, z = 0, counts as behind.
                const int behind = (c[0].z <= 0) + (c[1].z <= 0) + (c[2].z <= 0);
                if (behind == 3) continue;
                if (behind == 0)
                {
                    out.insert(out.end(), {c[0], c[1], c[2]});
                    continue;
                }
                const bool odd = behind == 1;
                // Picks the corner alone on its side: the one behind when behind is 1, the one in
                // front when it is 2. For z = 0.5, 0.5, -0.5, k is 2. Taking b and d cyclically
                // after it preserves the winding.
                const int k = ((c[0].z <= 0) == odd) ? 0 : ((c[1].z <= 0) == odd) ? 1 : 2;
                const tReferenceVertex &a = c[k], &b = c[(k + 1) % 3], &d = c[(k + 2) % 3];
                if (behind == 2)
                {
                    // Here a.z > 0 and b.z <= 0, so the divisor is positive. With a.z = 0.5 and
                    // b.z = -0.5, t is 0.5.
                    out.insert(out.end(), {a, ReferenceBetween(a, b, a.z / (a.z - b.z)),
                                           ReferenceBetween(a, d, a.z / (a.z - d.z))});
                    continue;
                }
                // Now a is behind, so both cuts start from the front corners b and d, which again
                // keeps the divisors positive.
                const tReferenceVertex i1 = ReferenceBetween(b, a, b.z / (b.z - a.z));
                const tReferenceVertex i2 = ReferenceBetween(d, a, d.z / (d.z - a.z));
                // The remaining quad i1, b, d, i2 is split along the diagonal from d to i1.
                out.insert(out.end(), {i1, b, d, d, i2, i1});
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}
} // namespace

BENCHMARK(EngineWaterFrame)->Apply(bench::Repeated);
BENCHMARK(ReferenceWaterFrame)->Apply(bench::Repeated);

int main(int argc, char** argv)
{
    // The names must match the registered benchmarks. The ratio is reference time over engine
    // time, so above 1 the engine is faster.
    return bench::RunWithRatios(
        argc, argv,
        {{"EngineWaterFrame", "ReferenceWaterFrame",
          "wave and near-plane clip of a 128 x 128 water grid against the reference loop "
          "(goal >= 1, i.e. at most 1.0x its time)"}});
}
