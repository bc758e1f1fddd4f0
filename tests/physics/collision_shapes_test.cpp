/*
 * Checks the box, cylinder and plane routines against results worked out by hand or reached by a
 * second route, such as turning the same box with a 3x3 and a 4x4 matrix. A test builds its
 * shapes, calls the routine and compares vectors with Near, and side or region codes exactly. No
 * shape outlives its test, so the tests can run in any order. Within a test the order can matter,
 * because the transform calls change the box they are given.
 */
#include "physics/collision_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using collision_test::Box;
using collision_test::Plane;
using collision_test::Rotation;
using test::Near;

namespace
{
TEST(BoxShape, MakeBoxNumbersCornersAndFaces)
{
    _tBox box;
    MakeBox(1, 2, 3, box);
    // Going round corners 0 to 3 changes one sign at a time, and corner i + 4 is corner i with x
    // negated.
    const tVect3 corners[8] = {{1, 2, 3},  {1, 2, -3},  {1, -2, -3},  {1, -2, 3},
                               {-1, 2, 3}, {-1, 2, -3}, {-1, -2, -3}, {-1, -2, 3}};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Near(box.corner[i], corners[i])) << "corner " << i;
    // d is measured along the face's own outward normal, so it is positive on both sides: the face
    // at x = -1 has normal (-1, 0, 0) and d = 1.
    const struct
    {
        tVect3 normal;
        float d;
    } faces[6] = {{xAxis, 1}, {xNegAxis, 1}, {yAxis, 2}, {yNegAxis, 2}, {zAxis, 3}, {zNegAxis, 3}};
    for (int f = 0; f < 6; ++f)
    {
        EXPECT_TRUE(Near(box.face[f].normal, faces[f].normal)) << "face " << f;
        EXPECT_FLOAT_EQ(box.face[f].d, faces[f].d) << "face " << f;
    }
    // The bounding sphere reaches the corners: 1 + 4 + 9 = 14 under the root.
    EXPECT_FLOAT_EQ(box.boundRadius, std::sqrt(14.0f));
    EXPECT_TRUE(Near(box.center, nullVect));
}

TEST(BoxShape, MakeCylinderStandsUpright)
{
    _tCylinder cylinder;
    MakeCylinder(3, 4, cylinder);
    EXPECT_TRUE(Near(cylinder.axis, yAxis));
    EXPECT_TRUE(Near(cylinder.center, nullVect));
    // The rim is the farthest point from the centre: sqrt(3 * 3 + 4 * 4) = 5, so both arguments
    // count from the centre and neither is a full height.
    EXPECT_FLOAT_EQ(cylinder.boundRadius, 5.0f);
}

TEST(BoxShape, TransformsTurnTheAxesAndMoveOnlyByTranslation)
{
    const m3x3 turn = Rotation(30, 20, 10);
    _tBox byMatrix = Box(tVect3(1, 2, 3), tVect3(1, 2, 3));
    TransformBox(byMatrix, turn);
    // The box starts with an unturned frame, so its new axes are exactly the rows of the matrix.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Near(byMatrix.axis[i], turn.Row(i)));
    EXPECT_TRUE(Near(byMatrix.center, tVect3(1, 2, 3)));
    // Corner 0 lies at (1, 2, 3) in the box's own frame, so it must land at the centre plus that
    // many steps along each turned axis. The centre itself is not swung about the origin.
    EXPECT_TRUE(
        Near(byMatrix.corner[0], tVect3(1, 2, 3) + turn.Row(0) + 2 * turn.Row(1) + 3 * turn.Row(2), 1e-5f));

    // An m4x4 rotation about the origin leaves the centre; its translation row moves it.
    m4x4 move = Mat3x3ToMat4x4(turn);
    _tBox byRotation = Box(tVect3(1, 2, 3), tVect3(1, 2, 3));
    TransformBoxRel(byRotation, move);
    EXPECT_TRUE(Near(byRotation.center, tVect3(1, 2, 3)));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Near(byRotation.corner[i], byMatrix.corner[i]));
    move.SetRow(3, tVect3(5, 0, -1));
    _tBox moved = Box(tVect3(1, 2, 3), tVect3(1, 2, 3));
    TransformBox(moved, move);
    // Only row 3 is added to the centre: (1, 2, 3) + (5, 0, -1) = (6, 2, 2).
    EXPECT_TRUE(Near(moved.center, tVect3(6, 2, 2)));

    // Starting from a box that is already turned tells the two kinds of transform apart: the
    // absolute one replaces the old frame, while a relative one would combine both rotations.
    _tBox absolute = Box(tVect3(0, 0, 0), tVect3(1, 1, 1), Rotation(90, 0, 0));
    TransformBoxAbs(absolute, turn);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Near(absolute.axis[i], turn.Row(i)));
}

