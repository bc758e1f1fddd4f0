// The contact response of the physics data kinds, contact by contact.
#include "quorblet/physics_object_box.h"
#include "quorblet/physics_object_kinds.h"

#include "objphys_fixtures.h"
#include "support/math_expect.h"

#include <cmath>
#include <limits>

namespace
{
// NaN and infinity both fail. A plain comparison would let NaN slip through unnoticed or fail with
// a misleading message.
bool Finite(const tVect3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

TEST(PhysContactResponse, AFallingBoxLandsWithoutDownwardSpeed)
{
    test::WorldScope scope;
    // With a half height of 0.5 the bottom sits at -0.05, which is the depth handed over below.
    cPhysObjBox box(1.0f, 1.0f, 1.0f, 1.0f, tVect3(0, 0.45f, 0));
    box.linVel = tVect3(0.3f, -2.0f, 0);
    _tColision col = test::Contact(tVect3(0, 0, 0), yAxis, 0.05f, box.position);
    // A null partner means the world: only this body is moved and slowed.
    box.SolveColisions(nullptr, col, nullVect);
    EXPECT_NEAR(box.position.y, 0.5f, 1e-6f) << "pushed out by the depth";
    EXPECT_GE(box.linVel.y, -1e-5f);
    EXPECT_EQ(box.supportLevel, 0);
    EXPECT_EQ(box.onGround, 1);
    // The response writes back to the record it is given: once the push is made, the depth is
    // spent.
    EXPECT_EQ(col.depth, 0.0f);
    EXPECT_EQ(box.contactCount, 1);
    EXPECT_TRUE(box.flags & PHYS_STATE_HIT);
    // The sideways speed loses only the factor 0.98, from 0.3 to 0.294.
    EXPECT_NEAR(box.linVel.x, 0.3f * 0.98f, 1e-6f) << "straight below the centre: no friction impulse";

    cPhysObjBox steep(1.0f, 1.0f, 1.0f, 1.0f);
    steep.linVel = tVect3(0, -1, -1);
    // The unit normal has y = 0.70006, just under cos 45 = 0.7071, so the surface falls barely on
    // the wall side of the limit.
    _tColision wall = test::Contact(nullVect, Unit(tVect3(0, 0.7f, 0.714f)), 0.0f, steep.position);
    steep.SolveColisions(nullptr, wall, nullVect);
    EXPECT_EQ(steep.supportLevel, 1000) << "steeper than 45 degrees is no floor";
}

TEST(PhysContactResponse, HeadOnBoxesShareTheirMomentumWithoutRestitution)
{
    test::WorldScope scope;
    cPhysObjBox a(2.0f, 1.0f, 1.0f, 1.0f, tVect3(-0.5f, 0, 0));
    cPhysObjBox b(1.0f, 1.0f, 1.0f, 1.0f, tVect3(0.5f, 0, 0));
    a.linVel = tVect3(3, 0, 0);
    b.linVel = tVect3(-3, 0, 0);
    // Between two bodies the normal points from the one whose method is called to the one passed
    // in, here from a toward b.
    _tColision col = test::Contact(nullVect, xAxis, 0.0f, nullVect);
    a.SolveColisions(&b, col, nullVect);
    // Both damped by 0.95, then the speed along n is shared.
    const float momentum = 2.0f * 3.0f * 0.95f - 1.0f * 3.0f * 0.95f;
    EXPECT_NEAR(a.linVel.x, b.linVel.x, 1e-5f) << "no relative speed along the normal";
    EXPECT_NEAR(2.0f * a.linVel.x + b.linVel.x, momentum, 1e-4f);

    // Separating bodies are left alone.
    cPhysObjBox c(1.0f, 1.0f, 1.0f, 1.0f, tVect3(-0.5f, 0, 0));
    cPhysObjBox d(1.0f, 1.0f, 1.0f, 1.0f, tVect3(0.5f, 0, 0));
    c.linVel = tVect3(-1, 0, 0);
    d.linVel = tVect3(1, 0, 0);
    _tColision apart = test::Contact(nullVect, xAxis, 0.0f, nullVect);
    c.SolveColisions(&d, apart, nullVect);
    // Exact equality: a pair moving apart skips the damping of 0.95 as well as the impulse.
    EXPECT_EQ(c.linVel, tVect3(-1, 0, 0));
}

TEST(PhysContactResponse, ABodyOnTheLevelCarriesTheOtherOneLevelUp)
{
    test::WorldScope scope;
    cPhysObjBox lower(1.0f, 1.0f, 1.0f, 1.0f, tVect3(0, 0.5f, 0));
    cPhysObjBox upper(1.0f, 1.0f, 1.0f, 1.0f, tVect3(0, 1.4f, 0));
    // The lower box needs a world contact and level 0 before the upper one lands; this is what
    // makes it count as held from below.
    lower.AddContact(nullptr, yAxis, nullVect, 0.0f, 0, 0, 0);
    lower.supportLevel = 0;
    upper.linVel = tVect3(0, -1, 0);
    _tColision col = test::Contact(tVect3(0, 1, 0), yAxis, 0.1f, nullVect);
    lower.SolveColisions(&upper, col, nullVect);
    EXPECT_EQ(lower.position, tVect3(0, 0.5f, 0)) << "the level holds the lower box";
    // The upper box takes the whole depth, 1.4 + 0.1, since the lower one cannot give way. Halving
    // the push would sink the lower box into the level.
    EXPECT_NEAR(upper.position.y, 1.5f, 1e-5f);
    // The level is the supporter's plus one, so it counts the bodies between this one and the
    // ground.
    EXPECT_EQ(upper.supportLevel, 1);
    EXPECT_GE(upper.linVel.y, -1e-5f);
}

TEST(PhysContactResponse, ASingularCollisionMatrixAnswersWithoutTurning)
{
    test::WorldScope scope;
    cPhysObjBox box(1.0f, 1.0f, 1.0f, 1.0f);
    // Only turning is left to answer an impulse, and an impulse along r turns nothing. The matrix
    // maps that direction to zero and has no inverse, so a plain inversion would spread infinities
    // into both speeds.
    box.invMass = 0.0f; // no translation: the matrix is singular along r
    box.linVel = tVect3(0, -1, 0);
    box.contactOffset = nullVect;
    _tColision col = test::Contact(tVect3(0.5f, -0.5f, 0), yAxis, 0.0f, box.position);
    box.SolveWorldColision(col, nullVect);
    EXPECT_TRUE(Finite(box.linVel));
    EXPECT_TRUE(Finite(box.angVel));

    cPhysObjBox flat(1.0f, 1.0f, 0.0f, 0.0f); // no inertia: no turning part at all
    flat.linVel = tVect3(0, -1, 0);
    // The contact lies 0.5 to the side, so the impulse has a lever arm. Only the missing inertia
    // keeps the body from turning, hence the exact comparison.
    _tColision under = test::Contact(tVect3(0.5f, 0, 0), yAxis, 0.0f, flat.position);
    flat.SolveWorldColision(under, nullVect);
    EXPECT_TRUE(Finite(flat.linVel));
    EXPECT_EQ(flat.angVel, nullVect);
}

// Two opposing contacts are not enough to crush; their surfaces must also approach each other
// faster than a small limit.
TEST(PhysContactResponse, OpposingSurfacesClosingInCrush)
{
    struct tCase
    {
        tVect3 ceilingSpeed;
        int crushed;
    };
    // The floor is still, so the ceiling's speed is the closing speed. The limit lies between
    // 0.0005 and 0.002, and a body merely wedged between still surfaces is not crushed.
    const tCase cases[] = {{{0, -0.002f, 0}, 1}, {{0, -0.0005f, 0}, 0}, {nullVect, 0}};
    for (const tCase& c : cases)
    {
        cPhysObj data;
        data.AddContact(nullptr, yAxis, nullVect, 0, 0, 0, 0);
        data.AddContact(nullptr, yNegAxis, c.ceilingSpeed, 0, 0, 0, 0);
        EXPECT_EQ(data.IsCrushed(), c.crushed) << c.ceilingSpeed.y;
    }
}

TEST(PhysContactResponse, RoundKindsHaveTheirInertiaAndStep)
{
    test::WorldScope scope;
    cPhysObjSphere ball(2.0f, 0.5f);
    // A solid sphere has 2/5 m r^2 = 0.4 * 2 * 0.25 = 0.2 about each axis, and the inverse is 5.
    EXPECT_NEAR(ball.invInertia[0][0], 5.0f, 1e-5f);
    EXPECT_NEAR(ball.bodyInertia[2][2], 0.2f, 1e-6f);
    EXPECT_EQ(ball.type, 6);

    cPhysObjCylinder cylinder(1.0f, 0.5f, 1.0f);
    EXPECT_EQ(cylinder.type, 5);
    cylinder.Update(0.01f);
    // One step of gravity from rest: 9.81 * 0.01.
    EXPECT_NEAR(cylinder.linVel.y, -0.0981f, 1e-6f);
    // The force acts one unit beside the centre, a torque of 50 about the vertical. Even about its
    // own axis the cylinder must not pick up spin.
    cylinder.AddInstForce(tVect3(0, 0, 50), tVect3(1, 0, 0));
    cylinder.Update(0.01f);
    EXPECT_EQ(cylinder.angVel, nullVect) << "a cylinder never turns";

    // A resting cylinder on the floor may stop while slow.
    cylinder.supportLevel = 0;
    // The speeds left by the two updates are overwritten, so TestStop sees just this slow slide
    // and the support set above.
    cylinder.linVel = tVect3(0.4f, 0, 0);
    EXPECT_EQ(cylinder.TestStop(), 1);
    cylinder.supportLevel = 1000;
    cylinder.linVel = tVect3(0.6f, 0, 0);
    EXPECT_EQ(cylinder.TestStop(), 0);
}

TEST(PhysContactResponse, SpheresMeetingHeadOnExchangeTheRestitutionImpulse)
{
    test::WorldScope scope;
    cPhysObjSphere a(1.0f, 0.5f, tVect3(-0.5f, 0, 0));
    cPhysObjSphere b(1.0f, 0.5f, tVect3(0.5f, 0, 0));
    a.linVel = tVect3(1, 0, 0);
    b.linVel = tVect3(-1, 0, 0);
    _tColision col = test::Contact(nullVect, xAxis, 0.0f, nullVect);
    // The impulse is equal and opposite, so with equal masses the speeds end at -1.6 and 1.6 and
    // their sum stays 0.
    a.SolveColisions(&b, col, nullVect);
    // w.n = 2 closing: J = 2 (1 + 0.3) along n, taken away from a and given to b.
    EXPECT_NEAR(a.linVel.x, 1.0f - 2.6f, 1e-5f);
    EXPECT_NEAR(b.linVel.x, -1.0f + 2.6f, 1e-5f);

    // A sphere meeting a box hands the contact to the box, the normal reversed.
    cPhysObjSphere ball(1.0f, 0.5f, tVect3(0, 0, 0));
    cPhysObjBox box(1.0f, 1.0f, 1.0f, 1.0f, tVect3(1, 0, 0));
    ball.linVel = tVect3(1, 0, 0);
    _tColision meet = test::Contact(tVect3(0.5f, 0, 0), xAxis, 0.0f, nullVect);
    // The record is changed in the caller's hands: after the call its normal runs from the box to
    // the ball, so code that reads it later must not assume the old direction.
    ball.SolveColisions(&box, meet, nullVect);
    EXPECT_EQ(meet.normal, xNegAxis);
    EXPECT_LT(ball.linVel.x, 1.0f);
}

TEST(PhysContactResponse, ARollingSphereTurnsItsSlideIntoSpin)
{
    test::WorldScope scope;
    cPhysObjSphere ball(1.0f, 0.5f, tVect3(0, 0.5f, 0));
    ball.linVel = tVect3(2, -0.1f, 0);
    // 60 steps of 0.01 make 0.6 seconds. The contact is rebuilt in each one because the ball moves
    // on, and depth 0 keeps the push-out from adding height.
    for (int i = 0; i < 60; ++i)
    {
        _tColision col = test::Contact(ball.position - tVect3(0, 0.5f, 0), yAxis, 0.0f, ball.position);
        ball.SolveColisions(nullptr, col, nullVect);
        ball.Update(0.01f);
        // A separating contact would be left alone and give no friction. Holding at least 0.01 of
        // downward speed after the update makes the next contact close again.
        ball.linVel.y = std::fmin(ball.linVel.y, -0.01f); // kept pressed on the floor
    }
    // Friction pulls toward -x at the bottom, 0.5 below the centre, and (0, -0.5, 0) x (-F, 0, 0)
    // points along -z.
    EXPECT_LT(ball.angVel.z, -0.2f) << "rolling toward +x spins about -z";
    EXPECT_GT(ball.linVel.x, 0.0f);
    EXPECT_LT(ball.linVel.x, 2.0f) << "friction slows the slide";
}

// Static kinds move others without being moved: the lift acts through contacts and its own speed,
// the pusher through an increment on the body it touches.
TEST(PhysContactResponse, StaticBodiesCarryAndPushersPush)
{
    test::WorldScope scope;
    cPhysObjStatic lift;
    lift.SetLinearSpeed(tVect3(0, 1, 0));
    lift.Update(0.01f);
    EXPECT_NEAR(lift.position.y, 0.01f, 1e-7f);
    EXPECT_EQ(lift.GetSupportLevel(), 0);
    // A mass would let impulses move the lift, so the inverse has to stay 0 whatever is set.
    lift.SetMass(5.0f);
    EXPECT_EQ(lift.invMass, 0.0f);

    cPhysObjBox box(1.0f, 1.0f, 1.0f, 1.0f, tVect3(0, 0.5f, 0));
    box.type = 4;
    box.linVel = nullVect;
    _tColision col = test::Contact(tVect3(0, 0.01f, 0), yAxis, 0.0f, nullVect);
    // The box is still while the lift rises at 1, so they close even though the box does not fall.
    lift.SolveColisions(&box, col, nullVect);
    EXPECT_GE(box.linVel.y, 0.0f) << "met as a floor moving up";
    EXPECT_EQ(box.supportLevel, 0);
    EXPECT_EQ(box.contacts[box.contactCount - 1].relVelocity, nullVect);

    cPhysObjStatic other;
    // With both sides static there is nothing to answer, and both speeds must stay exactly as they
    // were.
    other.type = 0;
    const tVect3 before = lift.linVel;
    lift.SolveColisions(&other, col, nullVect);
    EXPECT_EQ(other.linVel, nullVect);
    EXPECT_EQ(lift.linVel, before);

    cPhysObjPusher pusher;
    // (3, 4, 0) has length 5 and direction (0.6, 0.8, 0). The horizontal direction drops y first
    // and is then brought back to unit length, giving (1, 0, 0) rather than (0.6, 0, 0).
    pusher.SetLinearSpeed(tVect3(3, 4, 0));
    EXPECT_TRUE(test::Near(pusher.pushDir, tVect3(0.6f, 0.8f, 0)));
    EXPECT_TRUE(test::Near(pusher.pushDirHorizontal, xAxis));
    EXPECT_FLOAT_EQ(pusher.pushSpeed, 5.0f);
    cPhysObjBox pushed(1.0f, 1.0f, 1.0f, 1.0f);
    pushed.supportLevel = 0;
    pusher.SolveColisions(&pushed, col, nullVect);
    // The push lands in speedIncrement as direction times speed, the pusher's full speed again.
    EXPECT_TRUE(test::Near(pushed.speedIncrement, tVect3(3, 4, 0), 1e-5f));
    pusher.Update(0.01f);
    EXPECT_EQ(pusher.position, nullVect) << "a pusher never moves";
    cPhysObjBox high(1.0f, 1.0f, 1.0f, 1.0f);
    // A body too far up a stack is not pushed; level 101 is already beyond the limit, level 0
    // above is within it.
    high.supportLevel = 101;
    pusher.SolveColisions(&high, col, nullVect);
    EXPECT_EQ(high.speedIncrement, nullVect);
}
