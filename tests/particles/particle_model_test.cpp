// Particle models: Verlet and Euler steps, forces, contacts, mass, factory and rotation helper.
#include "particle_fixture.h"

#include "quorblet/phys_complex.h"
#include "quorblet/phys_math.h"
#include "quorblet/phys_mov.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace particle_test;

namespace
{
// One solver-free step of a moving model.
void Step(cPhysBase& model, float dt = kStep)
{
    // The forces must be summed before Integrate uses them, and the contacts are solved last
    // because they correct the position Integrate has just written.
    model.ComputeForces();
    model.Integrate(dt);
    model.SolveCollisions();
}

struct FallCase
{
    // The share of the displacement kept per step, so 1 means no friction at all.
    float friction;
    int steps;
};

class FallingParticle : public ::testing::TestWithParam<FallCase>
{
};

// Starting at rest, the step displacement obeys s(n+1) = g dt^2 + k s(n), so after n steps
// the particle has fallen g dt^2 (n - k (1 - k^n) / (1 - k)) / (1 - k), or g dt^2 n (n + 1) / 2
// without friction.
double ClosedFormDrop(double g, double dt, double k, int n)
{
    // The general formula divides by 1 - k, so k = 1 needs its own branch. For k = 0.5 and n = 2
    // the steps are 1 and 1.5 times g dt^2, and the formula gives (2 - 0.5 * 0.75 / 0.5) / 0.5 =
    // 2.5 as well.
    if (k == 1.0) return g * dt * dt * n * (n + 1) / 2.0;
    return g * dt * dt * (n - k * (1.0 - std::pow(k, n)) / (1.0 - k)) / (1.0 - k);
}

TEST_P(FallingParticle, FollowsTheVerletClosedForm)
{
    const GravityScope gravity(-9.81f);
    const FallCase c = GetParam();
    cPhysMov particle;
    particle.SetPosition(tVect3(1, 0, 2));
    // Equal current and last positions mean a start at rest, which the closed form assumes.
    particle.SetLastPos(tVect3(1, 0, 2));
    particle.SetAirFriction(c.friction);
    for (int n = 1; n <= c.steps; ++n)
    {
        Step(particle);
        const double expected = ClosedFormDrop(-9.81, kStep, c.friction, n);
        // The bound is relative, so it tightens to about 5e-8 for the first drop of roughly 0.001.
        // Starting at y = 0 keeps enough float precision for that.
        ASSERT_NEAR(particle.GetPosition().y, expected, 5e-5 * std::fabs(expected)) << n;
    }
    // No force acts sideways, so x and z must match exactly.
    EXPECT_EQ(particle.GetPosition().x, 1.0f);
    EXPECT_EQ(particle.GetPosition().z, 2.0f);
}

INSTANTIATE_TEST_SUITE_P(Friction, FallingParticle,
                         ::testing::Values(FallCase{1.0f, 200}, FallCase{0.99f, 200}, FallCase{0.5f, 50}));

TEST(ParticleVerlet, AirFrictionShrinksTheCarriedDisplacement)
{
    const GravityScope gravity(0.0f);
    cPhysMov particle;
    // The particle stands at the origin, so this gives a carried displacement of 1. The default
    // factor shortens it to 0.99 in the first step and to 0.9801 in the second.
    particle.SetLastPos(tVect3(0, 0, -1));
    Step(particle);
    EXPECT_NEAR(particle.GetPosition().z, 0.99f, 1e-6f);
    Step(particle);
    // The second step began with a displacement of 0.99, and over 0.01 s that makes the speed of
    // 99 checked below.
    EXPECT_NEAR(particle.GetPosition().z, 0.99f + 0.9801f, 1e-5f);
    // The speed is the displacement the step started from.
    EXPECT_TRUE(test::Near(particle.GetLinSpd(), tVect3(0, 0, 99.0f), 1e-3f));

    cPhysMov still;
    still.SetPosition(tVect3(3, 4, 5));
    still.SetLastPos(tVect3(3, 4, 5));
    Step(still);
    EXPECT_EQ(still.GetPosition(), tVect3(3, 4, 5));
}

TEST(ParticleVerlet, ContactsKeepOneFifthOfTheDisplacement)
{
    const GravityScope gravity(0.0f);
    cPhysMov particle;
    particle.SetLastPos(tVect3(-1, 0, 0));
    // A contact whose plane holds the particle's track, so only the friction shows.
    particle.SetCollision({tVect3(0, 0, 0), tVect3(0, 1, 0)});
    Step(particle);
    // The result is 1 * 0.2 and not 0.99 * 0.2 = 0.198, so the contact factor replaces the air
    // friction instead of adding to it.
    EXPECT_NEAR(particle.GetPosition().x, 0.2f, 1e-6f);
}

TEST(ParticleContacts, ProjectOntoEachPlaneFromEitherSide)
{
    cPhysMov particle;
    particle.SetActPos(tVect3(1, -0.5f, 2));
    // Only the distance along the normal counts. The record's point may lie anywhere on the plane,
    // so its x and z of 7 do not move the particle sideways.
    particle.SetCollision({tVect3(7, 0, 7), tVect3(0, 1, 0)});
    particle.SolveCollisions();
    EXPECT_TRUE(test::Near(particle.GetPosition(), tVect3(1, 0, 2)));

    // A plane ahead of the particle pulls it forward onto the plane.
    particle.EmptyCollBuf();
    particle.SetCollision({tVect3(0, 3, 0), tVect3(0, 1, 0)});
    particle.SolveCollisions();
    EXPECT_TRUE(test::Near(particle.GetPosition(), tVect3(1, 3, 2)));

    // Later records act on what the earlier ones left: a corner between two walls.
    particle.EmptyCollBuf();
    // The first record lifts x from -1 to 0, and the second then does the same for y.
    particle.SetActPos(tVect3(-1, -1, 0));
    particle.SetCollision({tVect3(0, 0, 0), tVect3(1, 0, 0)});
    particle.SetCollision({tVect3(0, 0, 0), tVect3(0, 1, 0)});
    particle.SolveCollisions();
    EXPECT_TRUE(test::Near(particle.GetPosition(), tVect3(0, 0, 0)));
    EXPECT_EQ(particle.GetNumCollisions(), 2);
}

TEST(ParticleContacts, AParticleFallingOnTheGroundComesToRestOnIt)
{
    const GravityScope gravity(-9.81f);
    cPhysMov particle;
    particle.SetPosition(tVect3(0, 1, 0));
    // The last position lies 0.01 behind in x, which gives the particle a sideways speed for the
    // ground to stop.
    particle.SetLastPos(tVect3(-0.01f, 1, 0));
    for (int n = 0; n < 300; ++n)
    {
        // The phases are run by hand because the contact depends on the position after Integrate
        // and must be recorded before SolveCollisions. The record then stays until after the next
        // Integrate, where it acts as ground friction.
        particle.ComputeForces();
        particle.Integrate(kStep);
        particle.EmptyCollBuf();
        // The projection works from both sides, so a contact recorded while the particle is still
        // in the air would pull it down to the ground at once.
        if (particle.GetPosition().y < 0) particle.SetCollision({nullVect, yAxis});
        particle.SolveCollisions();
        ASSERT_GE(particle.GetPosition().y, 0.0f) << n;
    }
    EXPECT_NEAR(particle.GetPosition().y, 0.0f, 1e-3f);
    // Sliding on the ground loses four fifths of its speed each step, so it has stopped.
    const float x = particle.GetPosition().x;
    Step(particle);
    EXPECT_NEAR(particle.GetPosition().x, x, 1e-6f);
}

TEST(ParticleForces, InstantForcesActInOneStepPermanentOnesInEvery)
{
    const GravityScope gravity(-9.81f);
    cPhysMov particle;
    // Both calls return the index of the new force. The permanent one gets 1 because gravity
    // already holds index 0.
    EXPECT_EQ(particle.AddInstForce({tVect3(1, 2, 3), nullVect}), 0);
    EXPECT_EQ(particle.AddPermForce({tVect3(10, 0, 0), nullVect}), 1);
    particle.ComputeForces();
    EXPECT_TRUE(test::Near(particle.GetForce(), tVect3(11, 2 - 9.81f, 3), 1e-5f));
    // Summing empties the instant list, which is why the second sum has only the permanent forces,
    // 10 in x and gravity in y.
    EXPECT_EQ(particle.GetNumInstForces(), 0);
    particle.ComputeForces();
    EXPECT_TRUE(test::Near(particle.GetForce(), tVect3(10, -9.81f, 0), 1e-5f));
}

TEST(ParticleForces, SetMassScalesTheGravityForce)
{
    const GravityScope gravity(-9.81f);
    cPhysMov particle;
    particle.SetMass(2.0f);
    ASSERT_EQ(particle.GetNumPermForces(), 1);
    // The gravity entry is rewritten in place as 2 * -9.81 = -19.62, and the list does not grow.
    EXPECT_TRUE(test::Near(particle.GetPermForce(0).force, tVect3(0, -19.62f, 0), 1e-5f));
    EXPECT_EQ(particle.GetMass(), 2.0f);

    // A heavier particle falls just as fast: the force grows with the mass.
    particle.SetLastPos(particle.GetPosition());
    Step(particle);
    EXPECT_NEAR(particle.GetPosition().y, -9.81f * kStep * kStep, 1e-7f);
}

TEST(ParticleForces, ModifyIgnoresIndicesOutsideTheList)
{
    cPhysMov particle;
    const tPhysForce push{tVect3(5, 0, 0), tVect3(1, 1, 1)};
    // There is one permanent force and no instant one, so 1 is the first index past the permanent
    // list, and -1 checks the lower side.
    for (int index : {-1, 1, 100})
    {
        particle.ModifyPermForce(index, push);
        particle.ModifyInstForce(index, push);
    }
    EXPECT_EQ(particle.GetNumPermForces(), 1);
    EXPECT_EQ(particle.GetNumInstForces(), 0);
    particle.ModifyPermForce(0, push);
    EXPECT_EQ(particle.GetPermForce(0).point, tVect3(1, 1, 1));
}

TEST(ParticleBase, APlainParticleNeitherMovesNorTakesForces)
{
    cPhysBase base;
    base.SetPosition(tVect3(1, 2, 3));
    // SetPosition leaves the last position alone, so a moving particle that should start at rest
    // needs both set.
    EXPECT_EQ(base.GetLastPos(), nullVect);
    // A refused force returns -1, where an accepted one returns its index.
    EXPECT_EQ(base.AddInstForce({xAxis, nullVect}), -1);
    base.SetActPos(tVect3(9, 9, 9));
    base.SetCollision({nullVect, yAxis});
    Step(base);
    EXPECT_EQ(base.GetPosition(), tVect3(1, 2, 3));
    EXPECT_EQ(base.GetMass(), 0.0f);
    EXPECT_EQ(base.GetType(), 1u);

    // The falling state is a bit inside the type, 1 becoming 0x1001, so code that compares GetType
    // with a plain kind has to allow for it.
    base.FallingModel(1);
    EXPECT_EQ(base.GetType(), 0x1001u);
    EXPECT_EQ(base.FallingModel(), 1);
    base.FallingModel(0);
    EXPECT_EQ(base.GetType(), 1u);
}

TEST(ParticleRigid, ForcesOffTheCentreAddTorqueAndTheEulerStepTurns)
{
    const GravityScope gravity(0.0f);
    cPhysMovRigid body;
    EXPECT_EQ(body.GetType(), 13u);
    body.SetActPos(tVect3(0, 1, 0));
    body.AddInstForce({tVect3(1, 0, 0), tVect3(0, 0, 0)});
    body.ComputeForces();
    // (position - point) x force = (0, 1, 0) x (1, 0, 0).
    EXPECT_TRUE(test::Near(body.GetTorque(), tVect3(0, 0, -1)));

    // With the identity as response and a time step of 1, torque and force turn into angular and
    // linear speed one to one.
    body.SetAngResp(i3x3);
    body.EulerIntegrate(1.0f);
    // 1 unit of angular speed turns one degree per step.
    m3x3 expected;
    AxisAngleToMat3x3(tVect3(0, 0, -1), expected, 1.0f);
    EXPECT_TRUE(test::Near(body.GetRotation(), expected));
    EXPECT_TRUE(test::Near(body.GetAngSpd(), tVect3(0, 0, -1)));
    EXPECT_TRUE(test::Near(body.GetLinSpd(), tVect3(1, 0, 0)));

    // The angular response follows the mass, and repeated calls compound.
    body.SetMass(2.0f);
    // SetMass multiplies the response by the new mass instead of setting it, so 2 and then 3 leave
    // a factor of 6.
    body.SetMass(3.0f);
    EXPECT_TRUE(test::Near(body.GetAngResp(), i3x3 * 6.0f));
}

TEST(ParticleFactory, TheLastKindBitDecides)
{
    // Bit 2 wins over every other kind bit here, so 15 makes a compound of type 2. Without it 8
    // wins over 4, and 4 over 1. The made type can hold more bits than were asked for: 4 gives 5
    // and 8 gives 13. The falling bit 0x1000 alone makes nothing and is dropped from 0x1005.
    const struct
    {
        uint32_t kind;
        uint32_t type; // 0: nothing made
        bool compound;
    } cases[] = {
        {0, 0, false},      {0x1000, 0, false}, {1, 1, false},     {5, 5, false}, {13, 13, false},
        {4, 5, false},      {8, 13, false},     {3, 2, true},      {15, 2, true}, {34, 34, true},
        {0x1005, 5, false}, {16, 0, false},     {0x100, 0, false},
    };
    for (const auto& c : cases)
    {
        const std::unique_ptr<cPhysBase> model(CreatePhysBase(c.kind));
        if (c.type == 0)
        {
            EXPECT_EQ(model, nullptr) << c.kind;
            continue;
        }
        ASSERT_NE(model, nullptr) << c.kind;
        EXPECT_EQ(model->GetType(), c.type) << c.kind;
        EXPECT_EQ(dynamic_cast<cPhysComplex*>(model.get()) != nullptr, c.compound) << c.kind;
    }
}

TEST(ParticleMath, AxisAngleTurnsCounterClockwiseSeenFromTheTip)
{
    m3x3 m;
    // The axis has length 2, yet the turn is a plain quarter, so the function normalises it.
    // Vectors are rows multiplied from the left.
    AxisAngleToMat3x3(tVect3(0, 2, 0), m, 90.0f);
    EXPECT_TRUE(test::Near(tVect3(1, 0, 0) * m, tVect3(0, 0, -1), 1e-6f));
    AxisAngleToMat3x3(tVect3(0, 0, 1), m, 90.0f);
    EXPECT_TRUE(test::Near(tVect3(1, 0, 0) * m, tVect3(0, 1, 0), 1e-6f));
    // A zero axis has no direction, and the result is the identity whatever the angle.
    AxisAngleToMat3x3(nullVect, m, 45.0f);
    EXPECT_TRUE(test::Near(m, i3x3));
}

TEST(ParticleBlocks, AModelKeepsItselfWhenItsBlockIsCutOrOfAnotherKind)
{
    cPhysMovRigid body;
    body.SetPosition(tVect3(1, 2, 3));
    body.AddInstForce({tVect3(4, 5, 6), nullVect});
    cByteStream stream;
    body.Save(stream);
    const std::vector<uint8_t> bytes = Bytes(stream);

    // Every shorter length is tried, so the cut falls at each possible place in the block. A fresh
    // target each time shows that nothing is taken over before the load fails.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        cPhysMovRigid target;
        Reader reader(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size));
        EXPECT_EQ(target.Load(reader.Stream()), 0) << size;
        EXPECT_EQ(target.GetPosition(), nullVect);
        EXPECT_EQ(target.GetNumInstForces(), 0);
    }
    cPhysMovRigid whole;
    Reader reader(bytes);
    EXPECT_EQ(whole.Load(reader.Stream()), 1);
    EXPECT_EQ(whole.GetPosition(), tVect3(1, 2, 3));
    EXPECT_EQ(whole.GetNumInstForces(), 1);

    // The cPhysMov block of a rigid body does not load into a cPhysMov.
    cPhysMov other;
    // A new reader is needed because the first load has already moved through its stream. These
    // bytes are complete, so the failure comes from the kind and not from the length.
    Reader again(bytes);
    EXPECT_EQ(other.Load(again.Stream()), 0);
    EXPECT_EQ(other.GetPosition(), nullVect);
}
} // namespace