TEST(BoxShape, WMAxisTurnsTheCornersButKeepsTheFrame)
{
    const m3x3 turn = Rotation(0, 0, 90);
    _tBox box = Box(tVect3(1, 0, 0), tVect3(1, 2, 3));
    const _tBox before = box;
    // Corners and face normals follow the matrix as in TransformBox, but axis[] keeps the old
    // frame.
    TransformBoxWMAxis(box, turn);
    _tBox turned = before;
    TransformBox(turned, turn);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Near(box.corner[i], turned.corner[i])) << i;
    for (int f = 0; f < 6; ++f)
        EXPECT_TRUE(Near(box.face[f].normal, turned.face[f].normal)) << f;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Near(box.axis[i], before.axis[i]));
    // Without a matrix the corners are rebuilt from the stored axes, which undoes the turn made
    // above.
    TransformBox(box);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Near(box.corner[i], before.corner[i])) << i;
}

TEST(BoxShape, BoxSideAgainstAxialAndGeneralPlanes)
{
    const tAABB box{tVect3(0, 0, 0), tVect3(1, 1, 1)};
    // The side is a bit set: 1 for a part in front, 2 for a part behind, 3 for both. Touching the
    // plane sets no bit, so a box spanning y 0 to 1 gives 1 against y = 0 and 2 against y = 1. For
    // the slanted plane (1, -1, 0), corners (1, 0) and (0, 1) fall on opposite sides, which gives
    // 3.
    const struct
    {
        _tPlane plane;
        int side;
        int side3; // BoxSide3 with margin 0.1
    } cases[] = {
        {Plane(yAxis, 0, 1), 1, 1},     // resting on the floor: touching from the front
        {Plane(yAxis, 1, 1), 2, 2},     // touching the ceiling from below
        {Plane(yAxis, 0.5f, 1), 3, 3},  // straddles
        {Plane(yAxis, 0.05f, 1), 3, 1}, // only 0.05 behind: within the margin
        {Plane(yNegAxis, -1, 1), 1, 1}, // y = 1 facing down: the box is in front
        {Plane(yNegAxis, 0, 1), 2, 2},  // y = 0 facing down: the box is behind
        {Plane(yNegAxis, -0.5f, 1), 3, 3},
        {Plane(Unit(tVect3(1, 1, 0)), 0, 3), 1, 1},
        {Plane(Unit(tVect3(-1, -1, 0)), 0, 3), 2, 2},
        {Plane(Unit(tVect3(1, -1, 0)), 0, 3), 3, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "plane " << c.plane.normal.x << ", " << c.plane.normal.y << ", "
                                        << c.plane.normal.z << " d " << c.plane.d);
        EXPECT_EQ(BoxSide(box, c.plane), c.side);
        EXPECT_EQ(BoxSide2(box, c.plane), c.side);
        EXPECT_EQ(BoxSide3(box, c.plane, 0.1f), c.side3);
    }
    // The box reaches only 0.5 to either side of x = 0.5, within the margin of 1, so neither bit
    // is set.
    EXPECT_EQ(BoxSide3(box, Plane(xAxis, 0.5f, 0), 1.0f), 0);
}

