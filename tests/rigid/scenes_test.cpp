// Scenes with known outcomes, stepped by the world's fast step (and by the exact step where they
// are compared).
#include "rigid/rigid_fixtures.h"
#include "rigid/rigid_scenes.h"

#include "quorblet/phys_joint_ang_mot.h"
#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_joint_contact.h"
#include "quorblet/phys_world.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
using namespace PHYSICS;
using rigid_test::Energy;

constexpr float kG = 9.81f;

// The world with its exact step reachable.
class cTestWorld : public cPhysWorld
{
public:
    using cPhysWorld::FormGroups;
    ~cTestWorld() { Clear(); }
};

cPhysObject* Box(cPhysWorld& world, tVect3 position, float size = 1.0f)
{
    cPhysObject* body = world.CreatePhysBody(PHYS_BODY_RIGID, 1);
    cPhysMass mass;
    mass.SetBox(1.0f / (size * size * size), size, size, size); // unit mass
    body->SetMass(mass);
    body->SetPosition(position);
    return body;
}

TEST(RigidScene, FreeFallOverOneStep)
{
    cTestWorld world;
    cPhysObject* body = Box(world, {0, 10, 0});
    world.Update(0.03f);
    EXPECT_NEAR(body->m_vLinVel[1], -kG * 0.03f, 1e-5f);
    // Ten sub-steps: the position moves with the velocity at the end of each.
    EXPECT_NEAR(body->m_vPos[1], 10.0f - kG * 0.003f * 0.003f * 55.0f, 1e-5f);

    // Forces added before the step act over the whole step and are gone after it.
    const float lift[3] = {0, kG, 0};
    body->AddForce(lift);
    const float before = body->m_vLinVel[1];
    world.Update(0.03f);
    EXPECT_NEAR(body->m_vLinVel[1], before, 1e-5f);
    EXPECT_EQ(body->m_vForce[1], 0.0f);
    world.Update(0.03f);
    EXPECT_NEAR(body->m_vLinVel[1], before - kG * 0.03f, 1e-5f);
}

// Time between the first and the last of several downward zero crossings of x.
float MeasurePeriod(cPhysWorld& world, const cPhysObject& body, float dt, float seconds)
{
    float previous = body.m_vPos[0], firstCrossing = -1, lastCrossing = -1;
    int crossings = 0;
    for (float t = dt; t <= seconds; t += dt)
    {
        world.Update(dt);
        const float x = body.m_vPos[0];
        if (previous > 0 && x <= 0)
        {
            const float when = t - dt + dt * previous / (previous - x);
            if (crossings == 0) firstCrossing = when;
            lastCrossing = when;
            ++crossings;
        }
        previous = x;
    }
    return crossings > 1 ? (lastCrossing - firstCrossing) / float(crossings - 1) : 0.0f;
}

TEST(RigidScene, PendulumOnABallJointKeepsItsPeriod)
{
    cTestWorld world;
    const float length = 1.0f, angle = 0.1f, size = 0.1f;
    cPhysObject* bob = Box(world, {length * std::sin(angle), -length * std::cos(angle), 0}, size);
    auto* joint = static_cast<cPhysJointBS*>(world.CreatePhysJoint(PHYS_JOINT_BS, 1));
    joint->SetBodies(bob, nullptr);
    joint->SetAnchor({0, 0, 0});
    // A physical pendulum: the box turns as it swings.
    const float inertia = size * size / 6.0f + length * length;
    const float expected = 2.0f * std::numbers::pi_v<float> * std::sqrt(inertia / (kG * length));
    EXPECT_NEAR(MeasurePeriod(world, *bob, 0.03f, 10.0f), expected, 0.02f * expected);
    tVect3 a1, a2;
    joint->GetAnchors(a1, a2);
    EXPECT_LT(VectLen(a1 - a2), 0.01f);
}

