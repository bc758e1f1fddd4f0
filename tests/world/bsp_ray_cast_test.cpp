// Ray casts and line of sight on builder-made levels, against brute-force references that test
// every brush's planes directly.
#include "level_fixture.h"
#include "ray_reference.h"

#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
// Stops at brushes and, where the ray ends at solid space instead, looks up the surface there.
constexpr uint32_t kBrushes = RAY_BRUSHES | RAY_SURFACE;

// Random points and rays are checked against the references in ray_reference.h, and fixed rays
// against coordinates known from the level. The references leave out or flag cases too close to a
// face, where rounding could tip the answer either way.
class BspRayCast : public test::BuiltLevelTest<LOAD_GEOMETRY | LOAD_VIS>
{
protected:
    // A point in open space, at least 0.01 from any leaf face so it lies in no brush.
    tVect3 OpenPoint()
    {
        // The bound also covers solid space between the rooms, so points are drawn until one lies
        // in the open. The loop has no other end and needs a level with open space in it.
        const tAABB& world = tree.GetBound();
        for (;;)
        {
            tVect3 p;
            for (int a = 0; a < 3; ++a)
                p[a] = std::uniform_real_distribution<float>(world.min[a], world.max[a])(random);
            // A segment from the point to itself turns the line of sight reference into a point
            // test with a margin of 0.01.
            if (test::BrutePoint2Point(tree.Level(), p, p, 0.01f) == 1 && tree.GetLeaf(p) >= 0) return p;
        }
    }
    tVect3 Direction()
    {
        // Three independent normal values favour no direction once scaled to length one, while
        // uniform ones would crowd towards the corners of a cube.
        std::normal_distribution<float> n;
        tVect3 d{n(random), n(random), n(random)};
        return d * (1.0f / std::sqrt(Dot(d, d)));
    }

    // A fixed seed, and a new fixture for each test, so a failing ray number can be met again on
    // the next run.
    std::mt19937 random{51};
};

TEST_F(BspRayCast, RandomRaysHitWhereEveryBrushTestedDirectlySays)
{
    // Counted so that the loop cannot pass by having skipped nearly everything or by meeting just
    // one kind of result.
    int hits = 0, misses = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const tVect3 start = OpenPoint(), dir = Direction();
        const float length = std::uniform_real_distribution<float>(0.5f, 30.0f)(random);
        const test::tBruteHit expected = test::BruteRayHit(tree.Level(), start, start + dir * length);
        // The reference gives the hit as a fraction of the length, with values above 1 for a miss.
        // At length 20, a fraction of 1.0004 is 0.008 units past the end and is skipped.
        if (std::fabs(expected.t - 1.0f) * length < 0.01f) continue; // ends on a wall: within the tolerance
        tRayHitInfo hit;
        const int result = tree.RayHit(start, dir, length, hit, kBrushes);
        if (expected.t > 1.0f)
        {
            EXPECT_EQ(0, result);
            ++misses;
            continue;
        }
        ASSERT_EQ(1, result) << "ray " << i;
        ++hits;
        const tVect3 point = start + dir * (length * expected.t);
        EXPECT_NEAR(0.0f, std::sqrt(Dot(hit.point - point, hit.point - point)), 0.01f) << "ray " << i;
        // Away from brush edges the same brush face; at an edge either face, or solid space.
        if (expected.margin * length > 0.01f)
        {
            ASSERT_EQ(RAY_HIT_BRUSH, hit.kind) << "ray " << i;
            EXPECT_EQ(expected.brush, hit.brush) << "ray " << i;
            const tVect3& normal = tree.Level().planes[expected.plane].normal;
            EXPECT_EQ(0.0f, std::fabs(Dot(hit.normal, normal) - 1.0f)) << "ray " << i;
        }
        else
            EXPECT_TRUE(hit.kind == RAY_HIT_BRUSH || hit.kind == RAY_HIT_WORLD) << hit.kind;
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 100);
}

