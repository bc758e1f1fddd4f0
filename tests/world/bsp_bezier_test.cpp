// Rays, sight and the hit cache against builder-made bezier tubes, compared with every triangle of
// the patch grid tested directly.
#include "world_level.h"

#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// Tube 0 stands in room A (centre 7.5, 2.5, radius 1, height 3); tube 1, in room B, has its
// winding reversed, so it faces inwards.
const std::string kLevel = std::string(test::kTwoRoomsAndCorner) + R"(
tube 6.5 0 1.5 8.5 3 3.5
tube 32 0 6 34 2.5 8 1
)";
// Room A's air, convex and clear of its pillar: segments inside it meet only tube 0.
const tAABB kRoomA(tVect3{0.2f, 0.2f, 0.2f}, tVect3{9.8f, 3.8f, 6.8f});

// One triangle of the reference grid, with its corners in winding order so that their cross
// product gives the facing.
struct tTri
{
    tVect3 p[3];
    int surface;
};

struct tBruteHit
{
    // Hits lie in 0..1 along the segment, so the starting value of 2 stands for a miss.
    float t = 2.0f;
    tVect3 normal{0.0f, 0.0f, 0.0f};
    int surface = -1;
    float margin = 1.0f; // smallest barycentric weight of the hit: near 0 means near an edge
};

