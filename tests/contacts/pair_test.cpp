// The pair tests of the contact generator: the documented cases of each, random configurations
// against brute-force references and the landed primitive box test, and shapes holding numbers
// that are not finite or too large.
#include "contact_fixtures.h"
#include "physics/contacts/pair_tests.h"
#include "quorblet/collision.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace contact_test;

// Calls each pair test directly with two placed shapes, an output array and its capacity, then
// checks the returned count and the contacts written. Fixed layouts pin down positions, depths and
// normals; random ones are compared with slower distance and overlap references; spoiled shapes
// must yield nothing. The side a normal points to depends on the pair: into the first shape for
// two spheres, two boxes or two cylinders, but into the second when a sphere or a cylinder meets a
// box, or a cylinder meets a sphere. Swapping the arguments therefore changes what a test should
// expect.
constexpr float kEps = 1e-4f;

void ExpectVect(const tVect3& actual, const tVect3& expected, float tolerance = kEps)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Contact is inclusive: radii 1 + 1 at distance 2 give one contact of depth 0, and 0.0001 more
// gives none. With both centres in one place there is no direction to derive, so the normal falls
// back to the x axis and the depth is the full sum of the radii, 1 + 0.5 = 1.5.
TEST(SpherePairs, TwoSpheresTouchingCoincidentAndApart)
{
    tPhysContactGeomParam c[3];
    auto a = MakeSphere(1.0f, tPose({0, 0, 0}));
    auto b = MakeSphere(1.0f, tPose({2, 0, 0}));
    ASSERT_EQ(TestSphereSphere(*a, *b, c, 3), 1);
    EXPECT_NEAR(c[0].depth, 0.0f, kEps);
    ExpectVect(Pos(c[0]), {1, 0, 0});
    ExpectVect(Normal(c[0]), {-1, 0, 0}); // into the first sphere

    auto far = MakeSphere(1.0f, tPose({2.0001f, 0, 0}));
    EXPECT_EQ(TestSphereSphere(*a, *far, c, 3), 0);

    auto same = MakeSphere(0.5f, tPose({0, 0, 0}));
    ASSERT_EQ(TestSphereSphere(*a, *same, c, 3), 1);
    ExpectVect(Normal(c[0]), xAxis);
    EXPECT_FLOAT_EQ(c[0].depth, 1.5f);
}

TEST(SpherePairs, SphereAgainstPlaneAndBox)
{
    tPhysContactGeomParam c[3];
    auto floor = MakePlane(yAxis, 0.0f);
    // The centre lies 3 below the plane, six times the radius, so a test on the absolute distance
    // would miss it.
    auto deep = MakeSphere(0.5f, tPose({0, -3, 0}));
    ASSERT_EQ(TestSpherePlane(*deep, *floor, c, 3), 1);
    EXPECT_GT(c[0].depth, 1.0f); // far behind the plane still gives a contact
    ExpectVect(Normal(c[0]), yAxis);

    // Centre 0.25 inside the +x face of a cube of side 2.
    auto cube = MakeBox({2, 2, 2}, tPose({0, 0, 0}));
    // With the centre inside, the nearest face decides: it is 0.25 away, so the depth is radius
    // plus that distance, 1 + 0.25 = 1.25, and the contact sits at the sphere's centre.
    auto inside = MakeSphere(1.0f, tPose({0.75f, 0, 0}));
    ASSERT_EQ(TestSphereBox(*inside, *cube, c, 3), 1);
    ExpectVect(Normal(c[0]), {-1, 0, 0});
    EXPECT_NEAR(c[0].depth, 1.25f, kEps);
    ExpectVect(Pos(c[0]), {0.75f, 0, 0});

    // With the centre outside, the closest point of the box is the contact: (1, 0.2, 0) is 0.3
    // away, leaving a depth of 0.5 - 0.3 = 0.2.
    auto outside = MakeSphere(0.5f, tPose({1.3f, 0.2f, 0}));
    ASSERT_EQ(TestSphereBox(*outside, *cube, c, 3), 1);
    ExpectVect(Normal(c[0]), {-1, 0, 0}); // into the box
    EXPECT_NEAR(c[0].depth, 0.2f, kEps);
    ExpectVect(Pos(c[0]), {1.0f, 0.2f, 0});
}

