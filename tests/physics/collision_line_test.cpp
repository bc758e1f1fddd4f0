/*
 * Checks where segments and rays meet planes, spheres, cylinders and boxes, using crossings that
 * can be worked out by hand. A ray counts as a whole line: a crossing behind its origin is still a
 * hit, and only PlaneVsSegment limits the answer to a stretch between two ends. Cylinders and
 * boxes go through a shared table check that calls the overloads with and without an output point
 * and expects the same answer. Spheres are tested separately because their two overloads differ on
 * a tangent.
 */
#include "physics/collision_fixtures.h"

#include <gtest/gtest.h>

#include <initializer_list>

using collision_test::Box;
using collision_test::Cylinder;
using collision_test::Plane;
using collision_test::Rotation;
using collision_test::Sphere;
using test::Near;

namespace
{
// Normalises the direction, so cases can give plain slopes such as (1, -4, 0) and distances along
// the ray are in world units.
_tRay Ray(const tVect3& origin, const tVect3& dir)
{
    return {origin, Unit(dir)};
}

// A line, whether it meets the shape, and where (for the overload with an output).
struct tLineCase
{
    // The point is ignored when no hit is expected.
    const char* name;
    _tRay ray;
    int hits;
    tVect3 point;
};

// Both overloads must agree on the answer; a miss leaves the output alone.
template <typename tShape>
void CheckLines(std::initializer_list<tLineCase> cases, const tShape& shape,
                int (*test)(const _tRay&, const tShape&),
                int (*testWithPoint)(const _tRay&, const tShape&, tVect3&), float tolerance)
{
    for (const tLineCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reset for every case, so a miss that writes the output cannot hide behind an earlier
        // result.
        tVect3 out(9, 9, 9);
        EXPECT_EQ(test(c.ray, shape), c.hits);
        // The parameter types of the two function pointers pick the right overload from the one
        // name passed twice.
        EXPECT_EQ(testWithPoint(c.ray, shape, out), c.hits);
        EXPECT_TRUE(Near(out, c.hits ? c.point : tVect3(9, 9, 9), tolerance));
    }
}

TEST(LineVsPlane, SegmentCrossesOnlyBetweenItsEnds)
{
    const _tPlane floor = Plane(yAxis, 0, 1);
    tVect3 out(9, 9, 9);
    // The ends lie 2 above and 2 below the floor, so the crossing is halfway, at (1, 0, 0).
    EXPECT_EQ(PlaneVsSegment(floor, {tVect3(1, 2, 0), tVect3(1, -2, 0)}, out), 1);
    EXPECT_TRUE(Near(out, tVect3(1, 0, 0)));

    // Stops short: no crossing, but the point beyond the end is written.
    EXPECT_EQ(PlaneVsSegment(floor, {tVect3(0, 2, 0), tVect3(0, 1, 0)}, out), 0);
    // The line reaches the floor at twice the segment's length, so a written output alone does not
    // prove a hit.
    EXPECT_TRUE(Near(out, tVect3(0, 0, 0)));

    // Starts beyond the plane, heading away: nothing written.
    out = tVect3(9, 9, 9);
    EXPECT_EQ(PlaneVsSegment(floor, {tVect3(0, -1, 0), tVect3(0, -2, 0)}, out), 0);
    EXPECT_TRUE(Near(out, tVect3(9, 9, 9)));

    // Falls only 0.0005 over a run of 1000 and ends at y = 0.9995, nearly parallel to the floor
    // and short of it. Only the answer is checked here.
    EXPECT_EQ(PlaneVsSegment(floor, {tVect3(0, 1, 0), tVect3(1000, 0.9995f, 0)}, out), 0);
}

TEST(LineVsPlane, RayCrossesInEitherDirectionUnlessParallel)
{
    const _tPlane wall = Plane(xAxis, 2, 0);
    tVect3 out;
    // Starts at x = 5 and heads away from the wall at x = 2, so the crossing lies 3 behind the
    // origin.
    EXPECT_EQ(PlaneVsRay(wall, Ray(tVect3(5, 1, 0), tVect3(1, 0, 0)), out), 1);
    EXPECT_TRUE(Near(out, tVect3(2, 1, 0)));
    // A slope of 0.0009 towards the wall already counts as parallel, although the exact line would
    // cross it some 3333 units back.
    EXPECT_EQ(PlaneVsRay(wall, Ray(tVect3(5, 1, 0), tVect3(0.0009f, 1, 0)), out), 0);
}

TEST(LineVsSphere, TangentCountsOnlyWithAnOutput)
{
    const _tSphere sphere = Sphere(tVect3(0, 0, 0), 1);
    const _tRay tangent = Ray(tVect3(-5, 1, 0), tVect3(1, 0, 0));
    tVect3 out;
    // The line passes at distance 1, exactly the radius. Swapping one overload for the other can
    // therefore change the answer for a line that only grazes.
    EXPECT_EQ(RayInSphere(tangent, sphere), 0);
    EXPECT_EQ(RayInSphere(tangent, sphere, out), 1);
    EXPECT_TRUE(Near(out, tVect3(0, 1, 0)));

    const _tRay through = Ray(tVect3(-5, 0.6f, 0), tVect3(1, 0, 0));
    EXPECT_EQ(RayInSphere(through, sphere), 1);
    EXPECT_EQ(RayInSphere(through, sphere, out), 1);
    // Half the chord is sqrt(1 - 0.36) = 0.8, so the line enters at x = -0.8.
    EXPECT_TRUE(Near(out, tVect3(-0.8f, 0.6f, 0)));

    // Starting inside: the entry lies behind the origin.
    EXPECT_EQ(RayInSphere(Ray(tVect3(0.5f, 0, 0), tVect3(1, 0, 0)), sphere, out), 1);
    EXPECT_TRUE(Near(out, tVect3(-1, 0, 0)));

    EXPECT_EQ(RayInSphere(Ray(tVect3(-5, 1.1f, 0), tVect3(1, 0, 0)), sphere, out), 0);
}

TEST(LineVsCylinder, CrossingsNearestTheOrigin)
{
    // The cylinder spans y from 0 to 4 around the axis x = 1, z = 3, with x from 0 to 2. The slope
    // into the top falls 2 while moving 0.5 sideways and lands at x = 0.5. The steep one is still
    // at y = 4.3 when it passes x = 2, so it clears the rim.
    CheckLines<_tCylinder>(
        {
            {"straight down the axis", Ray(tVect3(1, 10, 3), tVect3(0, -1, 0)), 1, tVect3(1, 4, 3)},
            {"straight up the axis", Ray(tVect3(1, -10, 3), tVect3(0, 1, 0)), 1, tVect3(1, 0, 3)},
            {"horizontal through the side", Ray(tVect3(-4, 2.5f, 3), tVect3(1, 0, 0)), 1, tVect3(0, 2.5f, 3)},
            {"horizontal below the bottom", Ray(tVect3(-4, -0.1f, 3), tVect3(1, 0, 0)), 0, {}},
            {"horizontal beside", Ray(tVect3(-4, 2, 4.2f), tVect3(1, 0, 0)), 0, {}},
            {"sloped into the side", Ray(tVect3(-2, 5, 3), tVect3(1, -1, 0)), 1, tVect3(0, 3, 3)},
            {"sloped into the top", Ray(tVect3(0, 6, 3), tVect3(1, -4, 0)), 1, tVect3(0.5f, 4, 3)},
            {"steep over the top", Ray(tVect3(0, 10.3f, 3), tVect3(1, -3, 0)), 0, {}},
            {"vertical beside", Ray(tVect3(2.5f, 0, 3), tVect3(0, 1, 0)), 0, {}},
        },
        Cylinder(tVect3(1, 2, 3), 1, 2), RayInCylinder, RayInCylinder, 1e-5f);
}

TEST(LineVsBox, CrossingWithTheSmallestParameter)
{
    // From inside, the result is still the face at x = -1, one unit behind the origin. The nearly
    // vertical-to-z ray drifts 6 * 0.0005 = 0.003 on its way from z = 9 to 3. Lines that run along
    // a face at z = 3 or meet the box exactly at an edge, as the diagonal does at (-1, -2), count
    // as hits.
    CheckLines<_tBox>(
        {
            {"along +x from outside", Ray(tVect3(-5, 0.5f, 0.5f), tVect3(1, 0, 0)), 1,
             tVect3(-1, 0.5f, 0.5f)},
            {"along +x from inside", Ray(tVect3(0, 0.5f, 0.5f), tVect3(1, 0, 0)), 1, tVect3(-1, 0.5f, 0.5f)},
            {"along -x from outside", Ray(tVect3(5, 0.5f, 0.5f), tVect3(-1, 0, 0)), 1, tVect3(1, 0.5f, 0.5f)},
            {"nearly along z", Ray(tVect3(0.5f, 0.5f, 9), tVect3(0.0005f, 0.0005f, -1)), 1,
             tVect3(0.503f, 0.503f, 3)},
            {"through an edge", Ray(tVect3(-2, 0, 3), tVect3(1, 0, 0)), 1, tVect3(-1, 0, 3)},
            {"missing", Ray(tVect3(-5, 2.5f, 0), tVect3(1, 0, 0)), 0, {}},
            {"diagonal", Ray(tVect3(-3, -4, 0), tVect3(1, 1, 0)), 1, tVect3(-1, -2, 0)},
        },
        Box(tVect3(0, 0, 0), tVect3(1, 2, 3)), RayInBox, RayInBox, 1e-4f);
}

TEST(LineVsBox, WorksInTheBoxFrame)
{
    // Turned 45 degrees about z, the box shows a diamond reaching sqrt(2) = 1.414 from its centre.
    // At y = 0.5 its left side is at 10 - (1.414 - 0.5) = 9.086, and a line at y = 1.45 passes
    // just over the top.
    const _tBox box = Box(tVect3(10, 0, 0), tVect3(1, 1, 1), Rotation(45, 0, 0));
    tVect3 out;
    EXPECT_EQ(RayInBox(Ray(tVect3(0, 0.5f, 0), tVect3(1, 0, 0)), box, out), 1);
    EXPECT_TRUE(Near(out, tVect3(10.5f - std::sqrt(2.0f), 0.5f, 0), 1e-5f));
    EXPECT_EQ(RayInBox(Ray(tVect3(0, 1.45f, 0), tVect3(1, 0, 0)), box), 0);
}
} // namespace
