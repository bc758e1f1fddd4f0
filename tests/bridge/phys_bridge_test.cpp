// The physics bridge: the fixed steps of both solvers under frame times from 0.001 to 0.1 s, bad
// frame times and stalls, attaching and detaching model pairs, the first step's zero sweep, ray
// models fed from their link, and a particle sliding along a wall of a hand-built level.
#include "contacts/level_double.h"
#include "quorblet/coll_manager.h"
#include "quorblet/phys_bridge.h"
#include "quorblet/phys_complex.h"
#include "quorblet/phys_link.h"
#include "quorblet/phys_man.h"
#include "quorblet/phys_mov.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace
{
using contact_test::cHandLevel;

// Counts the rigid world's steps through its collision tester (a world steps only with a body).
class cBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_worldSteps = 0;
        g_pPhysWorld->CreatePhysBody(PHYSICS::PHYS_BODY_RIGID, 1)->SetFlag(PHYSICS::PHYS_BODY_NO_GRAVITY);
        g_pPhysWorld->SetCollisionTester([](PHYSICS::cPhysJointContact**, int&, int) { ++s_worldSteps; });
    }
    void TearDown() override { g_pPhysWorld->Clear(); }

    // A particle of unit mass at a position, at rest.
    static cPhysMov* Particle(const tVect3& at)
    {
        auto* model = new cPhysMov;
        model->SetMass(1.0f);
        model->SetPosition(at);
        model->SetPosition(at);
        return model;
    }

    static inline int s_worldSteps = 0;
    cPhysBridge bridge;
};

TEST_F(cBridgeTest, WorldStepsRunAheadAndPayBack)
{
    const int expected[3] = {1, 1, 0};
    const float times[3] = {-0.014f, -0.028f, -0.012f};
    for (int frame = 0; frame < 3; ++frame)
    {
        const int before = s_worldSteps;
        bridge.Update(0.016f);
        EXPECT_EQ(s_worldSteps - before, expected[frame]) << "frame " << frame;
        EXPECT_NEAR(bridge.GetWorldTime(), times[frame], 1e-6f) << "frame " << frame;
    }
}

TEST_F(cBridgeTest, AnExactStepRunsTwice)
{
    bridge.Update(0.03f);
    EXPECT_EQ(s_worldSteps, 2);
    EXPECT_NEAR(bridge.GetWorldTime(), -0.03f, 1e-6f);
}

TEST_F(cBridgeTest, FrameTimesFromAMillisecondToATenthKeepBothClocks)
{
    bridge.Create();
    cHandLevel level;
    cCMParticle* coll = new cCMParticle;
    coll->SetBsp(&level);
    ASSERT_GE(bridge.AddModel(Particle({0, 1, 0}), coll), 0);
    std::mt19937 dice(101);
    double total = 0.0;
    for (int frame = 0; frame < 300; ++frame)
    {
        const float dt = std::uniform_real_distribution<float>(0.001f, 0.1f)(dice);
        bridge.Update(dt);
        total += dt;
        ASSERT_GE(bridge.GetWorldTime(), -cPhysBridge::WORLD_STEP - 1e-5f);
        ASSERT_LT(bridge.GetWorldTime(), 0.0f);
        ASSERT_GE(bridge.GetPartTime(), -cPhysBridge::PARTICLE_STEP - 1e-5f);
        ASSERT_LT(bridge.GetPartTime(), 0.0f);
    }
    // Every step is paid for by frame time, to within one step and float rounding.
    EXPECT_NEAR(s_worldSteps * 0.03, total, 0.03 + 1e-3 * total);
    EXPECT_EQ(bridge.GetDroppedTime(), 0.0f);
}