// Builds the triangles of a patch straight from the loaded grid and finds hits by trying each one,
// as a reference for the tree's own queries. Random segments where rounding could decide the
// answer are left out.
class BspBezier : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map = dir.File("level.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(test::Describe(kLevel), map.c_str()));
        ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY | LOAD_VIS));
        ASSERT_EQ(2, static_cast<int>(tree.Level().beziers.size()));
    }

    // The patch's triangles at a column step, wound as the level winds them: rows and caps face
    // out of the tube unless the patch is reversed.
    std::vector<tTri> Triangles(int patchIndex, int step) const
    {
        const tBspLevel& level = tree.Level();
        const tBezierPath& patch = level.beziers[patchIndex];
        const int w = patch.pointsPerRow;
        // The grid is stored row by row. A patch with numRows strips has numRows + 1 rows of
        // points, which is why row numRows is valid below.
        const auto at = [&](int r, int c)
        { return level.bezierGrid[level.bezierFirstGridPoint[patchIndex] + r * w + c]; };
        std::vector<tTri> tris;
        const auto add = [&](tVect3 a, tVect3 b, tVect3 c, int surface)
        {
            // Bit 1 marks a reversed patch. Swapping two corners turns the triangle's normal
            // round.
            if (patch.flags & 1) std::swap(b, c);
            tris.push_back({{a, b, c}, surface});
        };
        // Each span gives one triangle to each cap and two to each row. The step must divide w -
        // 1, or the last columns are dropped: with 17 points, step 4 gives the spans starting at
        // 0, 4, 8 and 12.
        for (int k = 0; k + step < w; k += step)
        {
            // The two caps take their rim points in opposite order, because one faces down the
            // tube and the other up.
            add(patch.capCentres[0], at(0, k + step), at(0, k), patch.firstCapSurf);
            add(patch.capCentres[1], at(patch.numRows, k), at(patch.numRows, k + step), patch.secondCapSurf);
            for (int r = 0; r < patch.numRows; ++r)
            {
                const int surface = level.bezierRowSurfs[level.bezierFirstRow[patchIndex] + r];
                add(at(r, k), at(r, k + step), at(r + 1, k), surface);
                add(at(r, k + step), at(r + 1, k + step), at(r + 1, k), surface);
            }
        }
        return tris;
    }

    // Nearest front-side entry of the segment into the triangles (Moller-Trumbore).
    static tBruteHit Brute(const std::vector<tTri>& tris, const tVect3& a, const tVect3& b,
                           bool twoSided = false)
    {
        tBruteHit best;
        const tVect3 d = b - a;
        for (const tTri& tri : tris)
        {
            const tVect3 e1 = tri.p[1] - tri.p[0], e2 = tri.p[2] - tri.p[0];
            const tVect3 n = Cross(e1, e2);
            // A face counts only when the segment runs against its normal. With twoSided set, hits
            // from behind count too.
            if (!twoSided && !(Dot(n, d) < 0.0f)) continue;
            const tVect3 pv = Cross(d, e2);
            const float det = Dot(e1, pv);
            // A zero determinant means the segment is parallel to the triangle's plane, and
            // dividing by it would give no usable weights.
            if (det == 0.0f) continue;
            const tVect3 tv = a - tri.p[0];
            const float u = Dot(tv, pv) / det;
            const tVect3 qv = Cross(tv, e1);
            const float v = Dot(d, qv) / det, t = Dot(e2, qv) / det;
            // Since best.t starts at 2, the first hit within the segment is taken and later ones
            // must be nearer.
            if (u < 0.0f || v < 0.0f || u + v > 1.0f || t < 0.0f || t > 1.0f || t >= best.t) continue;
            best = {t, Unit(n), tri.surface, std::min({u, v, 1.0f - u - v})};
        }
        return best;
    }

    // The cast's answer against the brute force's; 1 when both tell of a hit.
    static int CheckHit(int result, const tRayHitInfo& hit, const tBruteHit& expected, const tVect3& a,
                        const tVect3& b)
    {
        // A miss in the reference must be a miss in the tree. It returns 0 so that callers count
        // real hits only.
        if (expected.t > 1.0f)
        {
            EXPECT_EQ(0, result);
            return 0;
        }
        EXPECT_EQ(1, result);
        EXPECT_EQ(RAY_HIT_BEZIER, hit.kind);
        // The patch index is fixed at 0, so this check serves tube 0 only.
        EXPECT_EQ(0, hit.bezier);
        EXPECT_EQ(expected.surface, hit.surface);
        EXPECT_LT(VectLen(hit.point - (a + (b - a) * expected.t)), 2e-3f);
        EXPECT_LT(VectLen(hit.normal - expected.normal), 1e-3f);
        return result == 1;
    }

    tVect3 Uniform(const tAABB& box)
    {
        tVect3 p;
        for (int a = 0; a < 3; ++a)
            p[a] = std::uniform_real_distribution<float>(box.min[a], box.max[a])(random);
        return p;
    }
    // A segment inside room A aimed near the tube, clear of edge grazes and of ends on a face.
    bool Segment(const std::vector<tTri>& tris, tVect3& a, tVect3& b, tBruteHit& hit)
    {
        // The far end is drawn from a box reaching half a unit or so around the tube, so many
        // segments cross it. One in three is then cut to 40 percent of its length, which gives
        // segments that stop short or end inside.
        a = Uniform(kRoomA);
        b = Uniform(tAABB(tVect3{6.0f, 0.2f, 1.0f}, tVect3{9.0f, 3.5f, 4.0f}));
        if (random() % 3 == 0) b = a + (b - a) * 0.4f;
        hit = Brute(tris, a, b);
        const float length = VectLen(b - a);
        if (length < 0.05f) return false;
        // Either answer is right for a face within the casts' step of an end.
        const tVect3 grow = (b - a) * (0.01f / length);
        // The segment is made 0.01 longer at both ends and tested again, to find faces just
        // outside it as well as just inside.
        const tBruteHit longer = Brute(tris, a - grow, b + grow);
        // Turns the hit on the longer segment into a distance from a. With length 2 and t 0.5 it
        // is 0.5 x 2.02 - 0.01 = 1.0. Anything within 0.01 of either end is refused.
        const float at = (longer.t * (length + 0.02f)) - 0.01f; // from a
        if (longer.t <= 1.0f && (at < 0.01f || at > length - 0.01f)) return false;
        // Misses are kept. Hits near a triangle's edge are dropped, as either neighbour could be
        // reported there.
        return hit.t > 1.0f || hit.margin > 1e-3f;
    }

    test::TempDir dir;
    std::string map;
    cBspTree tree;
    // The fixed seed starts each test from the same random sequence, so a failing index can be
    // repeated.
    std::mt19937 random{140};
};

