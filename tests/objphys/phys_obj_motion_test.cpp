// The integration step of the physics data against hand-integrated values, mass changes,
// rotation, impulses and the snapshots.
#include "quorblet/physics_object_box.h"

#include "objphys_fixtures.h"
#include "support/math_expect.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
// Semi-implicit Euler with the data's quantisation and speed limit, for a constant acceleration
// plus extra accelerations in the first steps.
struct tHandBody
{
    tVect3 position = nullVect;
    tVect3 velocity = nullVect;

    // The order matters: speed is raised, truncated, limited, and only then moves the position.
    // From rest with -9.81 and dt 0.01 the speed becomes -0.0981 and the position already
    // -0.000981 after one step; using the old speed would leave it at 0.
    void Step(const tVect3& acceleration, float dt)
    {
        velocity += acceleration * dt;
        // Truncation goes toward zero for both signs, so 0.123456 and -0.123456 both lose their
        // last digit. Rounding down would make the negative one larger.
        for (int i = 0; i < 3; ++i)
            velocity[i] = std::trunc(velocity[i] * 100000.0f) * 0.00001f;
        const float length = VectLen(velocity);
        // The limit comes after the truncation, so a limited speed need not be a whole multiple of
        // 0.00001.
        if (length > 24.0f) velocity *= 24.0f / length;
        position += dt * velocity;
    }
};

// Adds to the force instead of setting it, so what is already summed up there survives. The data
// pointer must stay valid for as long as the body is stepped.
void ConstantPush(cPhysObj*, float, tVect3& force, tVect3&, void* data)
{
    force += *static_cast<const tVect3*>(data);
}

struct tMotionCase
{
    const char* name;
    // Called inside the test loop, so a case starts with a fresh body while the world scope is
    // alive.
    std::function<std::unique_ptr<cPhysicsObject>()> make;
    // What the case does to the body before the steps.
    std::function<void(cPhysicsObject&)> push;
    float dt;
    int steps;
    // Data acceleration in every step and in the first step only.
    tVect3 steady;
    tVect3 first;
};

std::unique_ptr<cPhysicsObject> Box(float mass)
{
    return std::make_unique<cPhysicsObject>(mass, 1.0f, 1.0f, 1.0f, 0);
}

// Kept at namespace scope because the body holds only its address. The const_cast at the call fits
// the void pointer parameter; ConstantPush only reads through it.
const tVect3 kPush(3.0f, 0.0f, -1.0f);
} // namespace

TEST(PhysMotion, BodiesFollowHandIntegration)
{
    test::WorldScope scope;
    const float g = -9.81f;
    // Expected accelerations are in data units. The instant force of 40 arrives as 4, which at
    // mass 2 gives 2, or 0.04 of speed in one step of 0.02. The impulse of 0.2 gives 0.2 / 0.02 /
    // 4 = 2.5, or 0.05 of speed, the same as impulse over mass. The user force is not scaled to
    // tenths: 3 at mass 1 gives 3.
    const tMotionCase cases[] = {
        {"box under gravity",
         [] { return Box(2.0f); },
         [](cPhysicsObject&) {},
         0.01f,
         100,
         {0, g, 0},
         nullVect},
        {"box, half step", [] { return Box(2.0f); }, [](cPhysicsObject&) {}, 0.005f, 40, {0, g, 0}, nullVect},
        // 20 user units at mass 2: 2 data units, 1 per second squared.
        {"permanent force",
         [] { return Box(2.0f); },
         [](cPhysicsObject& b) { b.AddPermForce(tVect3(20, 0, 0)); },
         0.01f,
         50,
         {1, g, 0},
         nullVect},
        {"instant force, one step",
         [] { return Box(2.0f); },
         [](cPhysicsObject& b) { b.AddInstForce(tVect3(0, 0, 40)); },
         0.02f,
         10,
         {0, g, 0},
         {0, 0, 2}},
        {"impulse as force",
         [] { return Box(4.0f); },
         [](cPhysicsObject& b) { b.GetPhysData()->AddImpulse(tVect3(0.2f, 0, 0), 1, nullVect, 0); },
         0.02f,
         5,
         {0, g, 0},
         {0.2f / 0.02f / 4.0f, 0, 0}},
        {"user force",
         [] { return Box(1.0f); },
         [](cPhysicsObject& b) { b.AddUserPerForce(ConstantPush, const_cast<tVect3*>(&kPush)); },
         0.01f,
         30,
         {3, g - 0.0f, -1},
         nullVect},
        {"immovable", [] { return Box(0.0f); }, [](cPhysicsObject& b) { b.AddPermForce(tVect3(5, 5, 5)); },
         0.01f, 20, nullVect, nullVect},
        {"speed limit",
         [] { return Box(1.0f); },
         [](cPhysicsObject& b) { b.GetPhysData()->linVel = tVect3(30, 0, 0); },
         0.01f,
         3,
         {0, g, 0},
         nullVect},
        {"frozen box still moves",
         [] { return Box(1.0f); },
         [](cPhysicsObject& b) { b.GetPhysData()->flags |= PHYS_STATE_FROZEN; },
         0.01f,
         5,
         {0, g, 0},
         nullVect},
    };
    for (const tMotionCase& c : cases)
    {
        auto body = c.make();
        c.push(*body);
        tHandBody hand;
        // Read after the push, because the speed limit case writes the speed directly. Its 30 is
        // then cut to a length of 24 in the first step on both sides.
        hand.velocity = body->GetPhysData()->linVel;
        for (int i = 0; i < c.steps; ++i)
        {
            body->GetPhysData()->Update(c.dt);
            hand.Step(c.steady + (i == 0 ? c.first : nullVect), c.dt);
        }
        const cPhysObj& data = *body->GetPhysData();
        // The tolerance leaves room for rounding: when a speed lies close to a multiple of
        // 0.00001, the two sides may truncate to neighbouring values and differ by a whole unit.
        EXPECT_TRUE(test::Near(data.linVel, hand.velocity, 2e-4f)) << c.name;
        EXPECT_TRUE(test::Near(data.position, hand.position, 2e-4f)) << c.name;
        // Forces of one step must not leak into the next, so both the instant list and the speed
        // increment have to be empty after Update.
        EXPECT_EQ(data.instForceCount, 0) << c.name;
        EXPECT_EQ(data.speedIncrement, nullVect) << c.name;
    }
}