TEST(BoxPlanePair, FlatCubeGivesFourCornersAndBalancedCubeOne)
{
    tPhysContactGeomParam c[4];
    auto floor = MakePlane(yAxis, 0.0f);
    // The cube's half size is 0.5, so a centre at 0.4 puts its four lower corners 0.1 under the
    // floor.
    auto flat = MakeBox({1, 1, 1}, tPose({0, 0.4f, 0}));
    ASSERT_EQ(TestBoxPlane(*flat, *floor, c, 4), 4);
    int corners = 0;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(c[i].depth, 0.1f, kEps);
        EXPECT_NEAR(c[i].pos[1], -0.1f, kEps);
        ExpectVect(Normal(c[i]), yAxis);
        // Each contact sets one of four bits, chosen by the signs of x and z. The sum 15 therefore
        // proves four different corners, where a repeated corner would leave a bit clear.
        corners |= 1 << ((c[i].pos[0] > 0.0f) + 2 * (c[i].pos[2] > 0.0f));
    }
    EXPECT_EQ(corners, 15);
    EXPECT_EQ(TestBoxPlane(*flat, *floor, c, 3), 3);
    EXPECT_EQ(TestBoxPlane(*flat, *floor, c, 2), 2);

    // Tilted a little: each corner is as deep as it lies below the plane.
    auto tilted = MakeBox({1, 1, 1}, tPose({0, 0.45f, 0}, {1, 0, 2}, 0.05f));
    // All four lower corners stay under the floor: the face starts 0.05 below, and the tilt lifts
    // a corner by at most about 0.67 * 0.05 = 0.034.
    ASSERT_EQ(TestBoxPlane(*tilted, *floor, c, 4), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(c[i].depth, -c[i].pos[1], kEps) << i;

    // On a corner: the body diagonal upright, 0.05 into the floor.
    const float reach = 0.5f * std::sqrt(3.0f);
    // The angle is the one between a cube's body diagonal and its edge, so the turn brings one
    // corner straight below the centre. The next corners are about 0.58 higher, well clear of the
    // floor, which is why a single contact is expected although there is room for three.
    auto balanced =
        MakeBox({1, 1, 1}, tPose({0, reach - 0.05f, 0}, {1, 0, -1}, std::acos(1.0f / std::sqrt(3.0f))));
    ASSERT_EQ(TestBoxPlane(*balanced, *floor, c, 3), 1);
    EXPECT_NEAR(c[0].depth, 0.05f, 1e-3f);
}

TEST(BoxBoxPair, EdgeSeparatedBoxesGiveNoContact)
{
    tPhysContactGeomParam c[3];
    // Every face axis overlaps by 0.05; an edge axis separates the cubes by 0.05.
    auto a = MakeBox({1, 1, 1}, tPose({0, 0, 0}, {1, 1, 0}, 0.7f));
    auto b = MakeBox({1, 1, 1}, tPose({-0.554f, 1.031f, 0.796f}, {0, 1, 1}, 0.9f));
    // The bounds must touch, or the zero below could come from a rejection by bounds and say
    // nothing about the edge axes.
    ASSERT_TRUE(a->GetBound().Touch(b->GetBound()));
    EXPECT_EQ(TestBoxBox(*a, *b, c, 3), 0);
}

TEST(BoxBoxPair, CrossedEdgesMeetInOnePoint)
{
    tPhysContactGeomParam c[3];
    const float edge = std::sqrt(0.5f);
    auto a = MakeBox({1, 1, 1}, tPose({0, 0, 0}, zAxis, 0.785398f));
    // Each cube is turned 45 degrees, so an edge lies sqrt(0.5) = 0.7071 from its centre: the
    // first has its top edge along z, the second its bottom edge along x. Placing the centres 0.02
    // closer than two such reaches makes the edges cross by 0.02, with the contact midway at
    // 0.7071 - 0.01.
    auto b = MakeBox({1, 1, 1}, tPose({0, 2 * edge - 0.02f, 0}, xAxis, 0.785398f));
    ASSERT_EQ(TestBoxBox(*a, *b, c, 3), 1);
    ExpectVect(Pos(c[0]), {0, edge - 0.01f, 0}, 1e-3f);
    EXPECT_NEAR(c[0].depth, 0.02f, 1e-3f);
    ExpectVect(Normal(c[0]), {0, -1, 0}, 1e-3f); // into the first box
}