TEST_F(BspBezier, RaysHitTheNearestFrontFaceAtBothResolutions)
{
    struct tCase
    {
        uint32_t flags;
        int step;
    };
    // With both bezier bits set a ray uses every column, so RAY_BEZIER wins here. The coarse bit
    // alone tests every fourth column.
    for (const tCase& c :
         {tCase{RAY_BEZIER, 1}, tCase{RAY_BEZIER | RAY_BEZIER_COARSE, 1}, tCase{RAY_BEZIER_COARSE, 4}})
    {
        const std::vector<tTri> tris = Triangles(0, c.step);
        int hits = 0;
        for (int i = 0; i < 1500; ++i)
        {
            tVect3 a, b;
            tBruteHit expected;
            if (!Segment(tris, a, b, expected)) continue;
            SCOPED_TRACE(i);
            tRayHitInfo hit;
            hits += CheckHit(tree.RayHit(a, b - a, 1.0f, hit, c.flags | RAY_BRUSHES), hit, expected, a, b);
        }
        // Guards against a test that passes because hardly any segment met the tube.
        EXPECT_GT(hits, 300) << std::hex << c.flags;
    }
}

TEST_F(BspBezier, TheExitIsTheFarFaceSeenFromTheEnd)
{
    const std::vector<tTri> tris = Triangles(0, 1);
    int checked = 0;
    for (int i = 0; i < 800; ++i)
    {
        const tVect3 a = Uniform(tAABB(tVect3{4.2f, 0.5f, 0.5f}, tVect3{6.2f, 2.5f, 4.5f}));
        // The end lies beyond a point on the tube's axis, at 0.6 of the start's distance from it,
        // so the segment goes through the middle. From x 5 it ends at x 9, past the far side at
        // 8.5.
        const tVect3 b = tVect3{7.5f, 1.5f, 2.5f} + (tVect3{7.5f, 1.5f, 2.5f} - a) * 0.6f;
        if (!(b.x < kRoomA.max.x && b.z > kRoomA.min.z && b.z < kRoomA.max.z && b.y > kRoomA.min.y)) continue;
        // The exit is the first front face met when the segment is walked backwards, so out.t is
        // measured from b.
        const tBruteHit in = Brute(tris, a, b), out = Brute(tris, b, a);
        // A start close to the tube puts b inside it, and then the way back meets no front face.
        // Such segments have no exit and are skipped.
        if (in.t > 1.0f || out.t > 1.0f || in.margin < 1e-3f || out.margin < 1e-3f) continue;
        tRayHitInfo entry, exit;
        ASSERT_EQ(1, tree.RayHit(a, b - a, 1.0f, entry, exit, RAY_BEZIER | RAY_BRUSHES)) << i;
        ASSERT_EQ(RAY_HIT_BEZIER, exit.kind) << i;
        EXPECT_LT(VectLen(exit.point - (b + (a - b) * out.t)), 2e-3f) << i;
        EXPECT_EQ(out.surface, exit.surface);
        EXPECT_LT(VectLen(exit.normal - out.normal), 1e-3f);
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST_F(BspBezier, SightIsBlockedWhereverTheSegmentCrossesATriangle)
{
    // Coarse sight tests every eighth column, where coarse rays use every fourth.
    for (const auto& [flags, step] : {std::pair{RAY_BEZIER, 1}, std::pair{RAY_BEZIER_COARSE, 8}})
    {
        const std::vector<tTri> tris = Triangles(0, step);
        int blocked = 0, clear = 0;
        for (int i = 0; i < 1000; ++i)
        {
            tVect3 a, b;
            tBruteHit ignored;
            if (!Segment(tris, a, b, ignored)) continue;
            // Sight is blocked by a triangle seen from behind too, so the reference ignores facing
            // here.
            const tBruteHit any = Brute(tris, a, b, true);
            if (any.t <= 1.0f && (any.margin < 1e-3f || any.t * VectLen(b - a) < 0.01f)) continue;
            // Point2Point answers 1 for a clear line, the opposite sense of RayHit.
            const int expected = any.t > 1.0f ? 1 : 0;
            EXPECT_EQ(expected, tree.Point2Point(a, b, flags)) << i;
            (expected ? clear : blocked)++;
        }
        // Both outcomes must be common, or a query that gave one constant answer could pass for
        // most segments.
        EXPECT_GT(blocked, 100);
        EXPECT_GT(clear, 100);
    }
}

TEST_F(BspBezier, TheHitCacheTestsPatchesAtEveryFourthColumn)
{
    const std::vector<tTri> tris = Triangles(0, 4);
    // Segments are drawn from the same box the cache is filled for, so none reaches outside what
    // it holds.
    const tAABB cached(tVect3{5.5f, 0.3f, 0.5f}, tVect3{9.5f, 3.7f, 4.5f});
    tree.SetHitCache(cached, 0x107ABD);
    ASSERT_TRUE(tree.HitCacheValid());
    int hits = 0;
    for (int i = 0; i < 1500; ++i)
    {
        const tVect3 a = Uniform(cached), b = Uniform(cached);
        tBruteHit expected = Brute(tris, a, b);
        // Skips hits near a triangle's edge or within 0.01 of the segment's far end, where
        // rounding could decide either way.
        if (expected.t <= 1.0f && (expected.margin < 1e-3f || (1.0f - expected.t) * VectLen(b - a) < 0.01f))
            continue;
        SCOPED_TRACE(i);
        tRayHitInfo hit;
        hits += CheckHit(tree.HitCache(a, b - a, 1.0f, hit), hit, expected, a, b);
    }
    EXPECT_GT(hits, 200);
}

TEST_F(BspBezier, ReversedTubesFaceInwardAndPermissionsAreKept)
{
    // Through the reversed tube along +x: its near side is passed from behind, its far side hit.
    tRayHitInfo hit;
    // The tube runs from x 32 to 34. The near wall faces inwards, away from the ray, and is
    // passed. The far wall faces the ray, so its normal points along -x.
    ASSERT_EQ(1, tree.RayHit({31.0f, 1.2f, 7.1f}, {1.0f, 0.0f, 0.0f}, 5.0f, hit, RAY_BEZIER | RAY_BRUSHES));
    EXPECT_EQ(1, hit.bezier);
    EXPECT_NEAR(34.0f, hit.point.x, 0.03f);
    EXPECT_LT(hit.normal.x, -0.95f);

    // A patch holding a content bit the query does not permit is passed.
    tree.EditLevel().beziers[0].flags |= 0x4;
    // The segment runs from z 5.5 to z 3.0 and meets the tube's front at 3.5, so with permission
    // it is a hit and without it a clear line.
    const tVect3 a{7.6f, 1.5f, 5.5f};
    const tVect3 dir{0.0f, 0.0f, -1.0f};
    EXPECT_EQ(0, tree.RayHit(a, dir, 2.5f, hit, RAY_BEZIER | RAY_BRUSHES));
    EXPECT_EQ(1, tree.RayHit(a, dir, 2.5f, hit, RAY_BEZIER | RAY_BRUSHES | 0x4));
    EXPECT_NEAR(3.5f, hit.point.z, 0.02f);
    EXPECT_EQ(1, tree.Point2Point(a, a + dir * 2.5f, RAY_BEZIER));
    EXPECT_EQ(0, tree.Point2Point(a, a + dir * 2.5f, RAY_BEZIER | 0x4));
}

// A tube triangle: every corner within the tube of room A.
bool OnTubeA(const tVect3* p)
{
    // The distance is taken from the axis at x 7.5, z 2.5 with a slack of 0.01. This keeps the
    // tube's triangles and drops those of the room's floor and walls.
    for (int k = 0; k < 3; ++k)
        if (VectLen(tVect3{p[k].x - 7.5f, 0.0f, p[k].z - 2.5f}) > 1.01f || p[k].y < -0.01f || p[k].y > 3.01f)
            return false;
    return true;
}

TEST_F(BspBezier, CollisionDataAndDecalsHoldTheTrianglesThroughTheBox)
{
    // Collision data: RAY_BEZIER_COARSE wins; decals: RAY_BEZIER gives full resolution.
    struct tCase
    {
        uint32_t flags;
        int step;
        bool decals;
    };
    // The same pair of bits gives step 4 here, whereas rays take step 1. Decals with no bezier bit
    // still get the patch, at step 4.
    const tCase cases[] = {{0x107ABD, 4, false},
                           {RAY_BEZIER | RAY_BEZIER_COARSE, 4, false},
                           {RAY_BEZIER, 1, false},
                           {0, 4, true},
                           {RAY_BEZIER, 1, true}};
    cCollDatas datas;
    for (const tCase& c : cases)
    {
        const std::vector<tTri> tris = Triangles(0, c.step);
        for (int i = 0; i < 100; ++i)
        {
            const tAABB box(Uniform(tAABB(tVect3{6.0f, 0.0f, 1.0f}, tVect3{9.0f, 3.0f, 4.0f})),
                            std::uniform_real_distribution<float>(0.05f, 0.8f)(random));
            std::vector<std::array<float, 9>> expected, found;
            // A triangle becomes its nine coordinates in corner order. They are compared exactly,
            // so the queries must return grid points unchanged and in the same winding, from the
            // same first corner.
            const auto key = [](const tVect3* p)
            {
                std::array<float, 9> k;
                for (int v = 0; v < 9; ++v)
                    k[v] = p[v / 3][v % 3];
                return k;
            };
            for (const tTri& t : tris)
            {
                tAABB bound;
                bound.Init();
                for (const tVect3& p : t.p)
                    bound.Add(p);
                const tVect3 n = Unit(Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
                float lo = 1e30f, hi = -1e30f;
                // The bits of the number pick a corner of the box: 5 is max x, min y, max z. The
                // lowest and highest distance from the triangle's plane then tell whether the box
                // lies on both sides of it.
                for (int corner = 0; corner < 8; ++corner)
                {
                    const tVect3 p{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                                   corner & 4 ? box.max.z : box.min.z};
                    lo = std::min(lo, Dot(n, p - t.p[0]));
                    hi = std::max(hi, Dot(n, p - t.p[0]));
                }
                // Both tests are needed, but together they still admit a triangle that passes the
                // box closely without entering it. The queries must keep exactly this set.
                if (bound.Touch(box) && lo < 0.0f && hi > 0.0f) expected.push_back(key(t.p));
            }
            if (c.decals)
            {
                tProjSurf list[256];
                int count = 0;
                ASSERT_EQ(1, tree.ProjSurfsInBound(box, list, count, 256, c.flags));
                // The list also holds surfaces of the room, so only triangles on the tube are
                // compared.
                for (int k = 0; k < count; ++k)
                    if (list[k].vertexCount == 3 && OnTubeA(list[k].vertices))
                        found.push_back(key(list[k].vertices));
            }
            else
            {
                ASSERT_EQ(1, tree.CollDataInBound(box, datas, c.flags));
                for (const PHYSICS::tCollPolygon& polygon : datas.Polygons())
                {
                    tVect3 p[3];
                    for (int k = 0; k < 3; ++k)
                        std::copy_n(datas.PolygonVertex(polygon, k), 3, &p[k].x);
                    if (OnTubeA(p)) found.push_back(key(p));
                }
            }
            // The order in which triangles are returned is free, so both sides are sorted first.
            std::sort(expected.begin(), expected.end());
            std::sort(found.begin(), found.end());
            ASSERT_EQ(expected, found) << std::hex << c.flags << std::dec << " box " << i;
        }
    }
    // Without a bezier bit the collision data has no patch triangles.
    tree.CollDataInBound(tAABB(tVect3{7.5f, 1.5f, 3.5f}, 0.5f), datas, RAY_BRUSHES);
    // The box sits on the tube's front, where the patch's normals point along +z, so a steep z
    // part would betray a patch triangle.
    for (const PHYSICS::tCollPolygon& polygon : datas.Polygons())
        EXPECT_LT(std::fabs(polygon.normal.z), 0.5f);
}
} // namespace
