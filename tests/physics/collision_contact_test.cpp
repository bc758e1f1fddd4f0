/*
 * Runs the contact routines on placements small enough to work out by hand, and compares the
 * answer, depth, normal and point they write into a collision record. Records start from a marker
 * value, so a field still holding 7 after a miss shows that the routine left it alone. A plane
 * holds the points whose dot product with its normal equals d, and a shape makes contact by
 * reaching that plane or lying behind it. Against a plane the contact normal is the plane's own;
 * between two shapes it points from the first towards the second. The table-driven tests compare
 * only the answer for a case expected to miss.
 */
#include "physics/collision_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using collision_test::Box;
using collision_test::Cylinder;
using collision_test::Plane;
using collision_test::Rotation;
using collision_test::Sphere;
using test::Near;

namespace
{
// A record filled with a marker, to see which fields a test writes.
_tColision Marked()
{
    _tColision record;
    // Zeroes the fields that get no marker below, such as the corner points and the edge and face
    // flags. A test that wants to see those reset must first set them itself.
    std::memset(&record, 0, sizeof(record));
    record.point = tVect3(7, 7, 7);
    record.normal = tVect3(7, 7, 7);
    record.depth = 7;
    record.numPoints = 7;
    return record;
}

TEST(PlaneContact, SphereReachingOrBehindThePlane)
{
    const _tPlane floor = Plane(yAxis, 1, 1);
    _tColision c = Marked();
    // The sphere just touches: depth is radius minus the centre's distance from the plane, 1 - (2
    // - 1) = 0, and a depth of exactly 0 still counts as contact.
    EXPECT_EQ(SphereVsPlane(Sphere(tVect3(0, 2, 0), 1), floor, c), 1);
    EXPECT_FLOAT_EQ(c.depth, 0.0f);
    EXPECT_TRUE(Near(c.point, tVect3(0, 1, 0)));
    EXPECT_TRUE(Near(c.normal, yAxis));

    // With the centre behind the plane its distance is negative, so depth exceeds the radius: 1 -
    // (-3 - 1) = 5.
    EXPECT_EQ(SphereVsPlane(Sphere(tVect3(0, -3, 0), 1), floor, c), 1);
    EXPECT_FLOAT_EQ(c.depth, 5.0f);

    // Marked afresh, because the depth of 5 from the call above would hide whether this miss
    // writes anything.
    c = Marked();
    EXPECT_EQ(SphereVsPlane(Sphere(tVect3(0, 2.01f, 0), 1), floor, c), 0);
    EXPECT_FLOAT_EQ(c.depth, 7.0f);
}

TEST(PlaneContact, BoxCornersBehindThePlane)
{
    const _tPlane floor = Plane(yAxis, 0, 1);
    // The unit-half-size cube rests on 4, 2 or 1 corners, and the contact point is the mean of
    // those behind the plane. On an edge the lowest corners lie sqrt(2) below the centre, so depth
    // is 1.414 - 1.2 = 0.214; on a corner they lie sqrt(3) below, giving 1.732 - 1.6 = 0.132. Four
    // points set the face flag, two the edge flag, one neither.
    const struct
    {
        const char* name;
        _tBox box;
        int points;
        float depth;
        tVect3 point;
        int edge;
        int face;
    } cases[] = {
        {"flat, sunk 0.5", Box(tVect3(1, 0.5f, 2), tVect3(1, 1, 1)), 4, 0.5f, tVect3(1, -0.5f, 2), 0, 1},
        {"on an edge", Box(tVect3(0, 1.2f, 0), tVect3(1, 1, 1), Rotation(0, 45, 0)), 2,
         std::sqrt(2.0f) - 1.2f, tVect3(0, 1.2f - std::sqrt(2.0f), 0), 1, 0},
        {"on a corner",
         Box(tVect3(0, 1.6f, 0), tVect3(1, 1, 1),
             Rotation(45, std::atan(1 / std::sqrt(2.0f)) * 57.29578f, 0)),
         1, std::sqrt(3.0f) - 1.6f, tVect3(0, 1.6f - std::sqrt(3.0f), 0), 0, 0},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        // BoxVsPlane takes a box it may modify, so each case works on a copy. Its last argument is
        // 0 because the builder has already placed the corners.
        _tBox box = k.box;
        _tColision c = Marked();
        EXPECT_EQ(BoxVsPlane(box, floor, c, 0), 1);
        EXPECT_EQ(c.numPoints, k.points);
        EXPECT_NEAR(c.depth, k.depth, 1e-5f);
        EXPECT_TRUE(Near(c.point, k.point, 1e-5f));
        EXPECT_TRUE(Near(c.normal, yAxis));
        EXPECT_EQ(c.edgeContact, k.edge);
        EXPECT_EQ(c.faceContact, k.face);
        // Only the first numPoints entries are corners behind the plane.
        for (int i = 0; i < k.points; ++i)
            EXPECT_LT(c.points[i].y, 0.0f);
    }
}

TEST(PlaneContact, BoxClearOfThePlaneResetsOnlyItsCornerFields)
{
    _tBox box = Box(tVect3(0, 5, 0), tVect3(1, 1, 1));
    _tColision c = Marked();
    // Needs a value other than zero, since the marked record starts with zeroed corners and a
    // reset would not show.
    c.points[3] = tVect3(1, 1, 1);
    c.edgeContact = c.faceContact = 1;
    EXPECT_EQ(BoxVsPlane(box, Plane(yAxis, 0, 1), c, 0), 0);
    EXPECT_FLOAT_EQ(c.depth, 0.0f);
    EXPECT_TRUE(Near(c.points[3], nullVect));
    EXPECT_EQ(c.edgeContact, 0);
    EXPECT_EQ(c.faceContact, 0);
    // The count, point and normal keep their old contents after a miss, so they mean something
    // only when the call returned 1.
    EXPECT_EQ(c.numPoints, 7);
    EXPECT_TRUE(Near(c.point, tVect3(7, 7, 7)));
    EXPECT_TRUE(Near(c.normal, tVect3(7, 7, 7)));

    // Moved down without refreshing its corners, the box still counts as clear; with the update
    // flag its corners follow.
    box.center = tVect3(0, 0.5f, 0);
    // The stale corners still span y = 4 to 6. Refreshed, the lowest ones drop to 0.5 - 1 = -0.5,
    // hence the depth of 0.5 below.
    EXPECT_EQ(BoxVsPlane(box, Plane(yAxis, 0, 1), c, 0), 0);
    EXPECT_EQ(BoxVsPlane(box, Plane(yAxis, 0, 1), c, 1), 1);
    EXPECT_FLOAT_EQ(c.depth, 0.5f);
}

TEST(PlaneContact, CylinderEndFaceOrDeepestRimPoint)
{
    // Upright, spanning y from -0.2 to 1.8 and x from 0.5 to 1.5. A floor or ceiling gives the
    // centre of the end face, a wall the side point at mid-height. The slope is the plane x + y =
    // 1.5, whose deepest rim point (0.5, -0.2) sums to 0.3, so depth is 1.2 / sqrt(2). The last
    // wall stands only 0.0005 clear and must still miss.
    const _tCylinder cylinder = Cylinder(tVect3(1, 0.8f, 2), 0.5f, 1);
    const struct
    {
        const char* name;
        _tPlane plane;
        int hits;
        float depth;
        tVect3 point;
    } cases[] = {
        {"floor", Plane(yAxis, 0, 1), 1, 0.2f, tVect3(1, -0.2f, 2)},
        {"ceiling", Plane(yNegAxis, -1.5f, 1), 1, 0.3f, tVect3(1, 1.8f, 2)},
        {"floor far below", Plane(yAxis, -0.5f, 1), 0, 0, {}},
        {"wall", Plane(xNegAxis, -1.25f, 0), 1, 0.25f, tVect3(1.5f, 0.8f, 2)},
        {"slope", Plane(Unit(tVect3(1, 1, 0)), 1.5f / std::sqrt(2.0f), 3), 1, 1.2f / std::sqrt(2.0f),
         tVect3(0.5f, -0.2f, 2)},
        {"wall clear", Plane(xAxis, 0.4995f, 0), 0, 0, {}},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        _tColision c = Marked();
        EXPECT_EQ(CylinderVsPlane(cylinder, k.plane, c), k.hits);
        if (!k.hits) continue;
        EXPECT_NEAR(c.depth, k.depth, 1e-5f);
        EXPECT_TRUE(Near(c.point, k.point, 1e-5f));
        EXPECT_TRUE(Near(c.normal, k.plane.normal));
    }
}

TEST(RoundContact, SphereAgainstSphere)
{
    _tColision c = Marked();
    // Depth is 1 + 1 - 1.5 = 0.5. The point is where the second sphere's surface comes nearest,
    // 1.5 - 1 = 0.5, not the middle of the overlap at 0.75.
    EXPECT_EQ(SphereVsSphere(Sphere(tVect3(0, 0, 0), 1), Sphere(tVect3(1.5f, 0, 0), 1), c), 1);
    EXPECT_FLOAT_EQ(c.depth, 0.5f);
    EXPECT_TRUE(Near(c.normal, xAxis));
    EXPECT_TRUE(Near(c.point, tVect3(0.5f, 0, 0)));

    // The second sphere wholly inside the first: no contact.
    EXPECT_EQ(SphereVsSphere(Sphere(tVect3(0, 0, 0), 3), Sphere(tVect3(0, 1, 0), 1), c), 0);
    // A small first sphere inside a big second one: r1 + r2 - distance.
    EXPECT_EQ(SphereVsSphere(Sphere(tVect3(0, 1, 0), 1), Sphere(tVect3(0, 0, 0), 3), c), 1);
    EXPECT_FLOAT_EQ(c.depth, 3.0f);
    EXPECT_TRUE(Near(c.normal, yNegAxis));

    c = Marked();
    // Spheres that exactly touch, with distance 2 equal to the sum of the radii, do not count,
    // unlike a sphere touching a plane.
    EXPECT_EQ(SphereVsSphere(Sphere(tVect3(0, 0, 0), 1), Sphere(tVect3(2, 0, 0), 1), c), 0);
    EXPECT_FLOAT_EQ(c.depth, 7.0f);
}

TEST(RoundContact, SphereAgainstCylinderByRegion)
{
    const _tCylinder cylinder = Cylinder(tVect3(0, 0, 0), 1, 2);
    // A sphere of radius 0.5 whose centre lies 0.2 out from the top rim point (1, 2, 0), diagonally.
    const float offset = 0.2f / std::sqrt(2.0f);
    const tVect3 rimNormal = Unit(tVect3(-(1 + offset), -1, 0));
    // With the centre inside, depth is the sphere's radius plus the way to the nearest surface: at
    // x = 0.5 the side is 0.5 away, giving 1.0. On the axis there is no sideways direction, so the
    // normal falls back to -x. Outside, depth is radius minus gap: 0.5 - 0.25 beside, 0.5 - 0.2 at
    // the rim. The clear rim case is 0.4 away on both x and y, each under the radius, but 0.566 in
    // a straight line.
    const struct
    {
        const char* name;
        _tSphere sphere;
        int hits;
        float depth;
        tVect3 normal;
        tVect3 point;
    } cases[] = {
        {"inside, nearest the side", Sphere(tVect3(0.5f, 0, 0), 0.5f), 1, 1.0f, xNegAxis, tVect3(0, 0, 0)},
        {"inside on the axis, thin cylinder", Sphere(tVect3(0, 0, 0), 0.5f), 1, 1.5f, xNegAxis,
         tVect3(-0.5f, 0, 0)},
        {"inside, nearest the top", Sphere(tVect3(0, 1.5f, 0), 0.5f), 1, 1.0f, yNegAxis, tVect3(0, 1, 0)},
        {"inside, nearest the bottom", Sphere(tVect3(0, -1.5f, 0), 0.5f), 1, 1.0f, yAxis, tVect3(0, -1, 0)},
        {"above", Sphere(tVect3(0.5f, 2.25f, 0), 0.5f), 1, 0.25f, yNegAxis, tVect3(0.5f, 1.75f, 0)},
        {"below", Sphere(tVect3(0, -2.25f, 0.5f), 0.5f), 1, 0.25f, yAxis, tVect3(0, -1.75f, 0.5f)},
        {"beside", Sphere(tVect3(0, 1, -1.25f), 0.5f), 1, 0.25f, zAxis, tVect3(0, 1, -0.75f)},
        {"beside, clear", Sphere(tVect3(0, 1, -1.5f), 0.5f), 0, 0, {}, {}},
        {"above the rim", Sphere(tVect3(1 + offset, 2 + offset, 0), 0.5f), 1, 0.3f, rimNormal,
         tVect3(1, 2, 0) - 0.3f * rimNormal},
        {"above the rim, clear", Sphere(tVect3(1.4f, 2.4f, 0), 0.5f), 0, 0, {}, {}},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        _tColision c = Marked();
        EXPECT_EQ(SphereVsCylinder(k.sphere, cylinder, c), k.hits);
        if (!k.hits) continue;
        EXPECT_NEAR(c.depth, k.depth, 1e-5f);
        EXPECT_TRUE(Near(c.normal, k.normal, 1e-5f));
        EXPECT_TRUE(Near(c.point, k.point, 1e-5f));
    }
}

TEST(RoundContact, SphereOnTheAxisOfAShortCylinderLeavesThroughTheTop)
{
    _tColision c = Marked();
    // Side, top and bottom are all 1 away, and the tie goes to the top: 0.5 + 1 = 1.5.
    EXPECT_EQ(SphereVsCylinder(Sphere(tVect3(0, 0, 0), 0.5f), Cylinder(tVect3(0, 0, 0), 1, 1), c), 1);
    EXPECT_FLOAT_EQ(c.depth, 1.5f);
    EXPECT_TRUE(Near(c.normal, yNegAxis));
}

TEST(RoundContact, CylinderAgainstCylinder)
{
    // The smaller of the vertical and sideways overlaps decides the normal. Side by side, heights
    // overlap by 1.5 but the radii only by 2 - 1.5 = 0.5, so the normal is sideways. The point
    // lies on b's near surface; for "b below" that is its top at -1.9 + 1 = -0.9, at x = 0.25,
    // halfway between the two axes.
    const struct
    {
        const char* name;
        _tCylinder a;
        _tCylinder b;
        int hits;
        float depth;
        tVect3 normal;
        tVect3 point;
    } cases[] = {
        {"stacked, coaxial", Cylinder(tVect3(0, 0, 0), 1, 1), Cylinder(tVect3(0, 1.9f, 0), 3, 1), 1, 0.1f,
         yAxis, tVect3(0, 0.9f, 0)},
        {"b below", Cylinder(tVect3(0, 0, 0), 1, 1), Cylinder(tVect3(0.5f, -1.9f, 0), 1, 1), 1, 0.1f,
         yNegAxis, tVect3(0.25f, -0.9f, 0)},
        {"side by side", Cylinder(tVect3(0, 0, 0), 1, 1), Cylinder(tVect3(0, 0.5f, 1.5f), 1, 1), 1, 0.5f,
         zAxis, tVect3(0, 0.25f, 0.5f)},
        {"apart", Cylinder(tVect3(0, 0, 0), 1, 1), Cylinder(tVect3(2.1f, 0, 0), 1, 1), 0, 0, {}, {}},
        {"above", Cylinder(tVect3(0, 0, 0), 1, 1), Cylinder(tVect3(0, 2.1f, 0), 1, 1), 0, 0, {}, {}},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        _tColision c = Marked();
        EXPECT_EQ(CylinderVsCylinder(k.a, k.b, c), k.hits);
        if (!k.hits) continue;
        EXPECT_NEAR(c.depth, k.depth, 1e-5f);
        EXPECT_TRUE(Near(c.normal, k.normal));
        EXPECT_TRUE(Near(c.point, k.point, 1e-5f));
    }
}
} // namespace
