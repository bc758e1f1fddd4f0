/*
 * Checks planes and axis-aligned boxes: building planes from points, rays and normals, rotating
 * them, growing boxes, and asking on which side of a plane a box lies. A plane holds the points
 * where Dot(normal, p) equals d, and its octant records the signs of the normal. InFront and
 * Behind are tested with planes whose octant has been set first, which is why the PlaneOf helper
 * finishes with SetOct. The widest test compares those two calls with a plain check of eight
 * corners on repeatable random input.
 */
#include "quorblet/box.h"
#include "quorblet/random.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

namespace
{
_tPlane PlaneOf(const tVect3& normal, float d)
{
    _tPlane plane;
    plane.normal = normal;
    plane.d = d;
    plane.axis = PLANE_ANY_AXIS;
    // Derived from the normal, so it has to come after the normal is assigned.
    plane.SetOct();
    return plane;
}

tAABB Box(const tVect3& min, const tVect3& max)
{
    tAABB box;
    box.min = min;
    box.max = max;
    return box;
}

// Maps 0 to low and 32767 to high, with the values between spread evenly.
float Random(float low, float high)
{
    return low + (high - low) * static_cast<float>(Rand()) / 32767.0f;
}

TEST(Plane, ThroughThreePointsFacesTheCounterClockwiseSide)
{
    _tPlane plane;
    // The edges +x and +y have the cross product +z, so the order of the points decides the
    // facing. d is the height of the plane, 2.
    MakePlane(tVect3(0, 0, 2), tVect3(1, 0, 2), tVect3(0, 1, 2), plane);
    EXPECT_EQ(plane.normal, zAxis);
    EXPECT_FLOAT_EQ(plane.d, 2.0f);

    // Points on one line span no plane: the result is a zero normal with d = 0, not a division by
    // zero length.
    MakePlane(tVect3(1, 1, 1), tVect3(2, 2, 2), tVect3(4, 4, 4), plane);
    EXPECT_EQ(plane.normal, nullVect);
    EXPECT_EQ(plane.d, 0.0f);
}

TEST(Plane, ThroughARayAndAPointContainsBoth)
{
    _tRay ray;
    // The second argument is a point to aim at, not a direction: the difference (0, 0, 10) is
    // normalised to +z.
    MakeRay(tVect3(1, 2, 3), tVect3(1, 2, 13), ray);
    EXPECT_EQ(ray.dir, zAxis);
    const tVect3 p(4, 6, -2);
    _tPlane plane;
    MakePlane(ray, p, plane);
    EXPECT_NEAR(VectLen(plane.normal), 1.0f, 1e-6f);
    EXPECT_NEAR(Dot(plane.normal, ray.origin), plane.d, 1e-5f);
    // A second point on the ray shows that the plane contains the whole line and not just its
    // origin.
    EXPECT_NEAR(Dot(plane.normal, ray.origin + 7.0f * ray.dir), plane.d, 1e-5f);
    EXPECT_NEAR(Dot(plane.normal, p), plane.d, 1e-5f);
}

TEST(Plane, FromNormalAndPointKeepsTheNormalAsGiven)
{
    _tPlane plane;
    plane.axis = 1;
    plane.octant = 6;
    // The normal is not normalised, so d scales with its length: 2 * 3 = 6, although the plane
    // lies at y = 3.
    MakePlane(tVect3(0, 2, 0), tVect3(5, 3, 5), plane);
    EXPECT_EQ(plane.normal, tVect3(0, 2, 0));
    EXPECT_FLOAT_EQ(plane.d, 6.0f);
    EXPECT_EQ(plane.axis, 1); // neither builder touches the axial type or the octant
    EXPECT_EQ(plane.octant, 6);
}

TEST(Plane, TransformRotatesIntoTheOutputAndRefreshesTheOctant)
{
    const tVect3 onPlane(3, 1, 5);
    _tPlane plane;
    MakePlane(tVect3(0, 0, 1), onPlane, plane);
    plane.axis = 2;
    // MakePlane leaves the octant unset, so it is filled in by hand before the transform.
    plane.SetOct();
    m3x3 rotation;
    rotation.AnglesToMat3x3(20, 130, -45);

    _tPlane out;
    PlaneTransform(plane, rotation, out);
    EXPECT_EQ(plane.normal, zAxis); // the input is left alone
    EXPECT_TRUE(test::Near(out.normal, zAxis * rotation));
    EXPECT_NEAR(Dot(out.normal, onPlane * rotation), out.d, 1e-5f);
    EXPECT_EQ(out.octant, VectOct(out.normal));
    EXPECT_EQ(out.axis, PLANE_ANY_AXIS);

    // Input and output are the same object here, so the old normal must not be read after it is
    // overwritten.
    PlaneTransform(plane, rotation, plane); // in place
    EXPECT_TRUE(test::Near(plane.normal, out.normal));
}

TEST(Box, ConstructorsFromCentresAndCorners)
{
    // A centre takes either one half size or three: centre (1, 2, 3) with half sizes 1, 2, 3 spans
    // (0, 0, 0) to (2, 4, 6).
    const tVect3 c(1, 2, 3);
    const struct
    {
        tAABB box;
        tVect3 min, max;
    } cases[] = {
        {tAABB(c, 0.5f), {0.5f, 1.5f, 2.5f}, {1.5f, 2.5f, 3.5f}},
        {tAABB(-1, -2, -3, 4, 5, 6), {-1, -2, -3}, {4, 5, 6}},
        {tAABB(tVect3(-1, 0, 1), tVect3(2, 3, 4)), {-1, 0, 1}, {2, 3, 4}},
        {tAABB(c, 1, 2, 3), {0, 0, 0}, {2, 4, 6}},
    };
    for (const auto& t : cases)
    {
        EXPECT_TRUE(test::Near(t.box.min, t.min));
        EXPECT_TRUE(test::Near(t.box.max, t.max));
    }
}

TEST(Box, InitThenAddGrowsFromTheFirstPoint)
{
    tAABB box;
    // Init starts min at a huge value, so the first point added becomes both corners.
    box.Init();
    EXPECT_EQ(box.min, tVect3(9999999.0f, 9999999.0f, 9999999.0f));
    box.Add(tVect3(1, 2, 3));
    EXPECT_EQ(box.min, tVect3(1, 2, 3));
    EXPECT_EQ(box.max, tVect3(1, 2, 3));
    box.Add(tVect3(-1, 5, 3));
    EXPECT_EQ(box.min, tVect3(-1, 2, 3));
    EXPECT_EQ(box.max, tVect3(1, 5, 3));

    // Adding a box merges per axis: max x stays 1 because 0.5 is smaller, while y and z rise to 9
    // and 4.
    box.Add(Box({0, 0, 0}, {0.5f, 9, 4}));
    EXPECT_EQ(box.min, tVect3(-1, 0, 0));
    EXPECT_EQ(box.max, tVect3(1, 9, 4));
    box.Inflate(0.5f);
    EXPECT_EQ(box.min, tVect3(-1.5f, -0.5f, -0.5f));
    EXPECT_EQ(box.max, tVect3(1.5f, 9.5f, 4.5f));

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(box.v(i), i < 3 ? box.min[i] : box.max[i - 3]);
    // v returns a reference into the corners: 0 to 2 are min, 3 to 5 are max, so 4 is max.y.
    box.v(4) = 7;
    EXPECT_EQ(box.max.y, 7.0f);
}

TEST(Box, TouchNeedsAPositiveVolumeInCommon)
{
    const tAABB unit = Box({0, 0, 0}, {1, 1, 1});
    struct Case
    {
        tAABB other;
        int touch;
    };
    const Case cases[] = {
        {Box({1, 0, 0}, {2, 1, 1}), 0},                                                      // shared face
        {Box({1, 1, 1}, {2, 2, 2}), 0},                                                      // shared corner
        {Box({0.5f, 0, 0}, {2, 1, 1}), 1}, {Box({0.2f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f}), 1}, // inside
        {Box({-1, -1, -1}, {2, 2, 2}), 1},                                                   // around
        {Box({0, 0, 1.5f}, {1, 1, 2}), 0}, // apart on one axis only
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(unit.Touch(c.other), c.touch) << testing::PrintToString(c.other.min);
        // Touch has to give the same answer with the boxes swapped.
        EXPECT_EQ(c.other.Touch(unit), c.touch) << testing::PrintToString(c.other.min);
    }
}

TEST(Box, PlaneSideOfTheDocumentedExample)
{
    const _tPlane plane = PlaneOf(zNegAxis, -5.0f); // z = 5, front toward -z
    // The octant has one bit per negative component, and bit 2 is z. For the corner at z = 1 the
    // dot product is -1, which is above -5, so it lies in front.
    EXPECT_EQ(plane.octant, 4);
    const tAABB box = Box({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(box.InFront(plane), 1);
    EXPECT_EQ(box.Behind(plane), 0);
}

// Every octant: the one-corner tests agree with testing all eight corners.
TEST(Box, PlaneSideMatchesAllEightCornersInEveryOctant)
{
    // A fixed seed makes a failing trial repeatable.
    SetSrand(1234);
    int seen[8][3] = {}; // per octant: in front, behind, straddling
    for (int trial = 0; trial < 4000; ++trial)
    {
        const int octant = trial % 8;
        // Components start at 0.05 so that none is zero and the sign flips alone decide the
        // octant; octant 5 negates x and z.
        tVect3 normal(Random(0.05f, 1), Random(0.05f, 1), Random(0.05f, 1));
        for (int axis = 0; axis < 3; ++axis)
            if (octant & (1 << axis)) normal[axis] = -normal[axis];
        VectNor(normal);
        // The distance has the same range as the box corners, so planes fall on both sides of
        // boxes and through them.
        const _tPlane plane = PlaneOf(normal, Random(-3, 3));
        ASSERT_EQ(plane.octant, octant);

        tAABB box;
        box.Init();
        box.Add(tVect3(Random(-3, 3), Random(-3, 3), Random(-3, 3)));
        // Two random points in any order make a valid box, because Add sorts them per axis.
        box.Add(tVect3(Random(-3, 3), Random(-3, 3), Random(-3, 3)));

        bool allFront = true, allBehind = true;
        for (int corner = 0; corner < 8; ++corner)
        {
            // The three bits of corner choose min or max for x, y and z.
            const tVect3 p(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                           corner & 4 ? box.max.z : box.min.z);
            allFront = allFront && Dot(normal, p) >= plane.d;
            allBehind = allBehind && Dot(normal, p) <= plane.d;
        }
        ASSERT_EQ(box.InFront(plane), allFront) << "octant " << octant << " trial " << trial;
        ASSERT_EQ(box.Behind(plane), allBehind) << "octant " << octant << " trial " << trial;
        ++seen[octant][allFront ? 0 : allBehind ? 1 : 2];
    }
    // Without this count the comparison could pass while some octant never met one of the three
    // outcomes.
    for (int octant = 0; octant < 8; ++octant)
        for (int side = 0; side < 3; ++side)
            EXPECT_GT(seen[octant][side], 0) << "octant " << octant << " side " << side;
}

TEST(Box, ZeroNormalComponentsCountAsPositive)
{
    // The box spans y from 2 to 4, and a plane that just touches a face still counts as a full
    // side: 2 >= 2 is in front of y = 2. The plane y = 3 cuts the box, so neither test holds.
    const tAABB box = Box({-1, 2, -1}, {1, 4, 1});
    EXPECT_EQ(box.InFront(PlaneOf(yAxis, 2)), 1);
    EXPECT_EQ(box.Behind(PlaneOf(yAxis, 4)), 1);
    EXPECT_EQ(box.InFront(PlaneOf(yNegAxis, -4)), 1);
    EXPECT_EQ(box.Behind(PlaneOf(yNegAxis, -2)), 1);
    EXPECT_EQ(box.InFront(PlaneOf(yAxis, 3)) + box.Behind(PlaneOf(yAxis, 3)), 0);
}
} // namespace