// A plane read from a data stream carries its octant as a raw 16-bit word: only the three sign
// bits choose the corners, whatever the other bits hold.
TEST(BoxShape, BoxSideUsesOnlyTheOctantBits)
{
    const tAABB box{tVect3(0, 0, 0), tVect3(1, 1, 1)};
    const _tPlane planes[] = {Plane(Unit(tVect3(1, 1, 0)), 0, 3), Plane(Unit(tVect3(-1, -1, 0)), 0, 3),
                              Plane(Unit(tVect3(1, -1, 1)), 0.2f, 3), Plane(yNegAxis, -0.5f, 1)};
    for (const _tPlane& clean : planes)
    {
        // These words leave the low three bits alone. The first sets just the next bit, the second
        // all but the top one, and the third also the top bit, which would make a signed 16-bit
        // word negative.
        for (const uint16_t high : {uint16_t(8), uint16_t(0x7ff8), uint16_t(0xfff8)})
        {
            _tPlane raw = clean;
            raw.octant = static_cast<uint16_t>(clean.octant | high);
            SCOPED_TRACE(testing::Message() << "octant word " << raw.octant);
            EXPECT_EQ(BoxSide(box, raw), BoxSide(box, clean));
            EXPECT_EQ(BoxSide2(box, raw), BoxSide2(box, clean));
            EXPECT_EQ(BoxSide3(box, raw, 0.1f), BoxSide3(box, clean, 0.1f));
        }
    }
}

TEST(BoxShape, PointCodesAgainstBoxes)
{
    _tBox box;
    MakeBox(1, 2, 3, box);
    // Each bit names a side the point lies beyond: 1 and 2 for +x and -x, 4 and 8 for +y and -y,
    // 16 and 32 for +z and -z. The fifth point is past -x, +y and -z, so 2 | 4 | 32; the 0.5
    // margin on x moves that limit to -1.5 and drops the 2.
    const struct
    {
        tVect3 p;
        int code;
        int eps;
        int margins; // margins 0.5, 0, 0
    } cases[] = {
        {{0, 0, 0}, 0, 0, 0},
        {{1, 2, 3}, 0, 0, 0}, // on a corner: inside
        {{1.0005f, 0, 0}, 1, 0, 0},
        {{1.2f, 0, 0}, 1, 1, 0},
        {{-1.2f, 2.5f, -3.5f}, 2 | 4 | 32, 2 | 4 | 32, 4 | 32},
        {{0, -2.1f, 3.1f}, 8 | 16, 8 | 16, 8 | 16},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(PointRelBox(c.p, box), c.code) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_EQ(PointRelBoxEps(c.p, box), c.eps) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_EQ(PointRelBoxMargins(c.p, box, 0.5f, 0, 0), c.margins)
            << c.p.x << " " << c.p.y << " " << c.p.z;
    }
    const tAABB aabb{tVect3(0, 0, 0), tVect3(1, 2, 3)};
    EXPECT_EQ(PointRelAABB(tVect3(1.5f, -1, 1), aabb, 0), 1 | 8);
    // The margin widens x to 1.75, which takes in 1.5, but y only down to -0.75, so -1 still sets
    // 8.
    EXPECT_EQ(PointRelAABB(tVect3(1.5f, -1, 1), aabb, 0.75f), 8);
    EXPECT_EQ(PointRelFace(tVect3(9, 9, 9), tVect3(1, 0, 0), 42), 42);
}

