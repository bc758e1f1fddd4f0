#include "physics/collision_fixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using collision_test::Box;
using collision_test::Cylinder;
using collision_test::Rotation;
using collision_test::Sphere;
using test::Near;

namespace
{
const float kRoot2 = std::sqrt(2.0f);

struct tExpected
{
    int hits;
    float depth;
    tVect3 normal;
    tVect3 point;
};

void ExpectContact(int hits, const _tColision& c, const tExpected& expected, float tolerance = 1e-5f)
{
    EXPECT_EQ(hits, expected.hits);
    if (!expected.hits) return;
    EXPECT_NEAR(c.depth, expected.depth, tolerance);
    EXPECT_TRUE(Near(c.normal, expected.normal, tolerance));
    EXPECT_TRUE(Near(c.point, expected.point, tolerance));
}

TEST(SphereBoxContact, ByRegionOfTheCentre)
{
    const _tBox cube = Box(tVect3(0, 0, 0), tVect3(1, 1, 1));
    const _tBox turned = Box(tVect3(0, 0, 0), tVect3(1, 2, 3), Rotation(0, 0, 90)); // axes -z, y, x
    const float inset = 0.1f * 0.70710677f;
    const struct
    {
        const char* name;
        _tSphere sphere;
        _tBox box;
        tExpected expected;
    } cases[] = {
        {"beyond +x",
         Sphere(tVect3(1.5f, 0.2f, 0.3f), 1),
         cube,
         {1, 0.5f, xNegAxis, tVect3(0.5f, 0.2f, 0.3f)}},
        {"beyond -y",
         Sphere(tVect3(0.2f, -1.25f, 0), 0.5f),
         cube,
         {1, 0.25f, yAxis, tVect3(0.2f, -0.75f, 0)}},
        {"at the centre: x wins the tie",
         Sphere(tVect3(0, 0, 0), 0.5f),
         cube,
         {1, 1.5f, xNegAxis, tVect3(-0.5f, 0, 0)}},
        {"inside on the mid-plane",
         Sphere(tVect3(0, 0.5f, 0.2f), 0.5f),
         Box(tVect3(0, 0, 0), tVect3(0.5f, 2, 3)),
         {1, 1.0f, xNegAxis, tVect3(-0.5f, 0.5f, 0.2f)}},
        {"inside, nearest -z",
         Sphere(tVect3(0.1f, 0.2f, -0.7f), 0.5f),
         cube,
         {1, 0.8f, zAxis, tVect3(0.1f, 0.2f, -0.2f)}},
        {"edge at exactly the radius", Sphere(tVect3(1.3f, 1.4f, 0), 0.5f), cube, {0, 0, {}, {}}},
        {"edge of a turned box",
         Sphere(tVect3(3.3f, 2.4f, 0), 0.6f),
         turned,
         {1, 0.1f, -Unit(tVect3(1, 1, 0)), tVect3(3 - inset, 2 - inset, 0)}},
        {"too shallow", Sphere(tVect3(1.9995f, 0, 0), 1), cube, {0, 0, {}, {}}},
        {"clear", Sphere(tVect3(3, 0, 0), 1), cube, {0, 0, {}, {}}},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        _tBox box = k.box;
        _tColision c;
        ExpectContact(SphereVsBox(k.sphere, box, c, 0), c, k.expected);
    }
}

TEST(SphereBoxContact, CornerNormalIsTheDiagonalWhereverTheCentre)
{
    _tBox cube = Box(tVect3(0, 0, 0), tVect3(1, 1, 1));
    for (const tVect3& centre :
         {tVect3(1.3f, 1.1f, 1.2f), tVect3(1.05f, 1.4f, 1.1f), tVect3(1.01f, 1.01f, 1.5f)})
    {
        _tColision c;
        EXPECT_EQ(SphereVsBox(Sphere(centre, 1), cube, c, 0), 1);
        EXPECT_TRUE(Near(c.normal, -Unit(tVect3(1, 1, 1)), 1e-6f));
        const float beyond = VectLen(centre - tVect3(1, 1, 1));
        EXPECT_NEAR(c.depth, 1 - beyond, 1e-6f);
    }
}

TEST(SphereBoxContact, ShallowContactStillWritesTheNormal)
{
    _tBox cube = Box(tVect3(0, 0, 0), tVect3(1, 1, 1));
    _tColision c;
    EXPECT_EQ(SphereVsBox(Sphere(tVect3(1.9995f, 0, 0), 1), cube, c, 0), 0);
    EXPECT_TRUE(Near(c.normal, xNegAxis));
    EXPECT_EQ(SphereVsBox(Sphere(tVect3(5, 0, 0), 1), cube, c, 0), 0);
    EXPECT_FLOAT_EQ(c.depth, -1.0f);
}

TEST(BoxBoxContact, FaceAxes)
{
    // B's axes are A's turned: B.x = A.z, B.y = A.x, B.z = A.y.
    const m3x3 permuted(0, 0, 1, 1, 0, 0, 0, 1, 0);
    const struct
    {
        const char* name;
        _tBox a;
        _tBox b;
        tExpected expected;
    } cases[] = {
        {"side by side",
         Box(tVect3(0, 0, 0), tVect3(1, 1, 1)),
         Box(tVect3(1.5f, 0, 0), tVect3(1, 1, 1)),
         {1, 0.5f, xAxis, tVect3(0.5f, 1, 1)}},
        {"B below",
         Box(tVect3(0, 0, 0), tVect3(1, 1, 1)),
         Box(tVect3(0.2f, -1.7f, 0), tVect3(1, 1, 1)),
         {1, 0.3f, yNegAxis, tVect3(-0.8f, -0.7f, -1)}},
        {"overlap 0.005 separates",
         Box(tVect3(0, 0, 0), tVect3(1, 1, 1)),
         Box(tVect3(1.995f, 0, 0), tVect3(1, 1, 1)),
         {0, 0, {}, {}}},
        {"A's y beats a slightly smaller overlap later",
         Box(tVect3(0, 0, 0), tVect3(1, 1, 1)),
         Box(tVect3(0.5f, 1.5f, 1.505f), tVect3(1, 1, 1), permuted),
         {1, 0.5f, yAxis, tVect3(1.5f, 0.5f, 2.505f)}},
        {"B's face",
         Box(tVect3(0, 0, 0), tVect3(1, 1, 1), Rotation(45, 0, 0)),
         Box(tVect3(0, 3.5f, 0), tVect3(3, 3, 3)),
         {1, kRoot2 - 0.5f, yAxis, tVect3(0, kRoot2, -1)}},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        _tColision c;
        ExpectContact(BoxVsBox(k.a, k.b, nullVect, nullVect, c, 0), c, k.expected);
    }
}

TEST(BoxBoxContact, SeparatedPairReportsTheLeastOverlapSeenSoFar)
{
    const _tBox a = Box(tVect3(0, 0, 0), tVect3(1, 1, 1));
    _tColision c;
    EXPECT_EQ(BoxVsBox(a, Box(tVect3(2.5f, 0, 0), tVect3(1, 1, 1)), nullVect, nullVect, c, 0), 0);
    EXPECT_EQ(c.depth, FLT_MAX);
    EXPECT_EQ(BoxVsBox(a, Box(tVect3(0.5f, 2.5f, 0), tVect3(1, 1, 1)), nullVect, nullVect, c, 0), 0);
    EXPECT_FLOAT_EQ(c.depth, 1.5f);
}

TEST(BoxBoxContact, NonFiniteInputGivesNoContact)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const _tBox unit = Box(tVect3(0, 0, 0), tVect3(1, 1, 1));
    _tBox nanCentre = unit;
    nanCentre.center.x = nan;
    _tBox infCentre = unit;
    infCentre.center.y = inf;
    _tBox nanAxis = unit;
    nanAxis.axis[2].z = nan;
    // Each half-size is finite, but two of them summed overflow.
    const _tBox huge = Box(tVect3(0.5f, 0, 0), tVect3(3e38f, 1, 1));
    const struct
    {
        const char* name;
        _tBox a;
        _tBox b;
    } cases[] = {
        {"NaN centre of A", nanCentre, unit}, {"NaN centre of B", unit, nanCentre},
        {"infinite centre", unit, infCentre}, {"NaN axis", nanAxis, unit},
        {"overflowing sizes", huge, huge},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        _tColision c{};
        EXPECT_EQ(BoxVsBox(k.a, k.b, nullVect, nullVect, c, 0), 0);
        EXPECT_EQ(c.normal, nullVect);
    }
}