TEST(BoxBoxPair, SmallCubeOnLargeBoxCullsToTheRoomKeepingTheDeepest)
{
    tPhysContactGeomParam c[3];
    auto base = MakeBox({4, 1, 4}, tPose({0, 0, 0}));
    // Slightly tilted so one corner is deepest.
    auto small = MakeBox({1, 1, 1}, tPose({0.3f, 0.98f, 0.2f}, {1, 0, 1}, 0.02f));
    // Four corners lie under the top of the base, with depths from about 0.006 to 0.034 because of
    // the tilt. With room for three, one has to go, and it must not be the deepest, since that one
    // tells how far the boxes have to be parted.
    const int n = TestBoxBox(*small, *base, c, 3);
    ASSERT_EQ(n, 3);
    float deepest = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        ExpectVect(Normal(c[i]), yAxis, 1e-3f); // into the small (first) box
        deepest = std::max(deepest, c[i].depth);
    }
    // The same pair with ample room shows the uncut set, whose largest depth the cut set must
    // still contain.
    tPhysContactGeomParam all[8];
    const int every = TestBoxBox(*small, *base, all, 8);
    EXPECT_EQ(every, 4);
    float deepestOfAll = 0.0f;
    for (int i = 0; i < every; ++i)
        deepestOfAll = std::max(deepestOfAll, all[i].depth);
    EXPECT_FLOAT_EQ(deepest, deepestOfAll);
    EXPECT_EQ(TestBoxBox(*small, *base, c, 0), 0);
}

TEST(BoxBoxPair, StackedBoxesGiveFaceContacts)
{
    tPhysContactGeomParam c[3];
    // The lower box is the first argument here, so the normal points down into it; in the test
    // above the upper box came first and the normal pointed up. The depth is 0.5 + 0.5 - 0.99 =
    // 0.01.
    auto lower = MakeBox({1, 1, 1}, tPose({0, 0, 0}));
    auto upper = MakeBox({1, 1, 1}, tPose({0.1f, 0.99f, 0.05f}, yAxis, 0.3f));
    EXPECT_EQ(TestBoxBox(*lower, *upper, c, 3), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(c[i].depth, 0.01f, 1e-4f);
        ExpectVect(Normal(c[i]), {0, -1, 0}, 1e-4f);
    }
}

// Rebuilds a collision box in the form the primitive test takes. GetDims gives full sizes while
// this MakeBox overload wants half sizes, hence the 0.5 factors. TransformBox comes last, when the
// centre and axes have been filled in.
_tBox Primitive(const cCollBox& box)
{
    _tBox out;
    MakeBox(0.5f * box.GetDims().x, 0.5f * box.GetDims().y, 0.5f * box.GetDims().z, out);
    out.center = box.Position();
    for (int i = 0; i < 3; ++i)
        out.axis[i] = box.Axis(i);
    TransformBox(out);
    return out;
}

