// Geometric helpers around one contact: the friction tangent and its effective mass, the impact
// time within a step, rolling onto a contact and squaring a body with a plane.
#include "quorblet/physics_object_box.h"

#include "objphys_fixtures.h"
#include "support/math_expect.h"

#include <cmath>

namespace
{
// The speed of the body's contact point along t.
float ContactSpeedAlong(const cPhysObj& body, const tVect3& t)
{
    // Adds the turning part, angVel x contactOffset, to the centre's speed. The body's stored
    // contactOffset is read, so a test has to set it before asking.
    return Dot(body.linVel + Cross(body.angVel, body.contactOffset), t);
}

// Neither vector has to be of unit length: both atan2 arguments scale by the same product of
// lengths. The result runs from 0 to pi without a sign, and it stays exact near 0, where an arc
// cosine would lose its digits.
float AngleBetween(const tVect3& a, const tVect3& b)
{
    return std::atan2(VectLen(Cross(a, b)), Dot(a, b));
}
} // namespace

TEST(PhysContactGeometry, TheTangentsEffectiveMassStopsTheSlideWithOneImpulse)
{
    test::WorldScope scope;
    cPhysObjBox box(2.0f, 1.0f, 0.5f, 2.0f, tVect3(0, 0.25f, 0));
    box.linVel = tVect3(1, -0.5f, 2);
    box.angVel = tVect3(0, 0.5f, 1);
    // A point on the bottom face, 0.25 below the centre. angVel x offset is (0.45, 0.3, -0.15), so
    // the contact moves at (1.45, -0.2, 1.85) and slides along (1.45, 0, 1.85) once the part along
    // y is dropped.
    box.contactOffset = tVect3(0.3f, -0.25f, 0.4f);
    tVect3 t;
    const float mass = box.ComputeTangent(yAxis, t);
    EXPECT_NEAR(VectLen(t), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot(t, yAxis), 0.0f, 1e-6f);
    EXPECT_GT(ContactSpeedAlong(box, t), 0.0f) << "t points the way the contact slides";
    ASSERT_GT(mass, 0.0f);
    // The effective mass is the impulse along t that changes the contact's speed along t by one,
    // turning included. Minus mass times speed therefore cancels the slide in one go, provided it
    // acts at the same offset the mass was computed for.
    box.AddImpulse(-mass * ContactSpeedAlong(box, t) * t, 0, box.contactOffset, 0);
    EXPECT_NEAR(ContactSpeedAlong(box, t), 0.0f, 1e-4f);

    // With no slide there is no direction to take t from, yet callers still need a unit vector in
    // the plane and a usable mass.
    cPhysObjBox still(1.0f, 1.0f, 1.0f, 1.0f);
    still.contactOffset = tVect3(0, -0.5f, 0);
    EXPECT_GT(still.ComputeTangent(yAxis, t), 0.0f);
    EXPECT_NEAR(VectLen(t), 1.0f, 1e-5f) << "a still contact gets a tangent all the same";
    EXPECT_NEAR(Dot(t, yAxis), 0.0f, 1e-6f);

    // Mass 0 stands for immovable. The effective mass comes out as 0, so an impulse scaled by it
    // vanishes even though the body has a sliding speed.
    cPhysObjBox immovable(0.0f, 1.0f, 1.0f, 1.0f);
    immovable.linVel = tVect3(1, 0, 0);
    EXPECT_EQ(immovable.ComputeTangent(yAxis, t), 0.0f);
}

TEST(PhysContactGeometry, TheImpactTimeIsFoundWithinTheLastStep)
{
    test::WorldScope scope;
    cPhysObjBox box(1.0f, 1.0f, 1.0f, 1.0f, tVect3(0, 0.9f, 0));
    // curState holds the start of the step and position its end: the box sinks from 1 to 0.9
    // within 0.01, and its bottom from 0.5 to 0.4.
    box.curState->position = tVect3(0, 1, 0);
    box.lastStep = 0.01f;
    const tVect3 bottom(0, -0.5f, 0);
    struct tCase
    {
        float planeY;
        float time;
    };
    // Times count from the start of the step. The plane at 0.48 lies 0.02 down a path of 0.1, a
    // fifth of 0.01. A plane above the whole path gives 0, one below it the full step. The cases
    // share one box, so these times need both ends of the step left as they were.
    for (const tCase& c : {tCase{0.45f, 0.005f}, tCase{0.48f, 0.002f}, tCase{0.6f, 0.0f}, tCase{0.1f, 0.01f}})
    {
        const float time = box.FindImpactTime(bottom, tVect3(0, c.planeY, 0), yAxis);
        EXPECT_NEAR(time, c.time, 0.0002f) << c.planeY;
        // The point cannot be met outside its path, so planes beyond it count as its nearer end.
        // The tolerance of 0.002 below is the time tolerance of 0.0002 at 10 units per second.
        const float reached = std::fmin(std::fmax(c.planeY, 0.4f), 0.5f);
        EXPECT_NEAR(box.position.y + box.contactOffset.y, reached, 0.002f) << c.planeY;
    }

    // A turning body: its corner's path is followed with the orientation at both ends.
    box.curState->orientation = i3x3;
    box.SetRotation(0.5f, zAxis);
    const tVect3 corner(0.5f, -0.5f, 0);
    const float endY = box.position.y + (corner * box.orientation).y;
    const float planeY = 0.5f * (0.5f + endY);
    // The normal has to face the side the corner comes from. Picking it by the end height keeps
    // the test independent of the sense in which SetRotation turns.
    const tVect3 towardStart = endY < 0.5f ? yAxis : -yAxis;
    // A corner that hardly moved would meet the plane at any time, and the midpoint would prove
    // nothing.
    ASSERT_GT(std::fabs(endY - 0.5f), 0.05f);
    const float time = box.FindImpactTime(corner, tVect3(0, planeY, 0), towardStart);
    EXPECT_NEAR(time, 0.005f, 0.0002f);
}