TEST_F(BspRayCast, StartsInsideAndBadArgumentsGiveDefinedAnswers)
{
    tRayHitInfo hit;
    // A marker no query reports. It must survive all the calls down to its last check, since none
    // of them has a hit to write.
    hit.kind = 77;
    // A start inside a brush gives -1, which callers can tell from the 0 of a ray that met
    // nothing.
    EXPECT_EQ(-1, tree.RayHit({5, 2, 8}, {1, 0, 0}, 10, hit, kBrushes)) << "inside the pillar";
    EXPECT_EQ(77, hit.kind) << "nothing written";
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(0, tree.RayHit({nan, 2, 2}, {1, 0, 0}, 10, hit, kBrushes));
    EXPECT_EQ(0, tree.RayHit({2, 2, 2}, {inf, 0, 0}, 10, hit, kBrushes));
    EXPECT_EQ(0, tree.RayHit({2, 2, 2}, {1, 0, 0}, inf, hit, kBrushes));
    EXPECT_EQ(0, tree.RayHit({2, 2, 2}, {0, 0, 0}, 10, hit, kBrushes)) << "zero length in open space";
    EXPECT_EQ(77, hit.kind);
    // A long direction: the start is pulled back 0.001 along the unit direction, not dir * 0.001,
    // so a start half a unit from the wall is not taken for one inside it.
    EXPECT_EQ(0, tree.RayHit({0.5f, 2, 2}, {1000, 0, 0}, 0.003f, hit, kBrushes));
}

TEST_F(BspRayCast, WallHitReportsBrushSideNormalAndWorldHitItsSurface)
{
    tRayHitInfo hit;
    // From x 2 the ray meets the wall at x 0, well within its length of 10.
    ASSERT_EQ(1, tree.RayHit({2, 2, 2}, {-1, 0, 0}, 10, hit, kBrushes));
    EXPECT_EQ(RAY_HIT_BRUSH, hit.kind);
    EXPECT_FLOAT_EQ(0.0f, hit.point.x);
    EXPECT_FLOAT_EQ(1.0f, hit.normal.x) << "the face the ray enters, pointing out of the brush";
    // The leaf reported is the open one the ray came from, not the solid space behind the wall.
    EXPECT_EQ(tree.GetLeaf({2, 2, 2}), hit.leaf);
    // Without brushes the ray runs to solid space; the surface look-up finds the wall's quad.
    ASSERT_EQ(1, tree.RayHit({2, 2, 2}, {-1, 0, 0}, 10, hit, RAY_SURFACE));
    EXPECT_EQ(RAY_HIT_WORLD, hit.kind);
    ASSERT_GE(hit.surface, 0);
    EXPECT_FLOAT_EQ(1.0f, hit.normal.x);
    EXPECT_FLOAT_EQ(0.0f, hit.point.x);
    // Without flags the ray still stops at solid space, but the surface stays -1.
    ASSERT_EQ(1, tree.RayHit({2, 2, 2}, {-1, 0, 0}, 10, hit, 0));
    EXPECT_EQ(-1, hit.surface) << "no look-up asked";
}

TEST_F(BspRayCast, ContentChangeIntoWaterAndTheVisitedLeafList)
{
    tRayHitInfo hit;
    // Three units down from y 3 would reach the floor at y 0, but the water surface at y 1 comes
    // first and ends the ray there.
    ASSERT_EQ(1, tree.RayHit({35, 3, 5}, {0, -1, 0}, 3, hit, RAY_CONTENT));
    EXPECT_EQ(RAY_HIT_CONTENT, hit.kind);
    EXPECT_EQ(0, hit.contentFrom);
    EXPECT_EQ(mapbuilder::CONTENT_WATER, hit.contentTo);
    EXPECT_FLOAT_EQ(1.0f, hit.point.y);
    EXPECT_EQ(tree.GetLeaf({35, 3, 5}), hit.leaf);

    // Three slots for a capacity of two; the third shows whether anything is written past it.
    int visited[3] = {-7, -7, -7};
    tree.SetVisitedLeafList(visited, 2);
    tree.RayHit({1, 2, 5}, {1, 0, 0}, 38, hit, RAY_VISITED_LEAFS);
    EXPECT_EQ(2, tree.GetNumVisitedLeafs());
    EXPECT_EQ(tree.GetLeaf({1, 2, 5}), visited[0]);
    EXPECT_EQ(-7, visited[2]) << "nothing past the capacity";
    // With the list taken away the flag alone records nothing, and the count goes back to zero.
    tree.SetVisitedLeafList(nullptr, 0);
    tree.RayHit({1, 2, 5}, {1, 0, 0}, 38, hit, RAY_VISITED_LEAFS);
    EXPECT_EQ(0, tree.GetNumVisitedLeafs());
}