TEST_F(cBridgeTest, BadFrameTimesAreIgnoredAndStallsBounded)
{
    bridge.Update(0.016f);
    const float time = bridge.GetWorldTime();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.5f})
        bridge.Update(bad);
    EXPECT_EQ(bridge.GetWorldTime(), time);
    EXPECT_EQ(s_worldSteps, 1);

    bridge.Update(10.0f);
    EXPECT_EQ(s_worldSteps, 1 + cPhysBridge::MAX_WORLD_STEPS);
    EXPECT_GT(bridge.GetDroppedTime(), 9.0f);
    EXPECT_LE(bridge.GetWorldTime(), 0.0f);
    // Later frames step as before.
    bridge.Update(0.016f);
    EXPECT_EQ(s_worldSteps, 2 + cPhysBridge::MAX_WORLD_STEPS);
}

TEST_F(cBridgeTest, ParticleClockWaitsForAttachedModels)
{
    bridge.Create();
    bridge.Update(0.016f);
    EXPECT_EQ(bridge.GetPartTime(), 0.0f);
    cHandLevel level;
    cCMParticle* coll = new cCMParticle;
    coll->SetBsp(&level);
    bridge.AddModel(Particle({0, 1, 0}), coll);
    bridge.Update(0.016f);
    EXPECT_NEAR(bridge.GetPartTime(), -0.004f, 1e-6f);
}

TEST_F(cBridgeTest, PairsAreRefusedBeforeCreateAndNeverHalfMade)
{
    cPhysMov* particle = Particle(nullVect);
    cCMParticle coll;
    EXPECT_EQ(bridge.AddModel(particle, &coll), -1);
    EXPECT_EQ(bridge.AddModel(PHYS_KIND_MOV, 4), nullptr);
    delete particle;

    bridge.Create();
    EXPECT_EQ(bridge.AddModel(PHYS_KIND_MOV, 5), nullptr); // unknown collision kind
    EXPECT_EQ(bridge.GetPhysMan()->GetModel(0), nullptr);
    EXPECT_EQ(bridge.AddModel(0x40u, 4), nullptr); // unknown particle kind
    EXPECT_EQ(bridge.GetCollMan()->GetModelCount(), 0);
    EXPECT_EQ(bridge.GetNumModels(), 0);

    _tPhysicsModel* record = bridge.AddModel(PHYS_KIND_MOV, 4);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pPhysModel->GetCollModel(), record->pCollModel);
    EXPECT_EQ(record->pCollModel->GetPhysModel(), record->pPhysModel);
    EXPECT_EQ(bridge.GetAttachedModel(record->pCollModel), record->pPhysModel);
}

TEST_F(cBridgeTest, RemovalTakesTheFirstRecordAndMovesTheLast)
{
    bridge.Create();
    _tPhysicsModel* records[3];
    for (auto& record : records)
        record = bridge.AddModel(PHYS_KIND_MOV, 4);
    // A second record naming the first particle model.
    cPhysBase* shared = records[0]->pPhysModel;
    bridge.AddModel(new _tPhysicsModel{shared, nullptr, nullptr});
    ASSERT_EQ(bridge.GetNumModels(), 4);

    cCollModel* keptColl = records[0]->pCollModel;
    bridge.RemoveModel(shared, 0);
    EXPECT_EQ(bridge.GetNumModels(), 3);
    // The former last record is at index 0; the second record naming the model stays.
    EXPECT_EQ(bridge.GetModel(0)->pPhysModel, shared);
    EXPECT_EQ(bridge.GetModel(0)->pCollModel, nullptr);
    EXPECT_EQ(keptColl->GetParent(), nullptr); // given back to the caller
    delete keptColl;
    delete shared; // given back as well (the second record's pointer is the caller's now)
    bridge.GetModel(0)->pPhysModel = nullptr;

    bridge.RemoveModel(records[1]->pCollModel, 1);
    EXPECT_EQ(bridge.GetNumModels(), 2);
}

TEST_F(cBridgeTest, TheFirstParticleStepHasNoSweep)
{
    bridge.Create();
    cHandLevel level;
    auto* coll = new cCMEllipsys;
    coll->SetBsp(&level);
    cPhysMov* particle = Particle({0, 2, 0});
    bridge.AddModel(particle, coll);
    bridge.Update(0.005f);
    EXPECT_EQ(coll->GetLastPos(), coll->GetPos());
    particle->SetPosition({0, 3, 0});
    bridge.Update(0.01f);
    EXPECT_NE(coll->GetLastPos(), coll->GetPos());
}