// Every contact lies on one box and no deeper than its depth in the other, the depth is the least
// overlap (within the edge bias) and moving the first box along the normal by the largest depth
// separates the pair; the landed primitive test agrees on whether they touch.
TEST(BoxBoxPair, RandomPairsAgreeWithTheReferences)
{
    cDice dice(53);
    int touching = 0;
    for (int round = 0; round < 400; ++round)
    {
        auto a = MakeBox(dice.Vect(0.3f, 2.0f), dice.Pose(0.2f));
        auto b = MakeBox(dice.Vect(0.3f, 2.0f), dice.Pose(1.6f));
        // The reference is signed: positive is how far the boxes overlap, negative means they are
        // apart.
        const double overlap = BoxOverlap(*a, *b);
        tPhysContactGeomParam c[3];
        const int n = TestBoxBox(*a, *b, c, 3);
        // Within 0.001 of touching, rounding alone can decide the answer, so such rounds are not
        // judged.
        if (std::fabs(overlap) < 1e-3) continue;
        _tColision primitive{};
        const _tBox pa = Primitive(*a), pb = Primitive(*b);
        EXPECT_EQ(n > 0, overlap > 0.0) << "round " << round;
        // The primitive test is held to a wider margin of 0.02; closer calls are left to the
        // overlap reference alone.
        if (std::fabs(overlap) > 0.02)
        {
            EXPECT_EQ(BoxVsBox(pa, pb, nullVect, nullVect, primitive, 0) != 0, overlap > 0.0)
                << "round " << round;
        }
        if (n == 0) continue;
        ++touching;
        float deepest = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_GE(c[i].depth, 0.0f);
            // The 5 percent is the room left for the edge bias: an overlap of 0.1 allows a depth
            // of up to 0.106.
            EXPECT_LE(c[i].depth, 1.05 * overlap + 1e-3) << "round " << round;
            EXPECT_NEAR(VectLen(Normal(c[i])), 1.0f, 1e-4f);
            const double da = PointBoxDistance(Pos(c[i]), *a), db = PointBoxDistance(Pos(c[i]), *b);
            // The smaller distance shows that the point belongs to one of the boxes, the larger
            // that it is no further from the other than the reported depth; both allow 0.002 for
            // rounding.
            EXPECT_LE(std::min(da, db), 2e-3) << "round " << round;
            EXPECT_LE(std::max(da, db), c[i].depth + 2e-3) << "round " << round;
            deepest = std::max(deepest, c[i].depth);
        }
        // The normal points into the first box, so adding it moves that box away from the second.
        // The first contact's normal serves for the whole set, with the largest depth as the
        // distance, plus 0.002 so that the result is clearly apart.
        const tPose moved(a->Position() + Normal(c[0]) * (deepest + 2e-3f));
        auto shifted = MakeBox(a->GetDims(), moved);
        Place(*shifted, moved);
        // The pose above carries only a position, so the original rotation is copied over; without
        // it a differently turned box would be checked.
        shifted->SetRot(a->GetRot());
        EXPECT_LT(BoxOverlap(*shifted, *b), 1e-4) << "round " << round;
    }
    // Guards against a hollow pass: rounds without contact skip the checks above, so more than 100
    // of the 400 must touch.
    EXPECT_GT(touching, 100);
}

TEST(CylinderPairs, LyingFlatOnAPlaneAndSunkDeep)
{
    tPhysContactGeomParam c[3];
    auto floor = MakePlane(yAxis, 0.0f);
    auto lying = MakeCylinder(0.5f, 2.0f, 0, tPose({0, 0.4f, 0}));
    // The cylinder lies along x at height 0.4 with radius 0.5, so each cap centre gives a contact
    // 0.1 deep, and the two are one length, 2, apart.
    ASSERT_EQ(TestCylPlane(*lying, *floor, c, 3), 2);
    EXPECT_NEAR(c[0].depth, 0.1f, kEps);
    EXPECT_NEAR(c[1].depth, 0.1f, kEps);
    EXPECT_NEAR(std::fabs(c[0].pos[0] - c[1].pos[0]), 2.0f, kEps);
    EXPECT_NEAR(c[0].pos[1], -0.1f, kEps);
    EXPECT_EQ(TestCylPlane(*lying, *floor, c, 1), 1);

    // A plane bounds a half-space: a cap centre more than the radius below still touches.
    auto sunk = MakeCylinder(0.5f, 2.0f, 1, tPose({0, -0.1f, 0}));
    // The upper cap centre is at 0.9, more than the radius above the plane, so it adds no contact.
    // The lower one gives 1.1 + 0.5 = 1.6.
    ASSERT_EQ(TestCylPlane(*sunk, *floor, c, 3), 1); // the lower cap centre lies 1.1 below
    EXPECT_NEAR(c[0].depth, 1.6f, kEps);
    EXPECT_NEAR(c[0].pos[1], -1.6f, kEps);
    ExpectVect(Normal(c[0]), yAxis);
    // Both caps under: two contacts, their depth capped at the capsule's extent (2r + L).
    auto buried = MakeCylinder(0.5f, 2.0f, 1, tPose({0, -5.0f, 0}, zAxis, 0.3f));
    // Uncapped, the depths would be about 6.46 and 4.54; the limit is 2 * 0.5 + 2 = 3 for both. As
    // the depths are then equal, the order can only be checked by position.
    ASSERT_EQ(TestCylPlane(*buried, *floor, c, 3), 2);
    EXPECT_FLOAT_EQ(c[0].depth, 3.0f);
    EXPECT_FLOAT_EQ(c[1].depth, 3.0f);
    EXPECT_LT(c[0].pos[1], c[1].pos[1]); // the deeper cap first
}

