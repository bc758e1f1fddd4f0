// Terrain triangles in a region: the collision gathering against a brute-force test of every
// surface triangle, and the drawn triangles, clipped, against a brute-force clip of the node cache.
#include "terrain_fixture.h"

#include "quorblet/phys_level.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <tuple>

namespace
{
using tKey = std::tuple<long, long, long, long, long, long, long, long, long>;

// Compares the terrain's two ways of collecting triangles in a region with slow references. For
// collision, triangles become keys of coordinates rounded to thousandths, and the gathered set
// must lie between those that have to appear and those that may. For drawing, UpdateBlocks must
// run first, because the drawn triangles come from the node cache; there the clipped areas are
// compared, so it does not matter how a surface is cut into pieces. The random boxes come from
// fixed seeds, which lets a reported box number be found again.
long Q(float v)
{
    return std::lround(v * 1000.0f);
}
// Corner order is part of the key: the same triangle listed from another corner does not match.
// Rounding hides small float differences, as 1.2341 and 1.2344 both become 1234.
tKey Key(const tVect3& a, const tVect3& b, const tVect3& c)
{
    return {Q(a.x), Q(a.y), Q(a.z), Q(b.x), Q(b.y), Q(b.z), Q(c.x), Q(c.y), Q(c.z)};
}

// Whether the plane of a triangle strictly cuts the box, in double precision.
bool PlaneCutsBox(const test::tRefTriangle& t, const tAABB& box)
{
    const double ux = double(t.a.x) - t.b.x, uy = double(t.a.y) - t.b.y, uz = double(t.a.z) - t.b.z;
    const double vx = double(t.a.x) - t.c.x, vy = double(t.a.y) - t.c.y, vz = double(t.a.z) - t.c.z;
    // The cross product of two edges is the plane's normal. It stays unnormalised, because d and
    // the corner values below carry the same scale and are only compared with each other.
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double d = nx * t.a.x + ny * t.a.y + nz * t.a.z;
    double lo = 1e300, hi = -1e300;
    for (int c = 0; c < 8; ++c)
    {
        // The three bits of c choose the corner: c = 5 takes the maximum x, the minimum y and the
        // maximum z.
        const double p = nx * (c & 1 ? box.max.x : box.min.x) + ny * (c & 2 ? box.max.y : box.min.y) +
                         nz * (c & 4 ? box.max.z : box.min.z);
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    // Both comparisons are strict, so a plane that only touches a corner or a face does not count.
    // A triangle without area has a zero normal, which makes lo, hi and d all 0 and the answer
    // false.
    return lo < d && hi > d;
}

// The area of a triangle clipped to a box (Sutherland-Hodgman in double).
double ClippedArea(const tVect3& a, const tVect3& b, const tVect3& c, const tAABB& box)
{
    struct P
    {
        double v[3];
    };
    std::vector<P> poly = {{{a.x, a.y, a.z}}, {{b.x, b.y, b.z}}, {{c.x, c.y, c.z}}};
    // Six passes, one for each face of the box, each cutting what the pass before left over.
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
        {
            const double limit = side ? box.max[axis] : box.min[axis];
            // Points on the face count as inside, so a triangle lying in a face of the box keeps
            // its area.
            const auto inside = [&](const P& p) { return side ? p.v[axis] <= limit : p.v[axis] >= limit; };
            std::vector<P> out;
            for (size_t i = 0; i < poly.size(); ++i)
            {
                const P& p = poly[i];
                const P& q = poly[(i + 1) % poly.size()];
                if (inside(p)) out.push_back(p);
                // One end is inside and the other outside, so their coordinates on this axis
                // differ and the division is defined. From 1 to 5 with the limit at 2, t is 0.25.
                if (inside(p) != inside(q))
                {
                    const double t = (limit - p.v[axis]) / (q.v[axis] - p.v[axis]);
                    P r;
                    for (int k = 0; k < 3; ++k)
                        r.v[k] = p.v[k] + (q.v[k] - p.v[k]) * t;
                    out.push_back(r);
                }
            }
            poly = out;
        }
    double area = 0;
    // A triangle cut by planes stays convex, so a fan from its first corner covers it. With fewer
    // than three corners left the loop does not run and the area is 0.
    for (size_t i = 1; i + 1 < poly.size(); ++i)
    {
        const double u[3] = {poly[i].v[0] - poly[0].v[0], poly[i].v[1] - poly[0].v[1],
                             poly[i].v[2] - poly[0].v[2]};
        const double w[3] = {poly[i + 1].v[0] - poly[0].v[0], poly[i + 1].v[1] - poly[0].v[1],
                             poly[i + 1].v[2] - poly[0].v[2]};
        const double cx = u[1] * w[2] - u[2] * w[1], cy = u[2] * w[0] - u[0] * w[2],
                     cz = u[0] * w[1] - u[1] * w[0];
        area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    }
    return area;
}

// Builds the terrain and its complete triangle list anew for each test, so a cache filled by one
// test does not reach the next.
class TerrainGather : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terrain = test::MakeTerrain(test::HillWithHole());
        ASSERT_TRUE(terrain);
        triangles = test::AllTriangles(*terrain);
    }
    std::unique_ptr<cTerrain> terrain;
    std::vector<test::tRefTriangle> triangles;
};

