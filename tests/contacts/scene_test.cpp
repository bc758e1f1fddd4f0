// Rigid bodies with collision geometries in a world stepped by the contact generator against a
// hand-built level: boxes dropped on a floor come to rest there and stay; a chain of capsules on
// ball joints falls onto stairs without passing through them.
#include "contact_scene.h"
#include "level_double.h"
#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_world.h"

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