TEST(PhysMotion, SpeedsLandOnQuantisedValuesTowardZero)
{
    test::WorldScope scope;
    cPhysicsObject box(2.0f, 1.0f, 1.0f, 1.0f, 0);
    cPhysObj& data = *box.GetPhysData();
    data.Update(0.01f);
    EXPECT_NEAR(data.linVel.y, -0.0981f, 1e-7f);
    for (int i = 0; i < 50; ++i)
    {
        data.Update(0.01f);
        // The speed in units of 0.00001 should be a whole number. Near 5, neighbouring floats lie
        // about 0.00000048 apart, which is 0.05 units, hence the margin of 0.1.
        const float units = data.linVel.y * 100000.0f;
        EXPECT_NEAR(units, std::round(units), 0.1f) << "step " << i; // within float precision
    }
    cPhysObj plain;
    // Without gravity, the truncation is the only thing that changes the speed in this Update.
    plain.ModifyPermForce(plain.gravityForceId, nullVect);
    // Both signs are needed to tell truncation from rounding down, which would turn the negative
    // value into -0.12346.
    plain.linVel = tVect3(0.123456789f, -0.123456789f, 0);
    plain.Update(0.01f);
    EXPECT_FLOAT_EQ(plain.linVel.x, 0.12345f);
    EXPECT_FLOAT_EQ(plain.linVel.y, -0.12345f);
}

// Plain data obeys the frozen flag in its own Update, unlike the box data in the table above,
// which keeps moving with the same flag set.
TEST(PhysMotion, FrozenPlainDataKeepsItsPose)
{
    test::WorldScope scope;
    cPhysObj data;
    data.linVel = tVect3(1, 0, 0);
    data.flags |= PHYS_STATE_FROZEN;
    data.Update(0.01f);
    EXPECT_EQ(data.position, nullVect);
}

TEST(PhysMotion, BoxInertiaAndMassChanges)
{
    test::WorldScope scope;
    // The edges enter as mass / 12 times the sum of the other two edges squared: 4 + 9 = 13, 1 + 9
    // = 10 and 1 + 4 = 5 at mass 12. Three different results expose a swapped axis.
    cPhysObjBox box(12.0f, 1.0f, 2.0f, 3.0f);
    EXPECT_NEAR(box.bodyInertia[0][0], 13.0f, 1e-5f);
    EXPECT_NEAR(box.bodyInertia[1][1], 10.0f, 1e-5f);
    EXPECT_NEAR(box.bodyInertia[2][2], 5.0f, 1e-5f);
    EXPECT_NEAR(box.invInertia[2][2], 0.2f, 1e-6f);
    EXPECT_EQ(box.type, 4);

    // A new mass has to update everything derived from it: doubling it doubles the inertia, halves
    // the inverse inertia and rewrites the stored gravity force to -235.44.
    box.SetMass(24.0f);
    EXPECT_NEAR(box.bodyInertia[0][0], 26.0f, 1e-4f);
    EXPECT_NEAR(box.invInertia[2][2], 0.1f, 1e-6f);
    EXPECT_NEAR(box.GetPermForce(box.gravityForceId).y, -24.0f * 9.81f, 1e-3f);
    EXPECT_FLOAT_EQ(box.invMass, 1.0f / 24.0f);

    box.linVel = tVect3(1, 2, 3);
    box.SetMass(0.0f);
    EXPECT_EQ(box.invMass, 0.0f);
    EXPECT_EQ(box.supportLevel, 0);
    EXPECT_EQ(box.GetPermForce(box.gravityForceId), nullVect);
    box.linVel = nullVect;
    box.Update(0.01f);
    EXPECT_EQ(box.linVel, nullVect) << "an immovable body gains no speed";

    // An immovable body given a mass gets the gravity of that mass.
    box.SetMass(2.0f);
    EXPECT_NEAR(box.GetPermForce(box.gravityForceId).y, -19.62f, 1e-4f);
}