// A's top edge runs along x, B's bottom edge along z, crossing above A's centre.
_tBox EdgeUp(float halfLength)
{
    return Box(tVect3(0, 0, 0), tVect3(halfLength, 1, 1), Rotation(0, 45, 0));
}
_tBox EdgeDown(const tVect3& at)
{
    return Box(at + tVect3(0, kRoot2, 0), tVect3(1, 1, 1), Rotation(45, 0, 0));
}

TEST(BoxBoxContact, CrossingEdges)
{
    const _tBox a = EdgeUp(1);
    const _tBox b = EdgeDown(tVect3(0, kRoot2 - 0.1f, 0));
    _tColision c;
    ASSERT_EQ(BoxVsBox(a, b, nullVect, nullVect, c, 0), 1);
    EXPECT_NEAR(c.depth, 0.1f, 1e-5f);
    EXPECT_TRUE(Near(c.normal, yAxis, 1e-5f));
    EXPECT_TRUE(Near(c.point, tVect3(0, kRoot2, 0), 1e-5f));

    // The motion vectors and the flag change nothing.
    _tColision again;
    ASSERT_EQ(BoxVsBox(a, b, tVect3(5, -3, 1), tVect3(0, 100, 0), again, 7), 1);
    EXPECT_TRUE(Near(again.point, c.point, 0));
    EXPECT_TRUE(Near(again.normal, c.normal, 0));
    EXPECT_EQ(again.depth, c.depth);
}