TEST(CylinderPairs, SphereBeyondTheCapMeetsTheCapCentre)
{
    tPhysContactGeomParam c[3];
    auto cylinder = MakeCylinder(0.5f, 2.0f, 1, tPose({0, 0, 0}));
    // The nearest point of the axis is its upper end (0, 1, 0), so the offset is (0.3, 0.7, 0),
    // about 0.762 long, and the depth is 1 - 0.762 = 0.238. Measuring sideways from an endless
    // axis would give 0.7 instead.
    auto sphere = MakeSphere(0.5f, tPose({0.3f, 1.7f, 0}));
    ASSERT_EQ(TestCylSph(*cylinder, *sphere, c, 3), 1);
    const tVect3 expected = Unit(tVect3{0.3f, 0.7f, 0});
    ExpectVect(Normal(c[0]), expected); // into the sphere
    EXPECT_NEAR(c[0].depth, 1.0f - VectLen(tVect3{0.3f, 0.7f, 0}), kEps);
}

TEST(CylinderPairs, CrossedAndParallelCylinders)
{
    tPhysContactGeomParam c[3];
    auto a = MakeCylinder(0.5f, 2.0f, 0, tPose({0, 0, 0}));
    // The axes cross at right angles 0.9 apart, so the depth is 0.5 + 0.5 - 0.9 = 0.1 and the
    // contact lies halfway between them, at 0.45.
    auto crossed = MakeCylinder(0.5f, 2.0f, 2, tPose({0, 0.9f, 0}));
    ASSERT_EQ(TestCylCyl(*a, *crossed, c, 3), 1);
    ExpectVect(Pos(c[0]), {0, 0.45f, 0});
    ExpectVect(Normal(c[0]), {0, -1, 0});
    EXPECT_NEAR(c[0].depth, 0.1f, kEps);

    auto parallel = MakeCylinder(0.5f, 2.0f, 0, tPose({1.0f, 0.9f, 0}));
    // The axes cover x from -1 to 1 and from 0 to 2, so they run side by side from 0 to 1. With
    // room for two, the contacts mark both ends of that stretch; with room for one, its middle at
    // 0.5 stands in for them.
    ASSERT_EQ(TestCylCyl(*a, *parallel, c, 3), 2);
    EXPECT_NEAR(c[0].pos[0], 0.0f, kEps);
    EXPECT_NEAR(c[1].pos[0], 1.0f, kEps);
    ASSERT_EQ(TestCylCyl(*a, *parallel, c, 1), 1);
    EXPECT_NEAR(c[0].pos[0], 0.5f, kEps);
}

