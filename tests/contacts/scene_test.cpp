// Rigid bodies with collision geometries in a world stepped by the contact generator against a
// hand-built level: boxes dropped on a floor come to rest there and stay; a chain of capsules on
// ball joints falls onto stairs without passing through them; thin capsules and a bent, pushed
// doll of capsules come to rest on the ground plane and on a brush floor; a body deleted under its
// geometries leaves them detached.
#include "contact_scene.h"
#include "level_double.h"
#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_world.h"
#include "support/test_support.h"

#include <algorithm>
#include <vector>

namespace
{
using namespace contact_test;
using PHYSICS::cPhysWorld;

// A world whose collision tester is the global contact generator, set for the scene's lifetime.
class cLevelScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = g_pPhysCollMan;
        g_pPhysCollMan = &man;
        man.SetLevel(&level);
        world.SetCollisionTester(cCollMan::Test);
        world.InitContactList();
    }
    void TearDown() override
    {
        g_pPhysCollMan = m_previous;
        man.Clean();
        world.Clear();
    }

    cPhysObject* Body(const PHYSICS::cPhysMass& mass, const tPose& pose)
    {
        cPhysObject* body = world.CreatePhysBody(PHYSICS::PHYS_BODY_RIGID, 1);
        body->SetMass(mass);
        body->SetPosition(pose.p);
        body->SetRotation(pose.q);
        return body;
    }
    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i)
            world.Update(0.03f);
    }

    // A capsule body along the segment from `from` to `to` (axis id 1), on the floor's mask.
    cPhysObject* Capsule(const tVect3& from, const tVect3& to, float radius, uint32_t collideWith)
    {
        const tVect3 along = to - from;
        const float length = VectLen(along);
        const tVect3 turn = Cross(yAxis, along / length);
        const float angle = std::atan2(VectLen(turn), Dot(yAxis, along) / length);
        PHYSICS::cPhysMass mass;
        mass.SetCylinder(1.0f, 1, radius, length);
        mass.AdjustMass(2.0f);
        cPhysObject* body = Body(mass, VectLen(turn) > 1e-6f ? tPose((from + to) * 0.5f, turn, angle)
                                                             : tPose((from + to) * 0.5f));
        cCollCylinder* capsule = man.CreateCollCylinder();
        capsule->SetRadius(radius);
        capsule->SetLength(length);
        capsule->SetAxis(1);
        capsule->AttachBody(body);
        capsule->SetCollCategory(2);
        capsule->SetCollWith(collideWith);
        return body;
    }
    // The floor each resting test runs on: the ground plane y = 0, or a brush 1 thick below y = 0.
    uint32_t Floor(bool brush)
    {
        if (!brush) return GEOM_COLLIDE_GROUND;
        level.AddBoxBrush({-20, -1, -20}, {20, 0, 20});
        return GEOM_COLLIDE_LEVEL;
    }
    // Lying on the floor, not in it, and still.
    static void ExpectAtRest(const cPhysObject* body, const std::string& what)
    {
        ASSERT_TRUE(std::isfinite(body->m_vPos[1])) << what;
        EXPECT_GT(body->m_vPos[1], 0.0f) << what;
        EXPECT_LT(body->m_vPos[1], 1.0f) << what;
        const tVect3 v{body->m_vLinVel[0], body->m_vLinVel[1], body->m_vLinVel[2]};
        EXPECT_LT(VectLen(v), 0.3f) << what;
    }

    cHandLevel level;
    cCollMan man;
    cPhysWorld world;

private:
    cCollMan* m_previous = nullptr;
};

TEST_F(cLevelScene, DroppedBoxesComeToRestOnTheFloorAndStay)
{
    level.AddBoxBrush({-10, -1, -10}, {10, 0, 10});
    std::vector<cPhysObject*> boxes;
    for (int i = 0; i < 4; ++i)
    {
        PHYSICS::cPhysMass mass;
        mass.SetBox(1.0f, 1, 1, 1);
        cPhysObject* body = Body(
            mass, tPose({1.5f * float(i) - 2.0f, 1.0f + 0.5f * float(i), 0}, {1, 0, 1}, 0.3f * float(i)));
        cCollBox* box = man.CreateCollBox();
        box->SetDims({1, 1, 1});
        box->AttachBody(body);
        box->SetCollCategory(2);
        box->SetCollWith(1 | 2);
        boxes.push_back(body);
    }
    Step(150);
    std::vector<tVect3> rest;
    for (cPhysObject* body : boxes)
    {
        const tVect3 p = body->GetPosition();
        EXPECT_NEAR(p.y, 0.5f, 0.05f);
        rest.push_back(p);
    }
    Step(100);
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_LT(VectLen(boxes[i]->GetPosition() - rest[i]), 0.02f) << "box " << i;
}