TEST(PhysContactGeometry, ASpinningBodyRollsOntoItsContact)
{
    test::WorldScope scope;
    struct tCase
    {
        float spin;
        float turned; // of the 0.5404 rad between the offset and the way down
    };
    const tVect3 point(0.3f, 0, 0);
    // The offset (0.3, -0.5, 0) leans atan2(0.3, 0.5) = 0.5404 rad away from straight down.
    const float start = std::atan2(0.3f, 0.5f);
    // A spin of 5 over 0.01 turns 0.05 rad. A spin of 100 would turn 1 rad, past the way down, and
    // is held to half the lean, 0.2702. Without spin nothing turns.
    for (const tCase& c : {tCase{5.0f, 0.05f}, tCase{100.0f, 0.5f * start}, tCase{0.0f, 0.0f}})
    {
        cPhysObjBox box(1.0f, 1.0f, 1.0f, 1.0f, tVect3(0, 0.5f, 0));
        box.angVel = tVect3(0, 0, c.spin);
        box.lastStep = 0.01f;
        box.contactOffset = point - box.position;
        _tColision col = test::Contact(point, yAxis, 0.0f, box.position);
        box.RollOnContact(col);
        EXPECT_NEAR(AngleBetween(box.contactOffset, -yAxis), start - c.turned, 1e-4f) << c.spin;
        EXPECT_NEAR(VectLen(box.contactOffset), VectLen(point - box.position), 1e-5f);
        // The body turned with the offset: the body point once at the contact is where the offset says.
        const tVect3 local = point - tVect3(0, 0.5f, 0); // body axes started as the world's
        EXPECT_TRUE(test::Near(local * box.orientation, box.contactOffset, 1e-5f)) << c.spin;
    }
}

TEST(PhysContactGeometry, AlignedBodiesLieSquareOnThePlane)
{
    test::WorldScope scope;
    cPhysObjBox box(1.0f, 1.0f, 2.0f, 3.0f);
    const tVect3 slope = Unit(tVect3(0.1f, 1, -0.2f));
    box.SetRotation(0.3f, Unit(tVect3(1, 0, 1)));
    // Brings the inertia in line with the rotation just set, so that what is checked later is the
    // change AlignToPlane makes.
    box.UpdateWorldInertia();
    box.AlignToPlane(slope);
    EXPECT_TRUE(test::Near(box.orientation.Row(1), slope, 1e-4f));
    const m3x3& r = box.orientation;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(Dot(r.Row(a), r.Row(b)), a == b ? 1.0f : 0.0f, 1e-4f) << "still a rotation";
    // Unit rows at right angles would also fit a mirror image; the triple product is 1 for a
    // rotation and -1 for a mirrored one.
    EXPECT_NEAR(Dot(Cross(r.Row(0), r.Row(1)), r.Row(2)), 1.0f, 1e-4f) << "and right-handed";
    // Recomputing must change nothing if the alignment already refreshed the inertia. The three
    // unequal sides give each axis its own inertia, so a stale matrix would show.
    const m3x3 turned = box.invInertia;
    box.UpdateWorldInertia();
    EXPECT_TRUE(test::Near(turned, box.invInertia, 1e-6f)) << "the inertia follows the new axes";

    // Upside down: the axis keeps its sense.
    cPhysObjBox flipped(1.0f, 1.0f, 1.0f, 1.0f);
    // After 3 rad the body's y axis has a world y of cos 3 = -0.99, so -y is the nearer way to lie
    // square.
    flipped.SetRotation(3.0f, xAxis);
    flipped.AlignToPlane(yAxis);
    EXPECT_TRUE(test::Near(flipped.orientation.Row(1), -yAxis, 1e-4f));

    cPhysObjBox held(1.0f, 1.0f, 1.0f, 1.0f);
    held.SetRotation(0.3f, xAxis);
    const m3x3 before = held.orientation;
    held.flags |= PHYS_STATE_JOINTED;
    held.AlignToPlane(yAxis);
    EXPECT_TRUE(test::Near(held.orientation, before, 0.0f)) << "a joint holds the orientation";
    // The joint flag is still set: following the orientation outweighs it.
    held.flags |= PHYS_STATE_FOLLOW_ORIENTATION;
    held.AlignToPlane(yAxis);
    EXPECT_TRUE(test::Near(held.orientation.Row(1), yAxis, 1e-4f));
}