// Random capsules against capsules, boxes and spheres: the depth is the radii less the distance
// that a ternary search on the convex distance finds, and the normal points the documented way.
TEST(CylinderPairs, RandomPairsAgreeWithBruteForceDistances)
{
    cDice dice(7);
    int touching = 0;
    for (int round = 0; round < 300; ++round)
    {
        auto cyl =
            MakeCylinder(dice.Uniform(0.1f, 0.6f), dice.Uniform(0.2f, 2.0f), round % 3, dice.Pose(0.2f));
        tVect3 e1, e2;
        CapsuleEnds(*cyl, e1, e2);
        tPhysContactGeomParam c[3];

        auto other = MakeCylinder(dice.Uniform(0.1f, 0.6f), dice.Uniform(0.2f, 2.0f), 1, dice.Pose(1.2f));
        tVect3 f1, f2;
        CapsuleEnds(*other, f1, f2);
        // The gap between the surfaces is the distance of the axes less both radii; below zero the
        // shapes overlap, and the expected depth is its negation.
        const double gap = SegmentSegmentDistance(e1, e2, f1, f2) - cyl->GetRadius() - other->GetRadius();
        // Room for one keeps the count at 0 or 1, so the sum in touching counts rounds, not
        // contacts.
        const int n = TestCylCyl(*cyl, *other, c, 1);
        if (std::fabs(gap) > 1e-3)
        {
            ASSERT_EQ(n > 0, gap < 0.0) << "round " << round;
            if (n)
            {
                EXPECT_NEAR(c[0].depth, -gap, 2e-3) << "round " << round;
            }
            touching += n;
        }

        auto box = MakeBox(dice.Vect(0.2f, 1.5f), dice.Pose(1.2f));
        const double boxGap = SegmentBoxDistance(e1, e2, *box) - cyl->GetRadius();
        if (boxGap > 1e-3 || boxGap < -1e-3)
        {
            const int m = TestCylBox(*cyl, *box, c, 3);
            ASSERT_EQ(m > 0, boxGap < 0.0) << "round " << round;
            // Depth is only defined while the axis stays outside the box.
            if (m && SegmentBoxDistance(e1, e2, *box) > 1e-3)
            {
                EXPECT_NEAR(c[0].depth, -boxGap, 2e-3) << "round " << round;
                // The contact seen from the cylinder's centre gives the rough direction of the
                // box. The normal must not point against it, which would mean that it was flipped.
                const tVect3 towardBox = Pos(c[0]) - cyl->Position();
                EXPECT_GT(Dot(Normal(c[0]), towardBox), -1e-3f) << "round " << round;
            }
        }

        auto sphere = MakeSphere(dice.Uniform(0.1f, 0.8f), dice.Pose(1.2f));
        const double sphereGap =
            PointSegmentDistance(sphere->Position(), e1, e2) - cyl->GetRadius() - sphere->GetRadius();
        if (std::fabs(sphereGap) > 1e-3)
        {
            const int m = TestCylSph(*cyl, *sphere, c, 3);
            ASSERT_EQ(m > 0, sphereGap < 0.0) << "round " << round;
            if (m)
            {
                EXPECT_NEAR(c[0].depth, -sphereGap, 1e-3) << "round " << round;
            }
        }
    }
    // Counts the cylinder pairs only; the box and sphere checks do not add to it.
    EXPECT_GT(touching, 30);
}

TEST(PairTests, NoRoomWritesNothing)
{
    // Each pair below overlaps, so a count of zero can only come from the capacity of zero.
    tPhysContactGeomParam c[1] = {};
    auto floor = MakePlane(yAxis, 0.0f);
    auto sphere = MakeSphere(1.0f, tPose({0, 0, 0}));
    auto box = MakeBox({1, 1, 1}, tPose({0, 0, 0}));
    auto cylinder = MakeCylinder(0.5f, 1.0f, 1, tPose({0, 0, 0}));
    EXPECT_EQ(TestSpherePlane(*sphere, *floor, c, 0), 0);
    EXPECT_EQ(TestSphereSphere(*sphere, *sphere, c, 0), 0);
    EXPECT_EQ(TestSphereBox(*sphere, *box, c, 0), 0);
    EXPECT_EQ(TestBoxPlane(*box, *floor, c, 0), 0);
    EXPECT_EQ(TestBoxBox(*box, *box, c, 0), 0);
    EXPECT_EQ(TestCylPlane(*cylinder, *floor, c, 0), 0);
    EXPECT_EQ(TestCylSph(*cylinder, *sphere, c, 0), 0);
    EXPECT_EQ(TestCylBox(*cylinder, *box, c, 0), 0);
    EXPECT_EQ(TestCylCyl(*cylinder, *cylinder, c, 0), 0);
}