TEST_F(BspRayCast, LineOfSightMatchesBruteForceAndTurnsNoCorner)
{
    EXPECT_EQ(1, tree.Point2Point({2, 2, 5}, {38, 2, 5})) << "down the corridor";
    EXPECT_EQ(0, tree.Point2Point({2, 2, 5}, {5, 2, 30})) << "around the corner";
    // Even a segment of no length is blocked when its point lies in solid space.
    EXPECT_EQ(0, tree.Point2Point({5, 2, 8}, {5, 2, 8})) << "inside the pillar";
    EXPECT_EQ(1, tree.Point2Point({2, 2, 2}, {2.5f, 2, 2})) << "within one leaf";
    EXPECT_EQ(0, tree.Point2Point({2, 2, 2}, {std::numeric_limits<float>::quiet_NaN(), 2, 2}));
    int compared = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const tVect3 a = OpenPoint(), b = OpenPoint();
        const int expected = test::BrutePoint2Point(tree.Level(), a, b, 0.01f);
        // A negative answer means the segment passes too close to a face for the reference to
        // decide.
        if (expected < 0) continue;
        ++compared;
        EXPECT_EQ(expected, tree.Point2Point(a, b)) << i;
        // Testing the brushes as well must not change the answer.
        EXPECT_EQ(expected, tree.Point2Point(a, b, RAY_BRUSHES)) << i;
    }
    EXPECT_GT(compared, 1000);
}

TEST_F(BspRayCast, LeavesAlongASegmentComeInSegmentOrderUpToTheCapacity)
{
    for (int i = 0; i < 300; ++i)
    {
        const tVect3 a = OpenPoint(), b = OpenPoint();
        int list[64];
        const int count = tree.RayHitLeafs(a, b, list, 64);
        // Sampled along the segment, open leaves appear in the list's order.
        int at = 0;
        // Samples may step over a thin leaf, so the list may hold leaves no sample meets. With a
        // list of 3, 8, 5 and samples in 3, 3, 5 the second 3 is taken as a repeat, 8 is passed
        // over and 5 still matches. A leaf not found further on in the list runs the index to the
        // end and fails.
        for (int s = 0; s <= 2000; ++s)
        {
            const int leaf = tree.GetLeaf(a + (b - a) * (s / 2000.0f));
            if (leaf < 0 || (at > 0 && list[at - 1] == leaf)) continue;
            while (at < count && list[at] != leaf)
                ++at;
            ASSERT_LT(at, count) << "leaf " << leaf << " of segment " << i << " missing or out of order";
            ++at;
        }
    }
    int two[3] = {-7, -7, -7};
    EXPECT_EQ(2, tree.RayHitLeafs({1, 2, 5}, {38, 2, 5}, two, 2));
    EXPECT_EQ(tree.GetLeaf({1, 2, 5}), two[0]);
    EXPECT_EQ(-7, two[2]);
    EXPECT_EQ(0, tree.RayHitLeafs({1, 2, 5}, {38, 2, 5}, two, 0));
}

TEST_F(BspRayCast, SurfacesCrossedBySegmentsThroughAWall)
{
    int list[16];
    // The segment leaves room A through the wall at x 0 and ends half a unit beyond it.
    const int count = tree.RayHitSurfs({2, 2, 2}, {-0.5f, 2, 2}, list, 16);
    ASSERT_GE(count, 1);
    tVect3 point, normal;
    EXPECT_EQ(1, tree.RayHitSurf({2, 2, 2}, {-0.5f, 2, 2}, list[0], &point, &normal));
    EXPECT_FLOAT_EQ(0.0f, point.x);
    EXPECT_EQ(0, tree.RayHitSurfs({2, 2, 2}, {-0.5f, 2, 2}, list, 0));
    EXPECT_EQ(0, tree.RayHitSurfs({2, 2, 2}, {3, 2, 2}, list, 16)) << "inside one room";
}
} // namespace