TEST(BoxBoxContact, EdgeContactNearAnEndFallsBackToAFaceAxis)
{
    // The edges cross 0.5 % from the end of A's long edge, which drops the edge pair; the next
    // least overlap is on B's first face axis (about 0.42), which takes A's vertex deepest in B.
    const _tBox a = EdgeUp(50);
    const _tBox b = EdgeDown(tVect3(49.5f, kRoot2 - 0.1f, 0));
    _tColision c;
    ASSERT_EQ(BoxVsBox(a, b, nullVect, nullVect, c, 0), 1);
    EXPECT_TRUE(Near(c.normal, b.axis[0], 1e-5f));
    EXPECT_NEAR(c.depth, 0.424f, 0.01f);
    bool cornerOfA = false;
    for (const tVect3& corner : a.corner)
        cornerOfA |= Near(c.point, corner, 1e-4f);
    EXPECT_TRUE(cornerOfA);
}

TEST(CylinderBoxContact, KnownConfigurations)
{
    const _tCylinder unit = Cylinder(tVect3(0, 0, 0), 1, 1);
    const float cornerDown = std::atan(1 / kRoot2) * 57.29578f; // turns a body diagonal upright
    const struct
    {
        const char* name;
        _tCylinder cylinder;
        _tBox box;
        tExpected expected;
    } cases[] = {
        {"standing on the top face, sunk 0.2",
         Cylinder(tVect3(0.3f, 1.8f, -0.4f), 0.5f, 1),
         Box(tVect3(0, 0, 0), tVect3(2, 1, 2)),
         {1, 0.2f, yNegAxis, tVect3(0.3f, 0.8f, -0.4f)}},
        {"a corner pointing down 0.1 into the top cap",
         unit,
         Box(tVect3(0.2f, 1 + std::sqrt(0.75f) - 0.1f, 0.1f), tVect3(0.5f, 0.5f, 0.5f),
             Rotation(45, cornerDown, 0)),
         {1, 0.1f, yAxis, tVect3(0.2f, 0.9f, 0.1f)}},
        // One corner of the top face lies inside the cylinder; the edge that enters the cross-section
        // gives the radial depth at the middle of its part inside.
        {"beside, turned about the vertical",
         unit,
         Box(tVect3(1.5f, 0, 0), tVect3(0.5f, 0.5f, 0.5f), Rotation(0, 0, 30)),
         {1, 0.094665f, tVect3(0.9994172f, 0, -0.0341352f), tVect3(0.9048074f, 0.5f, -0.0309038f)}},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        _tBox box = k.box;
        _tColision c;
        ExpectContact(CylinderVsBox(k.cylinder, box, c, 0), c, k.expected, 1e-4f);
    }
}