TEST(RigidScene, HingeMotorAndStops)
{
    cTestWorld world;
    world.SetGravity(0.0f);
    cPhysObject* door = Box(world, {0.5f, 0, 0});
    auto* hinge = static_cast<cPhysJointHinge*>(world.CreatePhysJoint(PHYS_JOINT_HINGE, 1));
    hinge->SetBodies(door, nullptr);
    hinge->SetAnchor({0, 0, 0});
    hinge->SetAxis({0, 1, 0});
    hinge->SetLimitParam(PHYS_PARAM_FMAX, 50.0f);
    hinge->SetLimitParam(PHYS_PARAM_VEL, 2.0f);
    for (int i = 0; i < 20; ++i)
        world.Update(0.03f);
    EXPECT_NEAR(door->m_vAngVel[1], 2.0f, 0.02f);
    tVect3 axis;
    hinge->GetAxis(axis);
    EXPECT_NEAR(axis.y, 1.0f, 1e-4f);

    // A stop ahead: the motor drives the door onto it and it stays there.
    hinge->SetLimitParam(PHYS_PARAM_LO_STOP, -0.2f);
    hinge->SetLimitParam(PHYS_PARAM_HI_STOP, hinge->GetAngle() + 0.5f);
    const float stop = hinge->GetAngle() + 0.5f;
    float highest = -10.0f;
    for (int i = 0; i < 100; ++i)
    {
        world.Update(0.03f);
        highest = std::max(highest, hinge->GetAngle());
    }
    EXPECT_NEAR(hinge->GetAngle(), stop, 0.02f);
    EXPECT_LT(highest, stop + 0.1f);
    EXPECT_LT(std::fabs(door->m_vAngVel[1]), 0.05f);
}

TEST(RigidScene, BoxStackRestsForTenSeconds)
{
    cTestWorld world;
    const int count = 3;
    rigid_test::tBoxStack::Build(world, count, 1.0f);
    const double startEnergy = Energy(world);
    double highestEnergy = startEnergy;
    for (int step = 0; step < 333; ++step)
    {
        world.Update(0.03f);
        highestEnergy = std::max(highestEnergy, Energy(world));
    }
    for (int i = 0; i < count; ++i)
    {
        cPhysObject& box = *rigid_test::tBoxStack::boxes[i];
        SCOPED_TRACE(i);
        EXPECT_LT(std::hypot(box.m_vPos[0], box.m_vPos[2]), 0.1f);
        EXPECT_NEAR(box.m_vPos[1], 0.5f + i, 0.02f);
        EXPECT_LT(std::fabs(box.m_vLinVel[1]), 0.02f);
        EXPECT_GT(box.GetOrientation().m[1][1], 0.999f); // still upright
    }
    EXPECT_LT(highestEnergy, startEnergy + 0.1);
}

// The fast step solves each contact alone against the forces of those before it, so friction
// that only holds the speed lets the boxes slip a little every step; the contacts' anchors pull
// them back. A stack of five stands the thirty seconds a game runs it, and stops moving once it
// has settled.
TEST(RigidScene, FiveBoxStackStandsForThirtySeconds)
{
    cTestWorld world;
    const int count = 5;
    rigid_test::tBoxStack::Build(world, count, 1.0f);
    const auto& boxes = rigid_test::tBoxStack::boxes;
    std::vector<std::array<float, 3>> settled;
    for (int step = 1; step <= 1000; ++step)
    {
        world.Update(0.03f);
        if (step == 333)
            for (const cPhysObject* box : boxes)
                settled.push_back({box->m_vPos[0], box->m_vPos[1], box->m_vPos[2]});
    }
    for (int i = 0; i < count; ++i)
    {
        cPhysObject& box = *boxes[i];
        SCOPED_TRACE(i);
        EXPECT_LT(std::hypot(box.m_vPos[0], box.m_vPos[2]), 0.1f);
        EXPECT_GT(box.GetOrientation().m[1][1], 0.999f);
        if (i > 0) EXPECT_NEAR(box.m_vPos[1] - boxes[i - 1]->m_vPos[1], 1.0f, 0.03f);
        // No creep over the last twenty seconds.
        EXPECT_LT(std::hypot(box.m_vPos[0] - settled[i][0], box.m_vPos[2] - settled[i][2]), 0.005f);
    }
}

