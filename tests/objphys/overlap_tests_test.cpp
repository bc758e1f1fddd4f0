// The swept sphere against planes and the level's polygons, the polygon tests, the column test
// and GJK with its contact.
#include "quorblet/bsp_tree.h"
#include "quorblet/collision.h"
#include "quorblet/phys_math.h"
#include "quorblet/physics_object_overlap.h"

#include "level_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// The plane is y = 0 facing up, so the signed distance of a point from it is simply the point's y.
const _tPlane kFloorPlane{{0, 1, 0}, 0.0f, 1, 0};

_tBox TurnedBox(const tVect3& centre, float hx, float hy, float hz, const m3x3& axes = i3x3)
{
    _tBox box;
    MakeBox(hx, hy, hz, box);
    // The centre is set after MakeBox has filled the box and before TransformBoxAbs takes the
    // whole box as its input.
    box.center = centre;
    TransformBoxAbs(box, axes);
    return box;
}

// The floor surface of the builder room, whose plane is y = 0 facing up.
int FloorSurface(const cBspTree& tree)
{
    // The first upward surface through y = 0 wins. With no such surface the answer is -1, which
    // must be tested before it is used as a surface number.
    const tBspLevel& level = tree.Level();
    for (size_t s = 0; s < level.surfs.size(); ++s)
    {
        const _tPlane& plane = level.planes[static_cast<size_t>(level.surfs[s].plane)];
        if (plane.normal.y > 0.99f && std::fabs(plane.d) < 1e-4f) return static_cast<int>(s);
    }
    return -1;
}
} // namespace

TEST(SweptSphere, PlaneHitsByWhereTheSweepMeetsThePlane)
{
    struct tCase
    {
        float from, to;
        int hit;
        float depth, pointY;
    } cases[] = {
        {0.3f, 0.1f, 1, 0.2f, 0.1f},  // reaching it at the start: the start's depth, at the end
        {2.0f, -1.0f, 1, 0.0f, 0.5f}, // reaching it on the way: where the centre is r above it
        {-0.1f, 3.0f, 0, 0, 0},       // from behind: one-sided
        {3.0f, 2.0f, 0, 0, 0},        // never near
    };
    // With radius 0.5, the first sphere starts at height 0.3 and so is 0.5 - 0.3 = 0.2 deep, while
    // its point is taken at the end height 0.1. The second meets the plane half way, at (2 - 0.5)
    // / 3, so its depth is 0 and its point lies at 0.5.
    for (const tCase& c : cases)
    {
        cPlaneHitStack hits;
        EXPECT_EQ(c.hit,
                  SweptSphereOnPlane(tVect3(1, c.from, 2), tVect3(1, c.to, 2), 0.5f, kFloorPlane, hits));
        // An assertion that stops the test, because the lines below read entry 0 and a missing hit
        // would leave it unset.
        ASSERT_EQ(c.hit, hits.count);
        if (!c.hit) continue;
        EXPECT_NEAR(c.depth, hits.depths[0], 1e-5f);
        EXPECT_NEAR(c.pointY, hits.points[0].y, 1e-5f);
        EXPECT_EQ(1.0f, hits.normals[0].y);
    }
    // The last sweep starts 0.3 above the plane and would count as a hit by the first case above.
    // It answers 0 here because the stack has no room, and the count must not run past the
    // capacity.
    cPlaneHitStack full;
    for (int i = 0; i < cPlaneHitStack::kCapacity; ++i)
        ASSERT_EQ(1, full.Push(0.0f, nullVect, kFloorPlane));
    EXPECT_EQ(0, SweptSphereOnPlane(tVect3(0, 0.3f, 0), nullVect, 0.5f, kFloorPlane, full));
    EXPECT_EQ(cPlaneHitStack::kCapacity, full.count);
}