namespace
{
TEST_F(BspRayCast, EntryAndExitOfBrushesAndOfSolidSpace)
{
    // The ray starts at x 2. At length 6 it ends at x 8, past the pillar's far face at x 6, and
    // has an exit; at length 3 it ends at x 5, still inside.
    tRayHitInfo in, out;
    // Through the pillar (x 4..6, z 7..9).
    ASSERT_EQ(1, tree.RayHit({2, 2, 8}, {1, 0, 0}, 6, in, out, kBrushes));
    EXPECT_EQ(RAY_HIT_BRUSH, in.kind);
    EXPECT_FLOAT_EQ(4.0f, in.point.x);
    EXPECT_FLOAT_EQ(-1.0f, in.normal.x);
    EXPECT_EQ(RAY_HIT_BRUSH, out.kind);
    EXPECT_EQ(in.brush, out.brush);
    EXPECT_NEAR(6.0f, out.point.x, 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, out.normal.x);
    // Without brushes: solid space, the wall's surface on each side.
    ASSERT_EQ(1, tree.RayHit({2, 2, 8}, {1, 0, 0}, 6, in, out, RAY_SURFACE));
    EXPECT_EQ(RAY_HIT_WORLD, in.kind);
    EXPECT_FLOAT_EQ(4.0f, in.point.x);
    EXPECT_EQ(RAY_HIT_WORLD, out.kind);
    EXPECT_NEAR(6.0f, out.point.x, 1e-3f);
    // The exit names the leaf beyond the pillar, where the ray comes out.
    EXPECT_EQ(tree.GetLeaf({7, 2, 8}), out.leaf);
    ASSERT_GE(out.surface, 0);
    EXPECT_FLOAT_EQ(1.0f, out.normal.x);
    // Ending inside the pillar: no way out to report.
    ASSERT_EQ(1, tree.RayHit({2, 2, 8}, {1, 0, 0}, 3, in, out, kBrushes));
    // The call still returns 1, as the result speaks for the entry; whether there was an exit is
    // told by the kind of the second record.
    EXPECT_EQ(RAY_HIT_NOTHING, out.kind);
    // Out of the level: nothing behind the outer wall.
    ASSERT_EQ(1, tree.RayHit({2, 2, 2}, {-1, 0, 0}, 30, in, out, RAY_SURFACE));
    EXPECT_EQ(RAY_HIT_NOTHING, out.kind);
}

TEST_F(BspRayCast, SkySurfacesAlongALineAndBehindTheStart)
{
    // Room A's ceiling becomes sky.
    const int leaf = tree.GetLeaf({2, 3.9f, 2});
    // A leaf's surfaces lie in one run from firstSurf, and the one facing down is the ceiling. The
    // leaf was found from a point just under it, at y 3.9.
    int ceiling = -1;
    const tBspLeaf& record = tree.Level().leafs[leaf];
    for (int s = record.firstSurf; s < record.firstSurf + record.numSurfs; ++s)
        if (tree.GetSurfPlane(s).normal.y < 0.0f) ceiling = s;
    ASSERT_GE(ceiling, 0);
    tVect3 point, normal;
    EXPECT_EQ(0, tree.RayHitSky({2, 2, 2}, {0, 1, 0}, 5, point, normal)) << "not sky yet";
    // The same ray is asked before and after this bit is set, so the bit alone makes the
    // difference.
    tree.EditLevel().surfs[ceiling].flags |= 0x1;
    ASSERT_EQ(1, tree.RayHitSky({2, 2, 2}, {0, 1, 0}, 5, point, normal));
    EXPECT_FLOAT_EQ(4.0f, point.y);
    EXPECT_FLOAT_EQ(-1.0f, normal.y);
    EXPECT_EQ(0, tree.RayHitSky({2, 2, 2}, {-1, 0, 0}, 5, point, normal)) << "a wall is crossed, not the sky";
    tRayHitInfo hit;
    // The ray points down and ends at y 3.3, so it never reaches the ceiling. The sky is found
    // half a unit behind the start, at y 4.
    ASSERT_EQ(1, tree.RayHitLastSky({2, 3.5f, 2}, {0, -1, 0}, 0.2f, hit)) << "the sky behind the start";
    EXPECT_FLOAT_EQ(4.0f, hit.point.y);
    tree.EditLevel().surfs[ceiling].flags &= ~0x1;
}
} // namespace

namespace
{
TEST_F(BspRayCast, ABrokenBrushIsPassedUntilReset)
{
    tRayHitInfo hit;
    ASSERT_EQ(1, tree.RayHit({2, 2, 8}, {1, 0, 0}, 6, hit, kBrushes));
    ASSERT_EQ(RAY_HIT_BRUSH, hit.kind);
    // The pillar's index is taken from a real hit, so the test does not rely on the order in which
    // the builder numbers brushes.
    const int pillar = hit.brush;
    tree.BrushValidate(pillar, 0);
    EXPECT_FALSE(tree.BrushValid(pillar));
    ASSERT_EQ(1, tree.RayHit({2, 2, 8}, {1, 0, 0}, 6, hit, kBrushes));
    EXPECT_EQ(RAY_HIT_WORLD, hit.kind) << "the brush is passed; solid space still stops the ray";
    ASSERT_EQ(1, tree.RayHit({2, 2, 8}, {1, 0, 0}, 6, hit, kBrushes | 0x40));
    EXPECT_EQ(RAY_HIT_BRUSH, hit.kind) << "a query permitting broken brushes still meets it";
    // Reset makes the broken brush valid again without loading the level anew.
    tree.Reset();
    EXPECT_TRUE(tree.BrushValid(pillar));
}
} // namespace