// A ball rolling over the floor keeps rolling at its speed: its contact moves on every step, so
// it is anchored afresh and holds it back no more than friction does, and the normal force, acting
// straight below the centre, gives it no spin, so it gains no speed and no energy.
TEST_F(cLevelScene, ABallRollsOnAtItsSpeed)
{
    constexpr float kRadius = 0.5f;
    for (const bool brush : {false, true})
    {
        const char* what = brush ? "brush" : "plane";
        const uint32_t floor = Floor(brush);
        PHYSICS::cPhysMass mass;
        mass.SetSphere(1.0f, kRadius);
        cPhysObject* ball = Body(mass, tPose({0, kRadius, 0}));
        ball->SetLinearSpeed({1, 0, 0});
        ball->SetAngularSpeed({0, 0, -1 / kRadius});
        cCollSphere* sphere = man.CreateCollSphere();
        sphere->SetRadius(kRadius);
        sphere->AttachBody(ball);
        sphere->SetCollCategory(2);
        sphere->SetCollWith(floor);
        // Energy per unit of mass: moving, turning (a solid ball, I = 2/5 m r^2) and height.
        const auto energy = [&]
        {
            const cPhysObject& b = *ball;
            const float v2 = b.m_vLinVel[0] * b.m_vLinVel[0] + b.m_vLinVel[1] * b.m_vLinVel[1] +
                             b.m_vLinVel[2] * b.m_vLinVel[2];
            const float w2 = b.m_vAngVel[0] * b.m_vAngVel[0] + b.m_vAngVel[1] * b.m_vAngVel[1] +
                             b.m_vAngVel[2] * b.m_vAngVel[2];
            return 0.5f * v2 + 0.2f * kRadius * kRadius * w2 - world.GetGravity() * b.m_vPos[1];
        };
        const float start = energy();
        float fastest = 0.0f, most = start;
        for (int i = 0; i < 100; ++i)
        {
            Step(1);
            fastest = std::max(fastest, ball->m_vLinVel[0]);
            most = std::max(most, energy());
        }
        EXPECT_GT(ball->GetPosition().x, 2.7f) << what;
        EXPECT_GT(ball->m_vLinVel[0], 0.9f) << what;
        EXPECT_LT(fastest, 1.02f) << what;
        // At most 2 % of the motion's own energy (0.7 per unit of mass) gained.
        EXPECT_LT(most - start, 0.014f) << what;
        man.DestroyCollGeom(sphere);
        world.DestroyPhysBody(ball);
    }
}

// Five boxes stacked on the floor through the contact generator's own box tests: each box must get
// contacts spread over its whole resting face (on the ground plane, on a brush, on the box below)
// to stand the thirty seconds a game runs a stack. Every box stays upright in its column at its
// height on every step.
TEST_F(cLevelScene, FiveStackedBoxesStandForThirtySeconds)
{
    constexpr int kCount = 5;
    for (const bool brush : {false, true})
    {
        const uint32_t floor = Floor(brush);
        std::vector<cPhysObject*> boxes;
        for (int i = 0; i < kCount; ++i)
        {
            PHYSICS::cPhysMass mass;
            mass.SetBox(1.0f, 1, 1, 1);
            cPhysObject* body = Body(mass, tPose({0, 0.5f + float(i), 0}));
            cCollBox* box = man.CreateCollBox();
            box->SetDims({1, 1, 1});
            box->AttachBody(body);
            box->SetCollCategory(2);
            box->SetCollWith(floor | 2);
            boxes.push_back(body);
        }
        // The worst of each measure over the run, per box.
        float offColumn[kCount] = {}, leastUpright[kCount], offHeight[kCount] = {};
        std::fill(std::begin(leastUpright), std::end(leastUpright), 1.0f);
        for (int step = 0; step < 1000; ++step)
        {
            Step(1);
            for (int i = 0; i < kCount; ++i)
            {
                const tVect3 p = boxes[i]->GetPosition();
                offColumn[i] = std::max(offColumn[i], std::hypot(p.x, p.z));
                leastUpright[i] = std::min(leastUpright[i], boxes[i]->GetOrientation().m[1][1]);
                offHeight[i] = std::max(offHeight[i], std::fabs(p.y - 0.5f - float(i)));
            }
        }
        for (int i = 0; i < kCount; ++i)
        {
            SCOPED_TRACE(std::string(brush ? "brush" : "plane") + ", box " + std::to_string(i));
            EXPECT_LT(offColumn[i], 0.05f);
            EXPECT_GT(leastUpright[i], 0.999f);
            EXPECT_LT(offHeight[i], 0.05f);
        }
        man.Clean();
        world.Clear();
        level.brushes.clear();
    }
}