TEST_F(TerrainGather, CollisionTrianglesAreThoseWhosePlaneCutsTheBox)
{
    std::mt19937 rng(109);
    std::uniform_real_distribution<float> x(-14.0f, 56.0f), y(-6.0f, 30.0f), z(16.0f, 86.0f),
        size(0.1f, 9.0f);
    // Counts the boxes that had to gather something; without it the test could pass on boxes that
    // all miss the terrain.
    int compared = 0;
    for (int i = 0; i < 500; ++i)
    {
        const tVect3 lo{x(rng), y(rng), z(rng)};
        const tAABB box(lo, lo + tVect3{size(rng), size(rng), size(rng)});
        PHYSICS::cCollDataSet set;
        terrain->CollDataInBound(box, set);
        std::set<tKey> got;
        for (const PHYSICS::tCollPolygon& p : set.Polygons())
        {
            ASSERT_EQ(3, p.vertexCount);
            const float* v0 = set.PolygonVertex(p, 0);
            const float* v1 = set.PolygonVertex(p, 1);
            const float* v2 = set.PolygonVertex(p, 2);
            EXPECT_GT(p.normal.y, 0.0f);
            got.insert(Key({v0[0], v0[1], v0[2]}, {v1[0], v1[1], v1[2]}, {v2[0], v2[1], v2[2]}));
        }
        // Cells under the box whose plane cuts it: those reaching into the box's height must be
        // gathered, the others (within their node's height bounds) may be.
        const int x0 = int(std::floor((box.min.x + 10.0f) / 2.0f)),
                  x1 = int(std::ceil((box.max.x + 10.0f) / 2.0f));
        // World z becomes a cell through the fixture's origin 20 and cell size 2. A box from 25 to
        // 29 gives 2.5 and 4.5, so z0 is 2 and z1, which is exclusive, is 5.
        const int z0 = int(std::floor((box.min.z - 20.0f) / 2.0f)),
                  z1 = int(std::ceil((box.max.z - 20.0f) / 2.0f));
        std::set<tKey> must, may;
        for (const test::tRefTriangle& t : triangles)
        {
            // The lowest corner names the triangle's cell. The added 0.01 of a cell keeps a corner
            // that rounding left just below a grid line from landing in the cell before.
            const int cx = int(std::floor((std::min({t.a.x, t.b.x, t.c.x}) + 10.0f) / 2.0f + 0.01f));
            const int cz = int(std::floor((std::min({t.a.z, t.b.z, t.c.z}) - 20.0f) / 2.0f + 0.01f));
            if (cx < x0 || cx >= x1 || cz < z0 || cz >= z1 || !PlaneCutsBox(t, box)) continue;
            may.insert(Key(t.a, t.b, t.c));
            if (std::max({t.a.y, t.b.y, t.c.y}) >= box.min.y && std::min({t.a.y, t.b.y, t.c.y}) <= box.max.y)
                must.insert(Key(t.a, t.b, t.c));
        }
        // A collection that ran full lacks triangles it should have, so it cannot be compared.
        if (set.IsCutShort()) continue;
        for (const tKey& k : must)
            EXPECT_TRUE(got.count(k)) << "box " << i;
        for (const tKey& k : got)
            EXPECT_TRUE(may.count(k)) << "box " << i;
        compared += !must.empty();
    }
    EXPECT_GT(compared, 50);
}

TEST_F(TerrainGather, AFullCollectionTakesNoMore)
{
    PHYSICS::cCollDataSet set;
    // These take 480 vertices and leave 32, enough for ten whole triangles with two vertices to
    // spare.
    for (int i = 0; i < 160; ++i)
        set.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    terrain->CollDataInBound(tAABB({-10, -10, 20}, {20, 30, 50}), set);
    // The collection holds at most 512 vertices: 10 more triangles.
    EXPECT_EQ(170u, set.Polygons().size());
    EXPECT_TRUE(set.IsCutShort());
}

TEST_F(TerrainGather, ABoxAboveTheTerrainGathersNothing)
{
    PHYSICS::cCollDataSet set;
    // The ground covered is that of the test above, where triangles were found, so height alone
    // keeps them out here.
    terrain->CollDataInBound(tAABB({-10, 40, 20}, {20, 50, 50}), set);
    EXPECT_TRUE(set.Polygons().empty());
}

