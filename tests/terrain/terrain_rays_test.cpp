// Rays, line of sight and the hit cache against a brute-force test of every terrain triangle.
#include "terrain_fixture.h"

#include "quorblet/bsp_ray_hit.h"

#include <random>

namespace
{
// Filled by CheckRay. The hit count lets a test prove that its random segments reached the
// surface, since agreement on misses alone would show little.
struct tRayCounts
{
    int rays = 0, hits = 0, disagreements = 0;
};

class TerrainRays : public ::testing::Test
{
protected:
    // The triangle list is a snapshot of the heights and cut-outs at this point. A test that
    // changes either must rebuild it, or the reference will describe the old surface.
    void SetUp() override
    {
        desc = test::HillWithHole();
        terrain = test::MakeTerrain(desc);
        ASSERT_TRUE(terrain);
        triangles = test::AllTriangles(*terrain);
    }

    // A random point over (and a little beyond) the terrain, between below and above the hill.
    tVect3 RandomPoint(std::mt19937& random) const
    {
        // The x range serves both x and z and reaches a tenth of the bound's width past each side,
        // so some segments start or end off the grid.
        std::uniform_real_distribution<float> x(-0.1f, 1.1f), y(-0.2f, 1.0f);
        const tAABB& b = terrain->GetBound();
        const float top = desc.pos.y + 34000.0f * desc.unitSize.y;
        return {b.min.x + x(random) * (b.max.x - b.min.x), desc.pos.y + y(random) * (top - desc.pos.y),
                b.min.z + x(random) * (b.max.z - b.min.z)};
    }

    // The terrain's answer against the reference's band: a hit the reference allows, at its
    // nearest entry; a miss only where no sure entry exists.
    void CheckRay(const tVect3& s, const tVect3& e, tRayCounts& counts, bool cached)
    {
        tRayHitInfo hit;
        const int result = cached ? terrain->HitCache(s, e, hit) : terrain->RayHit(s, e, hit);
        // One-sided reference, because RayHit reports only crossings from above.
        const test::tRefHit ref = test::ReferenceRayHit(triangles, *terrain, s, e, false);
        ++counts.rays;
        counts.hits += result;
        // Crossings near an edge or an end point are possible but not sure, and there either
        // answer is accepted.
        bool agrees = result ? ref.possible : !ref.sure;
        if (result && agrees)
        {
            // The hit's fraction of the segment's length, comparable with the reference's u. A hit
            // beyond the nearest sure entry means that a triangle was passed over.
            const float u = VectLen(hit.point - s) / VectLen(e - s);
            agrees =
                u <= ref.sureU + 1e-3 && hit.normal.y > 0.0f && std::fabs(VectLen(hit.normal) - 1.0f) < 1e-4f;
        }
        if (!agrees) ++counts.disagreements;
        EXPECT_TRUE(agrees) << "ray " << s.x << " " << s.y << " " << s.z << " -> " << e.x << " " << e.y << " "
                            << e.z << " result " << result << " ref sure " << ref.sure << " possible "
                            << ref.possible;
    }