// Thin capsules dropped from 2 m at several tilts: a fast one sinks its lower cap more than its
// radius into the floor in one step and must still be stopped.
TEST_F(cLevelScene, ThinCapsulesComeToRestOnTheFloor)
{
    constexpr float kRadius = 0.05f, kLength = 0.5f;
    for (const bool brush : {false, true})
    {
        const uint32_t floor = Floor(brush);
        std::vector<cPhysObject*> capsules;
        const float tilts[] = {0.0f, 0.4f, 0.8f, 1.2f, 1.5707964f};
        for (int i = 0; i < 5; ++i)
        {
            const tVect3 centre{2.0f * float(i) - 4.0f, 2.0f, 0};
            const tVect3 half = tVect3{std::sin(tilts[i]), std::cos(tilts[i]), 0} * (0.5f * kLength);
            capsules.push_back(Capsule(centre - half, centre + half, kRadius, floor));
        }
        Step(170);
        for (int i = 0; i < 5; ++i)
        {
            const std::string what =
                std::string(brush ? "brush" : "plane") + ", tilt " + std::to_string(tilts[i]);
            ExpectAtRest(capsules[i], what);
            // Both cap centres lie above the floor.
            const cPhysObject& b = *capsules[i];
            for (const float end : {-0.5f * kLength, 0.5f * kLength})
                EXPECT_GT(b.m_vPos[1] + end * b.m_mRot[5], 0.0f) << what;
        }
        man.Clean();
        world.Clear();
        level.brushes.clear();
    }
}

// A doll of thin capsules on ball joints, arms and legs bent, pushed sideways and spun as it falls
// from its standing height.
TEST_F(cLevelScene, ABentPushedDollComesToRestOnTheFloor)
{
    constexpr float kRadius = 0.05f;
    // Each segment: its ends and the segment its first end hangs on (-1 none).
    const struct
    {
        tVect3 from, to;
        int parent;
    } segments[] = {
        {{0, 1.0f, 0}, {0, 1.5f, 0}, -1},                // spine
        {{0, 1.5f, 0}, {0.1f, 1.8f, 0.05f}, 0},          // head
        {{0, 1.5f, 0}, {-0.3f, 1.3f, 0.1f}, 0},          // upper arms
        {{-0.3f, 1.3f, 0.1f}, {-0.25f, 1.05f, 0.3f}, 2}, // forearms
        {{0, 1.5f, 0}, {0.3f, 1.35f, -0.1f}, 0},
        {{0.3f, 1.35f, -0.1f}, {0.5f, 1.5f, -0.2f}, 4},
        {{0, 1.0f, 0}, {-0.15f, 0.6f, 0.25f}, 0},         // thighs
        {{-0.15f, 0.6f, 0.25f}, {-0.15f, 0.2f, 0.1f}, 6}, // shins
        {{0, 1.0f, 0}, {0.15f, 0.55f, 0.1f}, 0},
        {{0.15f, 0.55f, 0.1f}, {0.2f, 0.15f, -0.2f}, 8},
    };
    for (const bool brush : {false, true})
    {
        const uint32_t floor = Floor(brush);
        std::vector<cPhysObject*> bodies;
        std::vector<std::unique_ptr<PHYSICS::cPhysJointBS>> joints;
        for (const auto& segment : segments)
        {
            const tVect3 lift{0, 0.3f, 0};
            bodies.push_back(Capsule(segment.from + lift, segment.to + lift, kRadius, floor));
            bodies.back()->SetLinearSpeed({4.0f, 0, 1.0f});
            bodies.back()->SetAngularSpeed({0, 3.0f, 5.0f});
            if (segment.parent < 0) continue;
            joints.push_back(std::make_unique<PHYSICS::cPhysJointBS>());
            world.AddJoint(joints.back().get());
            joints.back()->SetBodies(bodies[size_t(segment.parent)], bodies.back());
            joints.back()->SetAnchor(segment.from + lift);
        }
        Step(200);
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            const std::string what =
                std::string(brush ? "brush" : "plane") + ", segment " + std::to_string(i);
            ExpectAtRest(bodies[i], what);
        }
        for (auto& joint : joints)
            world.RemoveJoint(joint.get());
        man.Clean();
        world.Clear();
        level.brushes.clear();
    }
}