TEST_F(cBridgeTest, ARayModelFeedsItsLinksSecondModel)
{
    bridge.Create();
    cHandLevel level;
    level.AddFloor(0.0f, -2, 2, -2, 2);
    cPhysMov* top = Particle({0, 1, 0});
    cPhysMov* bottom = Particle({0, 0.05f, 0});
    bridge.GetPhysMan()->AddModel(top);
    bridge.GetPhysMan()->AddModel(bottom);
    auto* link = new cPhysLinkSpring;
    link->SetModels(top, bottom);
    bridge.GetPhysMan()->AddLink(link);
    auto* ray = new cCMRay;
    ray->SetBsp(&level);
    ray->SetPhysModel(link);
    link->SetCollModel(ray);
    bridge.GetCollMan()->AddModel(ray);
    bridge.AddModel(new _tPhysicsModel{nullptr, ray, nullptr});
    bridge.Update(0.01f);
    // The ray spans the link: its last position on the first model, its current one on the second.
    EXPECT_EQ(ray->GetLastPos(), top->GetPosition());
    EXPECT_GT(bottom->GetNumCollisions(), 0);
    EXPECT_NEAR(bottom->GetPosition().y, 0.1f, 1e-5f); // projected r in front of the floor
    EXPECT_EQ(top->GetNumCollisions(), 0);
}

// A skeleton's pair: a compound particle model and a compound collision model whose members are
// paired one by one; the members near the floor get their contacts every step.
TEST_F(cBridgeTest, CompoundMembersGetTheirContacts)
{
    bridge.Create();
    cHandLevel level;
    level.AddFloor(0.0f, -2, 2, -2, 2);
    auto* body = new cPhysComplex;
    auto* shape = static_cast<cCMComplex*>(CreateCollModel(CM_KIND_COMPLEX));
    shape->SetBsp(&level);
    cPhysMov* members[2];
    for (int i = 0; i < 2; ++i)
    {
        members[i] = Particle({float(i), i == 0 ? 0.05f : 1.0f, 0});
        body->AddModel(members[i]);
        const int index = shape->AddModel(CM_KIND_PARTICLE);
        cCollModel* member = shape->GetModel(unsigned(index));
        member->SetBsp(&level);
        member->SetPhysModel(members[i]);
        members[i]->SetCollModel(member);
    }
    ASSERT_GE(bridge.AddModel(body, shape), 0);
    bridge.Update(0.005f); // one particle step
    EXPECT_GT(members[0]->GetNumCollisions(), 0);
    EXPECT_EQ(members[1]->GetNumCollisions(), 0);
    EXPECT_NEAR(members[0]->GetPosition().y, 0.1f, 1e-5f);
    EXPECT_EQ(level.cacheFills, 1); // on the compound's own level
}

TEST_F(cBridgeTest, AParticleSlidesAlongAWall)
{
    bridge.Create();
    cHandLevel level;
    level.AddBoxBrush({-1, -1, -5}, {0, 2, 5}); // the wall: x <= 0
    auto* coll = new cCMParticle;
    coll->SetBsp(&level);
    int calls = 0;
    coll->SetCollisionCall([](void* count, const void*) { ++*static_cast<int*>(count); }, &calls);
    cPhysMov* particle = Particle({0.12f, 0.5f, 0});
    // Moving into the wall and along it.
    particle->SetPosition({0.12f - 0.004f, 0.5f, 0.01f});
    bridge.AddModel(particle, coll);
    for (int frame = 0; frame < 30; ++frame)
    {
        bridge.Update(0.016f);
        ASSERT_GE(particle->GetPosition().x, 0.1f - 1e-4f) << "frame " << frame;
    }
    EXPECT_GT(particle->GetPosition().z, 0.05f);
    EXPECT_GT(calls, 0);
}
} // namespace