    mapbuilder::tTerrainDesc desc;
    std::unique_ptr<cTerrain> terrain;
    std::vector<test::tRefTriangle> triangles;
};

TEST_F(TerrainRays, RayHitAgreesWithEveryTriangleOnRandomSegments)
{
    std::mt19937 random(89);
    tRayCounts counts;
    // The loop stops at the first failure, so one bad segment does not flood the log with
    // thousands of others.
    for (int i = 0; i < 3000 && !HasFailure(); ++i)
        CheckRay(RandomPoint(random), RandomPoint(random), counts, false);
    EXPECT_EQ(0, counts.disagreements);
    EXPECT_GT(counts.hits, 300); // the sample reaches the surface often
}

TEST_F(TerrainRays, LineOfSightAgreesWithEveryTriangleOnRandomSegments)
{
    std::mt19937 random(76);
    int blocked = 0;
    for (int i = 0; i < 3000 && !HasFailure(); ++i)
    {
        const tVect3 s = RandomPoint(random), e = RandomPoint(random);
        const int clear = terrain->Point2Point(s, e);
        // Two-sided here, since a slanted segment is blocked by the surface from below as well as
        // from above.
        const test::tRefHit ref = test::ReferenceRayHit(triangles, *terrain, s, e, true);
        blocked += !clear;
        EXPECT_TRUE(clear ? !ref.sure : ref.possible) << i;
    }
    EXPECT_GT(blocked, 300);
}

TEST_F(TerrainRays, HitCacheAnswersAsTheUncachedWalk)
{
    std::mt19937 random(128);
    std::uniform_real_distribution<float> size(0.5f, 4.0f), along(0.0f, 1.0f);
    int compared = 0;
    for (int box = 0; box < 300 && !HasFailure(); ++box)
    {
        const tVect3 centre = RandomPoint(random);
        const tAABB bound(centre, size(random) * desc.unitSize.x, 40.0f, size(random) * desc.unitSize.z);
        terrain->SetHitCache(bound);
        for (int ray = 0; ray < 10; ++ray)
        {
            // Both ends are drawn inside the box, and a box is convex, so the whole segment stays
            // within the region the cache was prepared for. Outside it the two answers may differ.
            const tVect3 s{bound.min.x + along(random) * (bound.max.x - bound.min.x),
                           bound.min.y + along(random) * (bound.max.y - bound.min.y),
                           bound.min.z + along(random) * (bound.max.z - bound.min.z)};
            const tVect3 e{bound.min.x + along(random) * (bound.max.x - bound.min.x),
                           bound.min.y + along(random) * (bound.max.y - bound.min.y),
                           bound.min.z + along(random) * (bound.max.z - bound.min.z)};
            tRayHitInfo cached, walked;
            const int a = terrain->HitCache(s, e, cached), b = terrain->RayHit(s, e, walked);
            ++compared;
            ASSERT_EQ(b, a) << box << " " << ray;
            // Points are compared only on a hit, when both calls have filled them in.
            if (a) EXPECT_LT(VectLen(cached.point - walked.point), 1e-2f);
        }
    }
    // 300 boxes of 10 segments each; a smaller count would mean that part of the comparison was
    // skipped.
    EXPECT_EQ(3000, compared);
}

TEST_F(TerrainRays, HitCacheBoxesAboveTooLargeOrOffTheGrid)
{
    tRayHitInfo hit;
    const tVect3 over = terrain->GetPos() + tVect3{20.0f, 0.0f, 20.0f};
    const tVect3 down{over.x, -1000.0f, over.z};
    const tVect3 high{over.x, 1000.0f, over.z};
    // Entirely above the surface: nothing to test.
    terrain->SetHitCache(tAABB(tVect3{over.x, 500.0f, over.z}, 2.0f));
    // The same segment is a hit further down, once the box reaches the surface: HitCache answers
    // for the prepared box, not for the whole length of the segment.
    EXPECT_EQ(0, terrain->HitCache(high, down, hit));
    // 129 cells and more behave as RayHit, even after the empty box.
    terrain->SetHitCache(tAABB(over, 12.0f * desc.unitSize.x, 2000.0f, 12.0f * desc.unitSize.z));
    EXPECT_EQ(terrain->RayHit(high, down, hit), terrain->HitCache(high, down, hit));
    EXPECT_EQ(1, terrain->HitCache(high, down, hit));
    // Exactly 128 cells (16 × 8) are cached.
    const tVect3 corner = terrain->GetPos() + tVect3{0.5f, 0.0f, 0.5f};
    // The box starts inside the first cell and ends 15 columns and 7 rows later, so it touches 16
    // columns and 8 rows, the largest count that is still cached.
    terrain->SetHitCache(
        tAABB(corner, corner + tVect3{15.0f * desc.unitSize.x, 100.0f, 7.0f * desc.unitSize.z}));
    const tVect3 inside = corner + tVect3{8.0f, 0.0f, 8.0f};
    EXPECT_EQ(1, terrain->HitCache(inside + tVect3{0, 200, 0}, inside - tVect3{0, 200, 0}, hit));
    // A ray leaving the grid is answered by RayHit.
    const tVect3 off = terrain->GetPos() - tVect3{5.0f, 0.0f, 0.0f};
    EXPECT_EQ(terrain->RayHit(off + tVect3{0, 200, 10}, inside - tVect3{0, 200, 0}, hit),
              terrain->HitCache(off + tVect3{0, 200, 10}, inside - tVect3{0, 200, 0}, hit));
}

// Vertical segments follow a rule of their own: going up, they neither hit nor block, while a
// slanted segment going up does block.
TEST_F(TerrainRays, VerticalSegmentsHitAndBlockOnlyDownward)
{
    const tVect3 p = terrain->GetPos() + tVect3{21.0f, 0.0f, 9.0f};
    float h = 0.0f;
    ASSERT_EQ(1, terrain->GetHeight(p.x, p.z, h));
    const tVect3 above{p.x, h + 10.0f, p.z}, below{p.x, h - 10.0f, p.z};
    tRayHitInfo hit;
    ASSERT_EQ(1, terrain->RayHit(above, below, hit));
    EXPECT_NEAR(h, hit.point.y, 1e-4f);
    // A terrain hit carries -1 as its surface.
    EXPECT_EQ(-1, hit.surface);
    EXPECT_EQ(0, terrain->RayHit(below, above, hit));
    EXPECT_EQ(0, terrain->Point2Point(above, below));
    EXPECT_EQ(1, terrain->Point2Point(below, above));
    // A slanted segment from below to above is blocked but never hit: hits come only from above.
    const tVect3 slantedUp{p.x + 3.0f, h + 500.0f, p.z + 2.0f};
    EXPECT_EQ(0, terrain->RayHit(below, slantedUp, hit));
    EXPECT_EQ(0, terrain->Point2Point(below, slantedUp));
}

TEST_F(TerrainRays, CutOutCellsAreTransparentToEverySegment)
{
    // The cut-out node covers cells 4..7 × 8..11 of block (0, 0).
    const tVect3 hole = terrain->GetPos() + tVect3{5.5f * desc.unitSize.x, 0.0f, 9.5f * desc.unitSize.z};
    const tVect3 high{hole.x, 1000.0f, hole.z}, low{hole.x, -1000.0f, hole.z};
    tRayHitInfo hit;
    EXPECT_EQ(0, terrain->RayHit(high, low, hit));
    EXPECT_EQ(1, terrain->Point2Point(high, low));
    // The small offset makes the segment slanted, so it is not handled as a vertical one, yet it
    // stays within the cut-out over its whole length.
    const tVect3 slantedEnd = low + tVect3{0.5f, 0.0f, 0.5f};
    EXPECT_EQ(0, terrain->RayHit(high, slantedEnd, hit));
    EXPECT_EQ(1, terrain->Point2Point(high, slantedEnd));
    terrain->SetHitCache(tAABB(hole, 1.0f, 1000.0f, 1.0f));
    EXPECT_EQ(0, terrain->HitCache(high, slantedEnd, hit));
}

TEST_F(TerrainRays, SegmentsLeavingFromTheGridEdgeToFarAwayTouchNothing)
{
    // From exactly the grid's first edge far out: the walk must not follow it out of the grid.
    const tVect3 edge = terrain->GetPos() + tVect3{0.0f, 100.0f, 10.0f};
    // The start lies exactly on the x-minimum edge and the segment heads outwards, so no cell is
    // crossed even though it drops by 200. Its far end is also well beyond what an int cell index
    // can hold.
    const tVect3 far = edge + tVect3{-1e30f, -200.0f, 1e29f};
    tRayHitInfo hit;
    EXPECT_EQ(0, terrain->RayHit(edge, far, hit));
    EXPECT_EQ(1, terrain->Point2Point(edge, far));
}

TEST_F(TerrainRays, DirectionWordsAreWrittenEvenOnAMiss)
{
    tRayHitInfo hit;
    // The start is far above the hill, so both short segments miss, the downward one included.
    const tVect3 s = terrain->GetPos() + tVect3{10.0f, 5000.0f, 10.0f};
    EXPECT_EQ(0, terrain->RayHit(s, s + tVect3{-3.0f, 1.0f, -4.0f}, hit));
    // Octant bits mark negative components: 1 for x, 2 for y, 4 for z. For (-3, 1, -4) that gives
    // 1 + 4 = 5.
    EXPECT_EQ(1 + 4, hit.octant);
    EXPECT_EQ(3, hit.quadrant);
    // Reuses the same hit, so the words of the first call must be overwritten and not merely added
    // to.
    EXPECT_EQ(0, terrain->RayHit(s, s + tVect3{3.0f, -1.0f, 4.0f}, hit));
    EXPECT_EQ(2, hit.octant);
    EXPECT_EQ(0, hit.quadrant);
}
} // namespace