// The face search examines no face here (the side faces run along the axis, the top and bottom
// planes miss the cylinder); the overlap is found along the box's x axis.
TEST(CylinderBoxContact, CylinderAgainstTheSideOfATallBoxMeetsAlongTheFaceNormal)
{
    _tBox box = Box(tVect3(0, 0, 0), tVect3(1, 3, 1));
    _tColision c;
    c.depth = 5;
    ExpectContact(CylinderVsBox(Cylinder(tVect3(1.3f, 0, 0), 0.5f, 1), box, c, 0), c,
                  {1, 0.2f, xNegAxis, tVect3(0.8f, 0, 0)});
    c.depth = 5;
    EXPECT_EQ(CylinderVsBox(Cylinder(tVect3(1.6f, 0, 0), 0.5f, 1), box, c, 0), 0);
    EXPECT_EQ(c.depth, 0.0f);
}

TEST(CylinderBoxContact, UpdateFlagRefreshesTheCorners)
{
    // A box whose corners were built elsewhere: without the update the stale corners are used.
    const _tCylinder cylinder = Cylinder(tVect3(0, 0, 0), 1, 1);
    _tBox fresh = Box(tVect3(0.5f, 1.3f, 0), tVect3(0.5f, 0.5f, 0.5f), Rotation(20, 0, 10));
    _tBox stale = Box(tVect3(0, 20, 0), tVect3(0.5f, 0.5f, 0.5f), Rotation(20, 0, 10));
    stale.center = fresh.center;
    _tColision expected{};
    _tColision c{};
    ASSERT_EQ(CylinderVsBox(cylinder, fresh, expected, 0), 1);
    CylinderVsBox(cylinder, stale, c, 0);
    EXPECT_FALSE(Near(c.point, expected.point, 1e-3f));
    EXPECT_EQ(CylinderVsBox(cylinder, stale, c, 1), 1);
    EXPECT_TRUE(Near(stale.corner[0], fresh.corner[0]));
    EXPECT_TRUE(Near(c.point, expected.point));
    EXPECT_EQ(c.depth, expected.depth);
}
} // namespace

// Pairs whose face search examines no candidate although one shape lies deep in the other: the
// contact comes from the axis of least overlap, box face normals first, then the cylinder's axis.
TEST(CylinderBoxContact, DeepOverlapWithoutCandidatesMeetsAlongLeastOverlap)
{
    const struct
    {
        const char* name;
        _tCylinder cylinder;
        _tBox box;
        tExpected expected;
    } cases[] = {
        {"cube sharing the cylinder's centre",
         Cylinder(tVect3(0, 0, 0), 1, 1),
         Box(tVect3(0, 0, 0), tVect3(1, 1, 1)),
         {1, 2.0f, xAxis, tVect3(1, 0, 0)}},
        {"small cylinder inside a large box",
         Cylinder(tVect3(0.5f, 0, 0), 0.3f, 0.3f),
         Box(tVect3(0, 0, 0), tVect3(2, 2.5f, 2)),
         {1, 1.8f, xNegAxis, tVect3(0.2f, 0, 0)}},
        {"slim box through a wide cylinder: the box's y axis ties with the cylinder's and wins",
         Cylinder(tVect3(0, 0.2f, 0), 2, 1),
         Box(tVect3(0, 0, 0), tVect3(0.5f, 1.5f, 0.6f)),
         {1, 2.3f, yNegAxis, tVect3(0, -0.8f, 0)}},

    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        _tBox box = k.box;
        _tColision c{};
        ExpectContact(CylinderVsBox(k.cylinder, box, c, 0), c, k.expected);
    }
    // Beside a vertical edge of the box the face search finds nothing either, and the shapes overlap
    // along every face normal and the axis without meeting: no contact.
    _tBox box = Box(tVect3(0, 0, 0), tVect3(1, 1, 1));
    _tColision c{};
    EXPECT_EQ(CylinderVsBox(Cylinder(tVect3(1.4f, 0, 1.4f), 0.5f, 0.5f), box, c, 0), 0);
    EXPECT_EQ(c.depth, 0.0f);
}