TEST(BoxShape, PointInsideBoxAndCylinderIncludesTheSurface)
{
    const _tBox box = Box(tVect3(1, 1, 1), tVect3(1, 2, 3));
    EXPECT_EQ(PointInBox(tVect3(1, 1, 4), box), 1);
    EXPECT_EQ(PointInBox(box.corner[5], box), 1);
    EXPECT_EQ(PointInBox(tVect3(1, 1, 4.01f), box), 0);
    const _tBox turned = Box(tVect3(1, 1, 1), tVect3(1, 2, 3), Rotation(0, 0, 90));
    // Points just short of and just past the half size 3 keep rounding in the turned frame from
    // deciding the result.
    EXPECT_EQ(PointInBox(tVect3(1, 1, 1) + 2.99f * turned.axis[2], turned), 1);
    EXPECT_EQ(PointInBox(tVect3(1, 1, 1) + 3.01f * turned.axis[2], turned), 0);

    const _tCylinder cylinder = collision_test::Cylinder(tVect3(0, 1, 0), 2, 1);
    EXPECT_EQ(PointInCylinder(tVect3(2, 2, 0), cylinder), 1); // on the top rim
    EXPECT_EQ(PointInCylinder(tVect3(2, 2.01f, 0), cylinder), 0);
    // Both offsets are below the radius 2, but the distance from the axis is sqrt(4.5), about
    // 2.12, so a square test would wrongly accept this point.
    EXPECT_EQ(PointInCylinder(tVect3(1.5f, 0, 1.5f), cylinder), 0);
}

TEST(BoxShape, ClosestPointAndDistanceToAnAxisAlignedBox)
{
    const tAABB box{tVect3(0, 0, 0), tVect3(1, 1, 1)};
    tVect3 out(9, 9, 9);
    EXPECT_EQ(ClosestPointOnAABB(box, tVect3(0.5f, 0.5f, 0.5f), out, 0), 0);
    EXPECT_TRUE(Near(out, tVect3(0.5f, 0.5f, 0.5f)));
    // Each coordinate is clamped by itself: 4 to 1 and -4 to 0, with 0.5 kept. The offsets 3, 0
    // and 4 then give the distance 5 below.
    EXPECT_EQ(ClosestPointOnAABB(box, tVect3(4, 0.5f, -4), out, 0), 1);
    EXPECT_TRUE(Near(out, tVect3(1, 0.5f, 0)));
    EXPECT_FLOAT_EQ(DistanceToAABB(box, tVect3(4, 0.5f, -4), 0), 5.0f);
    // At 0.05 from the face the point is within the margin and counts as inside, reported as -1
    // and not as a distance.
    EXPECT_FLOAT_EQ(DistanceToAABB(box, tVect3(1.05f, 0.5f, 0.5f), 0.1f), -1.0f);
}

TEST(BoxShape, FrameConversionsRoundTripInEveryAxisOrder)
{
    const _tBox box = Box(tVect3(1, -2, 3), tVect3(1, 1, 1), Rotation(30, 40, 50));
    const tVect3 p(0.3f, -1.7f, 2.2f);
    tVect3 local;
    World2Local(p, box.center, box.axis, local);
    // id picks the axis that comes first and the others follow in cyclic order, so id 1 gives y,
    // z, x. Local2World needs the same id to undo it.
    for (char id = 0; id < 3; ++id)
    {
        tVect3 ordered;
        tVect3 back;
        World2Local(p, box.center, box.axis, id, ordered);
        EXPECT_TRUE(Near(ordered, tVect3(local[id], local[(id + 1) % 3], local[(id + 2) % 3]))) << int(id);
        Local2World(ordered, box.center, box.axis, id, back);
        EXPECT_TRUE(Near(back, p, 1e-5f)) << int(id);
    }
    tVect3 direction;
    tVect3 back;
    World2Local(tVect3(0, 1, 0), box.axis, direction);
    Local2WorldDir(direction, box.axis, back);
    EXPECT_TRUE(Near(back, tVect3(0, 1, 0), 1e-6f));

    // With no axes each conversion must return without writing its output, so the starting 7s have
    // to survive all five calls.
    tVect3 untouched(7, 7, 7);
    Local2World(p, box.center, nullptr, untouched);
    Local2World(p, box.center, nullptr, 1, untouched);
    World2Local(p, box.center, nullptr, untouched);
    World2Local(p, nullptr, untouched);
    Local2WorldDir(p, nullptr, untouched);
    EXPECT_TRUE(Near(untouched, tVect3(7, 7, 7)));
}
} // namespace