TEST(RigidScene, DisabledBodiesCountAsFixed)
{
    cTestWorld world;
    cPhysObject* anchor = Box(world, {0, 0, 0});
    cPhysObject* hanging = Box(world, {1, 0, 0});
    anchor->Deactivate();
    auto* joint = static_cast<cPhysJointBS*>(world.CreatePhysJoint(PHYS_JOINT_BS, 1));
    joint->SetBodies(hanging, anchor);
    joint->SetAnchor({0.5f, 0, 0});
    cPhysJointFeedback feedback{};
    joint->SetFeedback(&feedback);
    world.Update(0.03f);
    // The disabled body still falls; the joint acted on the enabled one only.
    EXPECT_NEAR(anchor->m_vLinVel[1], -kG * 0.03f, 1e-5f);
    EXPECT_GT(feedback.force1[1], 0.0f);
    EXPECT_EQ(feedback.force2[1], 0.0f);

    // Both bodies disabled: the joint is skipped and both fall freely.
    hanging->Deactivate();
    const float before = hanging->m_vLinVel[1];
    world.Update(0.03f);
    EXPECT_NEAR(hanging->m_vLinVel[1], before - kG * 0.03f, 1e-5f);
}

TEST(RigidScene, JointsWithoutRowsOnlyIntegrate)
{
    cTestWorld world;
    cPhysObject* body = Box(world, {0, 0, 0});
    auto* motor = static_cast<cPhysJointAngMot*>(world.CreatePhysJoint(PHYS_JOINT_ANGMOT, 1));
    motor->SetBodies(body, nullptr);
    world.Update(0.03f);
    EXPECT_EQ(motor->m_nStepIndex, -1);
    EXPECT_NEAR(body->m_vLinVel[1], -kG * 0.03f, 1e-5f);
}

TEST(RigidScene, HangingBodyFeedbackHoldsItsWeight)
{
    cTestWorld world;
    cPhysObject* body = Box(world, {0, -1, 0}, 0.2f);
    auto* joint = static_cast<cPhysJointBS*>(world.CreatePhysJoint(PHYS_JOINT_BS, 1));
    joint->SetBodies(body, nullptr);
    joint->SetAnchor({0, 0, 0});
    cPhysJointFeedback feedback{};
    joint->SetFeedback(&feedback);
    for (int i = 0; i < 10; ++i)
        world.Update(0.03f);
    EXPECT_NEAR(feedback.force1[1], kG, 0.05f);
}

TEST(RigidScene, SeparatingContactDoesNotPull)
{
    cTestWorld world;
    rigid_test::tBoxStack::Build(world, 1, 1.0f);
    cPhysObject* box = rigid_test::tBoxStack::boxes[0];
    box->SetPosition({0, 0.4999f, 0});
    box->SetLinearSpeed({0, 3, 0});
    world.Update(0.03f);
    EXPECT_NEAR(box->m_vLinVel[1], 3.0f - kG * 0.03f, 1e-3f);
}

// The exact and the fast step agree on small systems stepped with small steps.
TEST(RigidScene, ExactAndFastStepsAgree)
{
    auto build = [](cTestWorld& world)
    {
        rigid_test::BuildChains(world, 1, 3, 0.5f);
        // A second, unconnected body: its own group in the exact step.
        Box(world, {5, 0, 0})->SetAngularSpeed({0, 1, 0});
    };
    cTestWorld fast, exact;
    build(fast);
    build(exact);
    for (int i = 0; i < 20; ++i)
    {
        fast.Update(0.005f);
        exact.FormGroups(0.005f);
    }
    for (cPhysObject *a = fast.GetFirstBody(), *b = exact.GetFirstBody(); a && b;
         a = a->GetNext(), b = b->GetNext())
    {
        for (int q = 0; q < 3; ++q)
        {
            EXPECT_NEAR(a->m_vPos[q], b->m_vPos[q], 5e-3f);
            EXPECT_NEAR(a->m_vLinVel[q], b->m_vLinVel[q], 5e-2f);
        }
    }
    // The free body fell freely in both.
    EXPECT_NEAR(exact.GetFirstBody()->m_vLinVel[1], -kG * 0.1f, 1e-4f);
}

TEST(RigidScene, ExactStepRestsABoxOnTheGround)
{
    cTestWorld world;
    rigid_test::tBoxStack::Build(world, 2, 1.0f);
    for (int i = 0; i < 100; ++i)
    {
        world.TestCollisions();
        world.FormGroups(0.03f);
    }
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(rigid_test::tBoxStack::boxes[i]->m_vPos[1], 0.5f + i, 0.02f);
}
} // namespace