TEST(PhysMotion, BodiesWithoutInertiaOnAnAxisDoNotTurn)
{
    test::WorldScope scope;
    // Two zero edges: no inertia about one axis.
    cPhysObjBox rod(1.0f, 1.0f, 0.0f, 0.0f);
    // The edges give inertia 0, 1/12 and 1/12. One axis that cannot be inverted zeroes the whole
    // inverse, including the two axes that could be.
    EXPECT_EQ(std::memcmp(&rod.invInertia, &kZero3x3, sizeof(m3x3)), 0);
    // The lever along x and the force along z make a torque about y, an axis that does have
    // inertia, so an unchanged spin shows that the whole inverse is off.
    rod.AddInstForce(tVect3(0, 0, 10), tVect3(1, 0, 0));
    rod.angVel = tVect3(0, 1, 0);
    rod.Update(0.01f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(std::isfinite(rod.orientation[r][c]));
    EXPECT_EQ(rod.angVel, tVect3(0, 1, 0)) << "torque gives no spin";
}

TEST(PhysMotion, TorqueMeetsTheInertiaOfTheBodyAxisItActsAbout)
{
    test::WorldScope scope;
    cPhysObjBox box(12.0f, 1.0f, 2.0f, 3.0f); // inertia 13, 10, 5 about the body axes
    // An oblique turn makes the body axes differ from the world axes; without it, an inverse
    // inertia left in body space would pass as well.
    box.Rotate(0.8f * Unit(tVect3(1, 1, 0.5f)));
    const float inertia[3] = {13.0f, 10.0f, 5.0f};
    for (int axis = 0; axis < 3; ++axis)
    {
        const tVect3 bodyAxis = box.orientation.Row(axis);
        // Inertia times its own axis, taken through the world inverse, must give the axis back. If
        // axis 0 met the inertia 10 of axis 1, the result would be 1.3 times too long.
        EXPECT_TRUE(test::Near((inertia[axis] * bodyAxis) * box.invInertia, bodyAxis, 1e-5f))
            << "axis " << axis;
    }
}

TEST(PhysMotion, ImpulsesChangeSpeedsAtOnceOrInTheNextStep)
{
    test::WorldScope scope;
    cPhysObjBox box(2.0f, 2.0f, 2.0f, 2.0f);
    box.ModifyPermForce(box.gravityForceId, nullVect);
    box.TakeDamage();
    // With 0 as second argument the speed changes at once: 20 / 2 = 10. The point one unit off the
    // centre along y gives the impulse a lever, hence the spin. The received impulse is the speed
    // gained, not the 20.
    box.AddImpulse(tVect3(20, 0, 0), 0, tVect3(0, 1, 0), 1);
    EXPECT_EQ(box.linVel, tVect3(10, 0, 0));
    EXPECT_NE(box.angVel, nullVect);
    EXPECT_EQ(box.lastImpulse, 20.0f);
    EXPECT_EQ(box.receivedImpulse, 10.0f) << "10 is at least 7.75";

    cPhysObjBox later(2.0f, 2.0f, 2.0f, 2.0f);
    later.ModifyPermForce(later.gravityForceId, nullVect);
    // Matches the dt of the Update below, so that the impulse spread over one step as a force
    // comes back whole: 0.2 / 0.01 = 20, at mass 2 an acceleration of 10, times 0.01 is 0.1.
    later.lastStep = 0.01f;
    later.AddImpulse(tVect3(0.2f, 0, 0), 1, nullVect, 1);
    EXPECT_EQ(later.linVel, nullVect);
    EXPECT_EQ(later.lastHitStrength, 0.2f);
    later.Update(0.01f);
    EXPECT_NEAR(later.linVel.x, 0.1f, 2e-5f) << "0.1 truncated to 0.00001";
}

TEST(PhysMotion, SnapshotsRestoreThePoseToTheBit)
{
    test::WorldScope scope;
    cPhysObjBox box(3.0f, 1.0f, 2.0f, 1.0f);
    box.position = tVect3(0.1f, 7.3f, -2.9f);
    box.angVel = tVect3(0.3f, -1.7f, 0.9f);
    box.Update(0.01f);
    box.SaveState();
    const tVect3 position = box.position;
    const m3x3 orientation = box.orientation;
    const m3x3 reference = box.refOrientation;
    const tVect3 speed = box.linVel;
    for (int i = 0; i < 3; ++i)
        box.Update(0.013f);
    // The second save moves the first snapshot to the previous place, and that is the one
    // RestoreState goes back to. The three steps in between are undone for the pose only.
    box.SaveState();
    box.RestoreState();
    EXPECT_EQ(std::memcmp(&box.position, &position, sizeof(tVect3)), 0);
    EXPECT_EQ(std::memcmp(&box.orientation, &orientation, sizeof(m3x3)), 0);
    EXPECT_EQ(std::memcmp(&box.refOrientation, &reference, sizeof(m3x3)), 0);
    EXPECT_NE(box.linVel, speed) << "speeds are not restored";
    EXPECT_EQ(std::memcmp(&box.prevState->linVel, &speed, sizeof(tVect3)), 0);
}