TEST(SweptSphere, LevelHitsMatchASampledSweep)
{
    test::cCurrentLevel level(test::kRoom);
    cBspTree& tree = level.Tree();
    const int floor = FloorSurface(tree);
    ASSERT_GE(floor, 0);
    // Edge margins: accepted up to twice the margin beyond an edge.
    EXPECT_EQ(1, PointInPolygonByEdges(tree, floor, 0.1f, tVect3(10.15f, 0, 5)));
    // The limit is 2 * 0.1 = 0.2 beyond the edge at x = 10, so 10.15 is accepted and 10.25 is not.
    EXPECT_EQ(0, PointInPolygonByEdges(tree, floor, 0.1f, tVect3(10.25f, 0, 5)));
    EXPECT_EQ(1, PointInPolygonByAngles(tree, tVect3(5, 0, 5), floor));
    EXPECT_EQ(0, PointInPolygonByAngles(tree, tVect3(11, 0, 5), floor));

    std::mt19937 random(3);
    std::uniform_real_distribution<float> inside(1.0f, 9.0f);
    for (int n = 0; n < 20; ++n)
    {
        // Starts lie between 1.5 and 5.5 high and ends at -1, so each sweep begins clear of the
        // floor by more than r and crosses it on the way. That is why a depth of 0 is expected
        // below.
        const tVect3 start(inside(random), inside(random) * 0.5f + 1.0f, inside(random));
        const tVect3 end(inside(random), -1.0f, inside(random));
        const float r = 0.4f;
        cPlaneHitStack hits;
        ASSERT_EQ(1, SweptSphereOnLeafs(&tree, start, end, r, hits));
        // The first sampled centre within r of the floor.
        tVect3 sampled = end;
        // A sweep is at most about 13 long, so one sample step is at most about 0.0013. This keeps
        // the sampling error under the 0.002 allowed below.
        for (int i = 0; i <= 10000; ++i)
        {
            const tVect3 p = start + (end - start) * (float(i) / 10000.0f);
            if (p.y <= r)
            {
                sampled = p;
                break;
            }
        }
        // The stack may also hold hits on other surfaces, so the floor's hit is picked by its
        // normal. Without this flag a sweep that missed the floor would pass with nothing
        // compared.
        bool found = false;
        for (int h = 0; h < hits.count; ++h)
            if (hits.normals[h].y > 0.99f)
            {
                found = true;
                EXPECT_NEAR(0.0f, hits.depths[h], 1e-5f);
                EXPECT_LT(VectLen(hits.points[h] - sampled), 0.002f);
            }
        EXPECT_TRUE(found) << "the floor is met";
    }
}

TEST(ColumnTest, ASpanOverAPointMeetsTheBox)
{
    const tAABB box(0, 0, 0, 2, 2, 2);
    // The span is given in world heights and the point's own y plays no part: at y = 50 the span
    // -1..0 still meets the box by touching its bottom. Touching counts in height, as 2..3 shows
    // at the top, but not at the sides.
    EXPECT_EQ(1, ColumnInBox(tVect3(1, 50, 1), box, -1.0f, 0.0f));
    EXPECT_EQ(1, ColumnInBox(tVect3(1, 0, 1), box, 2.0f, 3.0f));
    EXPECT_EQ(0, ColumnInBox(tVect3(1, 0, 1), box, 2.1f, 3.0f));
    EXPECT_EQ(0, ColumnInBox(tVect3(2, 0, 1), box, 0.0f, 1.0f)) << "strictly inside in x";
    EXPECT_EQ(0, ColumnInBox(tVect3(1, 0, -0.5f), box, 0.0f, 1.0f));
}