// One shape of a pair, made overlapping the other, and the ways its numbers can be spoiled: each
// coordinate of its position, each entry of its rotation and each size (sizes through their
// setters, which refuse what is not finite, so with a finite value far out of range).
struct tShapeKind
{
    const char* name;
    // Builds a new shape at the given pose; spoiling alters a shape for good, so each case needs
    // its own.
    std::function<std::unique_ptr<cCollGeom>(const tPose&)> make;
};

using tSpoil = std::pair<std::string, std::function<void(cCollGeom&)>>;

// Lists the ways to spoil a shape of the given kind, each with a label for the failure message.
// The argument is only asked for its type: the functions take the shape to change as a parameter
// and capture index and value by copy, so they can be used on another shape of the same kind after
// this one is gone.
std::vector<tSpoil> Spoils(const cCollGeom& shape)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // The values fail in different ways: NaN makes comparisons false, the infinities turn into NaN
    // when subtracted, 1e30 is finite but its square overflows a float, and 2e6 has a harmless
    // square, so only a range limit can reject it.
    const float values[] = {kNaN, kInf, -kInf, 1e30f, 2e6f};
    std::vector<tSpoil> spoils;
    for (const float v : values)
    {
        const std::string value = " = " + std::to_string(v);
        // A plane is described by four numbers and has no position, rotation or size to spoil, so
        // its branch ends here.
        if (shape.GetType() == GEOM_PLANE)
        {
            for (int k = 0; k < 4; ++k)
                spoils.emplace_back("plane word " + std::to_string(k) + value,
                                    [k, v](cCollGeom& g)
                                    {
                                        auto& plane = static_cast<cCollPlane&>(g);
                                        float w[4];
                                        plane.GetParam(w[0], w[1], w[2], w[3]);
                                        w[k] = v;
                                        plane.SetParam(w[0], w[1], w[2], w[3]);
                                    });
            continue;
        }
        for (int k = 0; k < 3; ++k)
            spoils.emplace_back("position " + std::to_string(k) + value,
                                [k, v](cCollGeom& g)
                                {
                                    float p[4] = {g.GetPos()[0], g.GetPos()[1], g.GetPos()[2], 0};
                                    p[k] = v;
                                    g.SetPos(p);
                                });
        // The rotation is stored as three rows of four floats; entries 3, 7 and 11 end the rows
        // and are not part of the nine rotation values, so they are left out.
        for (int k = 0; k < 12; ++k)
            if (k % 4 != 3)
                spoils.emplace_back("rotation " + std::to_string(k) + value,
                                    [k, v](cCollGeom& g)
                                    {
                                        float R[12];
                                        std::copy(g.GetRot(), g.GetRot() + 12, R);
                                        R[k] = v;
                                        g.SetRot(R);
                                    });
        // A setter that refuses the value would leave the shape sound, the pair would still touch,
        // and the case would fail for no reason.
        if (!std::isfinite(v)) continue;
        spoils.emplace_back("size" + value,
                            [v](cCollGeom& g)
                            {
                                // One of the three casts matches, so the same function serves each
                                // solid kind. For a box a single side is spoiled, which must be
                                // enough.
                                if (auto* sphere = dynamic_cast<cCollSphere*>(&g)) sphere->SetRadius(v);
                                if (auto* box = dynamic_cast<cCollBox*>(&g)) box->SetDims({1, v, 1});
                                if (auto* cylinder = dynamic_cast<cCollCylinder*>(&g)) cylinder->SetRadius(v);
                            });
        if (shape.GetType() == GEOM_CYLINDER)
            spoils.emplace_back("length" + value,
                                [v](cCollGeom& g) { static_cast<cCollCylinder&>(g).SetLength(v); });
    }
    return spoils;
}