TEST_F(TerrainGather, ClippedDrawnTrianglesCoverExactlyTheDrawnSurfaceInTheBox)
{
    // The error setting is static. It is raised for this one update and set again straight after,
    // so that the value does not carry over into later tests.
    cTerrain::SetLodError(1.0f / 60.0f);
    terrain->UpdateBlocks({0.0f, 20.0f, 30.0f}, {0, -1, 0}, 90.0f, 1000.0f);
    cTerrain::SetLodError(1.0f / 240.0f);
    std::vector<test::tRefTriangle> drawn;
    for (int i = 0; i < terrain->GetNumCachedBlocks(); ++i)
        terrain->ForEachCachedTriangle(terrain->GetCachedBlock(i),
                                       [&](const tVect3& a, const tVect3& b, const tVect3& c) {
                                           drawn.push_back({a, b, c});
                                       });
    std::vector<tVect3> verts(4096);
    std::vector<uint16_t> indices(8192);
    std::mt19937 rng(110);
    std::uniform_real_distribution<float> x(-12.0f, 50.0f), y(-6.0f, 28.0f), z(18.0f, 80.0f),
        size(0.5f, 14.0f);
    for (int i = 0; i < 60; ++i)
    {
        const tVect3 lo{x(rng), y(rng), z(rng)};
        const tAABB box(lo, lo + tVect3{size(rng), size(rng), size(rng)});
        // Both counts start at 0 for each box, so every gathering overwrites the arrays from the
        // front.
        tTerBuffer buf{0, 4096, 0, 8192, verts.data(), indices.data()};
        ASSERT_EQ(1, terrain->GetDrawTrisInBound(box, buf, 1));
        double got = 0;
        for (int t = 0; t < buf.numIndices; t += 3)
        {
            for (int k = 0; k < 3; ++k)
            {
                const tVect3& v = verts[indices[size_t(t + k)]];
                EXPECT_TRUE(v.x >= box.min.x - 1e-3f && v.x <= box.max.x + 1e-3f &&
                            v.y >= box.min.y - 1e-3f && v.y <= box.max.y + 1e-3f &&
                            v.z >= box.min.z - 1e-3f && v.z <= box.max.z + 1e-3f);
            }
            // Clipping the result once more trims what the 1e-3 tolerance above lets stick out, so
            // both sums are measured within the same box.
            got += ClippedArea(verts[indices[size_t(t)]], verts[indices[size_t(t + 1)]],
                               verts[indices[size_t(t + 2)]], box);
        }
        double expected = 0;
        for (const test::tRefTriangle& t : drawn)
            expected += ClippedArea(t.a, t.b, t.c, box);
        // The tolerance grows with the area: 0.001 for an empty box, 0.1 for an expected area of
        // 99.
        EXPECT_NEAR(expected, got, 1e-3 * (1.0 + expected)) << "box " << i;
    }
}

TEST_F(TerrainGather, UnclippedGatheringReturnsWholeFansAndStopsWhenFull)
{
    terrain->UpdateBlocks({0.0f, 20.0f, 30.0f}, {0, -1, 0}, 90.0f, 1000.0f);
    // Room for only 64 vertices and 64 indices, so the limits checked below come into play.
    std::vector<tVect3> verts(64);
    std::vector<uint16_t> indices(64);
    const tAABB box({-10, -10, 20}, {22, 40, 52});
    tTerBuffer buf{0, 64, 0, 64, verts.data(), indices.data()};
    terrain->GetDrawTrisInBound(box, buf, 0);
    EXPECT_GT(buf.numIndices, 0);
    EXPECT_LE(buf.numVerts, 64);
    EXPECT_LE(buf.numIndices, 64);
    // Triangles are written whole: 64 indices have room for 21 of them, and the last index stays
    // unused.
    EXPECT_EQ(0, buf.numIndices % 3);
    for (int i = 0; i < buf.numIndices; ++i)
        EXPECT_LT(indices[size_t(i)], buf.numVerts);
    // Clipped by planes: a half space x <= 0.
    _tPlane plane{};
    // The normal points away from the side that is kept, so with d = 0 what remains has x of 0 or
    // less.
    plane.normal = {1, 0, 0};
    plane.d = 0.0f;
    std::vector<tVect3> big(4096);
    std::vector<uint16_t> bigIndices(8192);
    tTerBuffer clipped{0, 4096, 0, 8192, big.data(), bigIndices.data()};
    terrain->GetDrawTrisInVolume(box, &plane, 1, clipped, 1);
    EXPECT_GT(clipped.numIndices, 0);
    for (int i = 0; i < clipped.numVerts; ++i)
        EXPECT_LE(big[size_t(i)].x, 1e-4f);
}
} // namespace