TEST(Gjk, SeparatedAndOverlappingBoxesAndTheContactOfTheWitness)
{
    tVect3 pa, pb;
    // Both half sizes along x add up to 2, so centres 2.5 apart leave a gap of 0.5 and centres 1.5
    // apart overlap by 0.5.
    EXPECT_EQ(0, GjkBoxBox(TurnedBox(nullVect, 1, 1, 1), TurnedBox(tVect3(2.5f, 0, 0), 1, 1, 1), pa, pb));
    EXPECT_EQ(1, GjkBoxBox(TurnedBox(nullVect, 1, 1, 1), TurnedBox(tVect3(1.5f, 0, 0), 1, 1, 1), pa, pb));

    const _tBox a = TurnedBox(nullVect, 2, 1, 1);
    tVect3 n;
    // The witness lies at 1.8 of 2 along x but at 0.1 of 1 along y, so the x face is chosen. The
    // depth is what is left to that face, 2 - 1.8 = 0.2.
    BoxContactNormal(a, tVect3(1.8f, 0.1f, 0), n);
    EXPECT_NEAR(1.0f, n.x, 1e-6f);
    EXPECT_NEAR(0.2f, BoxContactDepth(a, tVect3(1.8f, 0.1f, 0), n), 1e-5f);
    // A flat box: its zero half extent is not divided by.
    const _tBox flat = TurnedBox(nullVect, 1, 0, 1);
    BoxContactNormal(flat, tVect3(0.2f, 0.0f, 0.1f), n);
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));

    // A component of 0.954 is close enough to an axis to snap, and the others become exactly 0.
    // The pair 0.6 and 0.8 is not, and keeps its direction.
    tVect3 v(0.3f, 0.954f, 0);
    SnapToAxes(v);
    EXPECT_EQ(tVect3(0, 1, 0).y, v.y);
    EXPECT_EQ(0.0f, v.x);
    tVect3 kept(0.6f, 0.8f, 0);
    SnapToAxes(kept);
    EXPECT_NEAR(0.6f, kept.x, 1e-6f);
}

TEST(Gjk, AgreesWithTheSeparatingAxisTestOnTurnedBoxes)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> size(0.2f, 1.5f);
    int overlaps = 0;
    for (int n = 0; n < 400; ++n)
    {
        m3x3 ra, rb;
        AxisAngleToMat3x3(tVect3(unit(random), unit(random), unit(random)), ra, unit(random) * 180.0f);
        AxisAngleToMat3x3(tVect3(unit(random), unit(random), unit(random)), rb, unit(random) * 180.0f);
        const _tBox a = TurnedBox(nullVect, size(random), size(random), size(random), ra);
        const _tBox b = TurnedBox(tVect3(unit(random), unit(random), unit(random)) * 2.5f, size(random),
                                  size(random), size(random), rb);
        _tColision sat{}, gjk{};
        // The separating axis test gives the reference answer, and its depth tells which overlaps
        // are too thin to compare.
        const int expected = BoxVsBox(a, b, a.center, b.center, sat, 0);
        // Near-touching pairs may fall either way within the tests' tolerances.
        if (expected && sat.depth < 0.01f) continue;
        const int got = BoxVsBoxGjk(a, b, gjk);
        if (!expected)
        {
            // Despite its name this copy is smaller: each half size loses 0.01, and the smallest
            // possible, 0.2, stays positive. GJK may call a barely separated pair overlapping, so
            // the test fails only if the overlap survives the shrinking.
            _tBox grown = b;
            for (float& h : grown.halfSize)
                h -= 0.01f;
            TransformBox(grown);
            _tColision ignored{};
            if (BoxVsBoxGjk(a, grown, ignored)) ADD_FAILURE() << "pair " << n << " overlaps only for GJK";
            continue;
        }
        overlaps += got;
        EXPECT_EQ(1, got) << "pair " << n;
        EXPECT_NEAR(1.0f, VectLen(gjk.normal), 1e-4f);
        EXPECT_GE(gjk.depth, 0.0f);
    }
    // Guards against a run in which nearly all pairs were separated or skipped, which would leave
    // the normal and depth checks almost unused.
    EXPECT_GT(overlaps, 20);
}