// Every pair kind, each of its shapes spoiled in every field: no contact at all, where the sound
// pair touches.
TEST(PairTests, ShapesNotFiniteOrOutOfRangeGiveNoContact)
{
    // An offset of -y puts the plane through the pose's position, so that it cuts a solid placed
    // nearby; the pose's rotation plays no part.
    const tShapeKind plane{"plane", [](const tPose& at)
                           { return std::unique_ptr<cCollGeom>(MakePlane(yAxis, -at.p.y)); }};
    const tShapeKind sphere{"sphere",
                            [](const tPose& at) { return std::unique_ptr<cCollGeom>(MakeSphere(0.5f, at)); }};
    const tShapeKind box{"box", [](const tPose& at) {
                             return std::unique_ptr<cCollGeom>(MakeBox({1, 1, 1}, at));
                         }};
    const tShapeKind cylinder{"cylinder", [](const tPose& at)
                              { return std::unique_ptr<cCollGeom>(MakeCylinder(0.3f, 1.0f, 0, at)); }};
    const struct
    {
        // The entries refer to the kinds declared above instead of copying them, so those must
        // stay alive as long as the table.
        const tShapeKind& first;
        const tShapeKind& second;
        tPairTest test;
    } pairs[] = {
        {sphere, plane, TestSpherePlane}, {sphere, sphere, TestSphereSphere},
        {sphere, box, TestSphereBox},     {box, plane, TestBoxPlane},
        {box, box, TestBoxBox},           {cylinder, plane, TestCylPlane},
        {cylinder, sphere, TestCylSph},   {cylinder, box, TestCylBox},
        {cylinder, cylinder, TestCylCyl},
    };
    // The two positions are about 0.37 apart, close enough for the solids to overlap, and both
    // shapes are turned so that the rotations are not trivial.
    const tPose first({0, 0, 0}, {1, 2, 3}, 0.2f), second({0.3f, 0.2f, 0.1f}, {0, 0, 1}, 0.5f);
    int spoiled = 0;
    for (const auto& pair : pairs)
    {
        const std::string kinds = std::string(pair.first.name) + "-" + pair.second.name;
        tPhysContactGeomParam c[3];
        // The sound pair has to touch first; otherwise the zeros expected below would prove
        // nothing about the spoiled values.
        ASSERT_GT(pair.test(*pair.first.make(first), *pair.second.make(second), c, 3), 0) << kinds;
        for (const int which : {0, 1})
        {
            // The sample shape is a temporary that dies before the loop body runs. That is fine
            // because the returned list holds no reference to it.
            for (const tSpoil& spoil : Spoils(*(which ? pair.second : pair.first).make(first)))
            {
                // Both shapes are rebuilt for each case, so one holds exactly one bad value and
                // the other none.
                auto a = pair.first.make(first);
                auto b = pair.second.make(second);
                spoil.second(which ? *b : *a);
                EXPECT_EQ(pair.test(*a, *b, c, 3), 0) << kinds << ", shape " << which << ": " << spoil.first;
                ++spoiled;
            }
        }
    }
    // Makes sure the lists were not empty. A sphere or box has 5 * 12 + 2 = 62 cases, a cylinder
    // 64 and a plane 20, which adds up to 1000 over the nine pairs.
    EXPECT_GT(spoiled, 500);
}

// The last guard: a contact with a position, depth or normal that is not finite, or a zero
// normal, is never written.
TEST(PairTests, UnsoundContactsAreDropped)
{
    // All entries start with a zero normal, so only entry 2, with normal (0, 1, 0) and depth 0.25,
    // is sound.
    tPhysContactGeomParam c[4] = {};
    c[0].pos[0] = std::numeric_limits<float>::quiet_NaN();
    c[1].depth = std::numeric_limits<float>::infinity();
    c[2].normal[1] = 1.0f;
    c[2].depth = 0.25f;
    c[3].normal[2] = -std::numeric_limits<float>::infinity();
    ASSERT_EQ(KeepSoundContacts(c, 4), 1);
    // The kept contact has moved from entry 2 to the front: sound contacts are packed together,
    // and the returned count tells how many entries to read.
    EXPECT_EQ(c[0].normal[1], 1.0f);
    EXPECT_EQ(c[0].depth, 0.25f);
}
} // namespace