namespace
{
bool FiniteRecord(const _tColision& c)
{
    const float values[7] = {c.point.x, c.point.y, c.point.z, c.normal.x, c.normal.y, c.normal.z, c.depth};
    for (const float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

TEST(DegenerateShapes, ZeroSizesGiveDefinedAnswers)
{
    const m3x3 turn = Rotation(30, 40, 50);
    const _tBox boxes[] = {
        Box(tVect3(0.1f, 0.2f, 0.3f), tVect3(0, 0, 0), turn), // a point
        Box(tVect3(0.1f, 0.2f, 0.3f), tVect3(1, 0, 0), turn), // a segment
        Box(tVect3(0.1f, 0.2f, 0.3f), tVect3(1, 1, 0), turn), // a square
        Box(tVect3(0, 0.5f, 0), tVect3(1, 0, 1)),             // a square lying flat
    };
    const _tBox solid = Box(tVect3(0, 0, 0), tVect3(1, 1, 1), Rotation(10, 20, 30));
    const _tCylinder cylinders[] = {Cylinder(tVect3(0, 0, 0), 1, 1), Cylinder(tVect3(0, 0, 0), 0, 1),
                                    Cylinder(tVect3(0, 0, 0), 1, 0)};
    for (const _tBox& degenerate : boxes)
    {
        _tBox box = degenerate;
        _tColision c{};
        SphereVsBox(Sphere(tVect3(0.1f, 0.2f, 0.3f), 0.5f), box, c, 0);
        EXPECT_TRUE(FiniteRecord(c));
        // A box pair that reports a contact gives a finite one; a refusal writes no contact.
        if (BoxVsBox(box, solid, nullVect, nullVect, c, 0))
        {
            EXPECT_TRUE(FiniteRecord(c));
        }
        if (BoxVsBox(solid, box, nullVect, nullVect, c, 0))
        {
            EXPECT_TRUE(FiniteRecord(c));
        }
        for (const _tCylinder& cylinder : cylinders)
        {
            c = {};
            CylinderVsBox(cylinder, box, c, 0);
            EXPECT_TRUE(FiniteRecord(c));
        }
    }
    // A cylinder without radius is a segment, which still reaches into the face it stands on; one
    // without height cuts no face.
    _tBox slab = Box(tVect3(0, 0, 0), tVect3(2, 1, 2));
    _tColision c{};
    ExpectContact(CylinderVsBox(Cylinder(tVect3(0.3f, 1.8f, 0), 0, 1), slab, c, 0), c,
                  {1, 0.2f, yNegAxis, tVect3(0.3f, 0.8f, 0)});
    EXPECT_EQ(CylinderVsBox(Cylinder(tVect3(0.3f, 1.8f, 0), 1, 0), slab, c, 0), 0);
    // Inside the slab it examines no candidate but meets it, like any shape deep in another.
    ExpectContact(CylinderVsBox(Cylinder(tVect3(0.3f, 0.9f, 0), 1, 0), slab, c, 0), c,
                  {1, 0.1f, yNegAxis, tVect3(0.3f, 0.9f, 0)});
}
} // namespace