// A box resting on another (both on the floor); the lower body is deleted between steps while its
// geometry stays listed.
TEST_F(cLevelScene, DeletingABodyDetachesItsGeometries)
{
    level.AddBoxBrush({-10, -1, -10}, {10, 0, 10});
    cCollBox* shapes[2];
    cPhysObject* bodies[2];
    for (int i = 0; i < 2; ++i)
    {
        PHYSICS::cPhysMass mass;
        mass.SetBox(1.0f, 1, 1, 1);
        bodies[i] = Body(mass, tPose({0, 0.5f + float(i), 0}));
        shapes[i] = man.CreateCollBox();
        shapes[i]->SetDims({1, 1, 1});
        shapes[i]->AttachBody(bodies[i]);
        shapes[i]->SetCollCategory(2);
        shapes[i]->SetCollWith(1 | 2 | GEOM_COLLIDE_GROUND);
    }
    Step(3);
    ASSERT_GT(world.GetNumColls(), 0);
    test::LogCapture log;
    world.DestroyPhysBody(bodies[0]);
    EXPECT_NE(log.Text().find("Collision geometry"), std::string::npos) << log.Text();
    EXPECT_EQ(shapes[0]->GetPhysModel(), nullptr);
    EXPECT_FALSE(shapes[0]->IsPlaced());
    Step(3);
    // The lost box takes part in nothing: the upper one falls onto the floor alone.
    for (PHYSICS::cPhysJoint* joint = world.GetFirstJoint(); joint; joint = joint->GetNext())
        EXPECT_EQ(joint->GetBody(0), bodies[1]);
    EXPECT_EQ(man.GetNumGeoms(), 2);
    // Relinked, it collides again.
    PHYSICS::cPhysMass mass;
    mass.SetBox(1.0f, 1, 1, 1);
    shapes[0]->AttachBody(Body(mass, tPose({3, 0.5f, 0})));
    Step(1);
    bool seen = false;
    for (PHYSICS::cPhysJoint* joint = world.GetFirstJoint(); joint; joint = joint->GetNext())
        seen |= joint->GetBody(0) == shapes[0]->GetPhysModel();
    EXPECT_TRUE(seen);
}

TEST_F(cLevelScene, AChainOnBallJointsFallsOntoStairs)
{
    // Three steps down along +x, each 0.4 high and 1 deep.
    for (int s = 0; s < 3; ++s)
        level.AddBoxBrush({float(s) - 1.0f, -2.0f, -3.0f}, {float(s), 1.2f - 0.4f * float(s), 3.0f});
    level.AddBoxBrush({2.0f, -2.0f, -3.0f}, {8.0f, 0.0f, 3.0f});
    constexpr int kLinks = 5;
    constexpr float kLength = 0.4f, kRadius = 0.1f;
    cPhysObject* links[kLinks];
    std::vector<std::unique_ptr<PHYSICS::cPhysJointBS>> joints;
    for (int i = 0; i < kLinks; ++i)
    {
        PHYSICS::cPhysMass mass;
        mass.SetCylinder(1.0f, 1, kRadius, kLength);
        links[i] =
            Body(mass, tPose({-0.5f + (kLength + 2 * kRadius) * float(i), 1.45f, 0}, zAxis, 1.5707964f));
        cCollCylinder* capsule = man.CreateCollCylinder();
        capsule->SetRadius(kRadius);
        capsule->SetLength(kLength);
        capsule->SetAxis(1);
        capsule->AttachBody(links[i]);
        capsule->SetCollCategory(2);
        capsule->SetCollWith(1 | 2);
        if (i == 0) continue;
        joints.push_back(std::make_unique<PHYSICS::cPhysJointBS>());
        world.AddJoint(joints.back().get());
        joints.back()->SetBodies(links[i - 1], links[i]);
        joints.back()->SetAnchor({-0.5f + (kLength + 2 * kRadius) * (float(i) - 0.5f), 1.45f, 0});
    }
    Step(130);
    for (cPhysObject* link : links)
    {
        const tVect3 p = link->GetPosition();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_LT(p.y, 1.4f); // it fell
        // Neither end of the capsule's axis lies deeper in a step than the radius.
        const tVect3 half = tVect3{link->m_mRot[1], link->m_mRot[5], link->m_mRot[9]} * (0.5f * kLength);
        for (const tVect3& end : {p + half, p - half})
            EXPECT_LT(level.Depth(end), kRadius + 0.05f) << "link end at " << end.x << ", " << end.y;
    }
    for (auto& joint : joints)
        world.RemoveJoint(joint.get());
}
} // namespace
