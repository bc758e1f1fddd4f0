// Ragdoll skeletons of both kinds on a model: take-over and hand-back keep the bones where physics
// puts them, both kinds fall onto the floor and come to rest, positions address every particle once.
#include "dyna_fixtures.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dyna_test;

namespace
{
struct tDollKind
{
    const char* name;
    // A function instead of a finished doll, because the parameter table exists before any fixture
    // does. It is called only once the fixture's world has set the globals.
    std::function<DollPtr()> make;
};

class DynaSkeletonKinds : public ::testing::TestWithParam<tDollKind>, protected cClonedDoll
{
protected:
    // GetParam already works here, because gtest sets the parameter before it constructs the
    // fixture.
    DynaSkeletonKinds() : cClonedDoll(GetParam().make) {}
    // A fatal assertion cannot be used in a constructor, so the clone is checked here. A failure
    // skips the test body, which dereferences the doll right away.
    void SetUp() override { ASSERT_NE(model->doll, nullptr); }
    // Every driven bone's world transform is its control's pose.
    void ExpectBonesOnPieces()
    {
        // Bones are evaluated again only after being invalidated, and without this GetTM could
        // return a pose from before the last physics step.
        model->Invalidate();
        for (uint16_t i = 0; i < model->doll->GetControlCount(); ++i)
        {
            cDynaControl* control = model->doll->GetControl(i);
            ASSERT_TRUE(control->IsActive()) << control->GetName();
            m4x4 piece = Mat3x3ToMat4x4(
                [&]
                {
                    m3x3 rotation;
                    control->GetRot(rotation);
                    return rotation;
                }());
            // Row 3 holds the translation, and position 0 of a control is where its bone sits, for
            // links and rigid bodies alike.
            piece.SetRow(3, control->GetPos(0));
            ExpectSameTransform(control->GetBone()->GetTM(), piece, 1e-5f, control->GetName());
        }
    }
    // Returns copies in the order of kBones, so a pose taken earlier stays unchanged while the
    // simulation goes on.
    std::vector<m4x4> WorldTransforms()
    {
        model->Invalidate();
        std::vector<m4x4> transforms;
        for (const char* name : kBones)
            transforms.push_back(model->Bone(name)->GetTM());
        return transforms;
    }
};

TEST_P(DynaSkeletonKinds, TakeOverDrivesTheBonesAndHandBackKeepsTheirPose)
{
    cDynaSkeleton& doll = *model->doll;
    EXPECT_EQ(doll.GetControlCount(), 3);
    // Taken before the take-over, both as the expected starting point and as the height the fall
    // is measured from.
    const tVect3 animated = model->Bone("Spine")->GetTM().Row(3);
    doll.PhysActivate(1, 0);
    ASSERT_EQ(doll.IsPhysicsActivated(), 1);
    ExpectBonesOnPieces();
    // A bone starts where the animation left it.
    EXPECT_NEAR(VectLen(model->Bone("Spine")->GetTM().Row(3) - animated), 0.0f, 1e-4f);

    for (int frame = 0; frame < 20; ++frame)
        world.bridge.Update(0.016f);
    ExpectBonesOnPieces();
    const std::vector<m4x4> before = WorldTransforms();
    // Index 1 is Spine and m[3][1] is its height. After 20 steps, 0.32 of simulated time, it must
    // have dropped by more than 0.05.
    EXPECT_LT(before[1].m[3][1], animated.y - 0.05f) << "the doll falls";

    doll.PhysActivate(1, 0); // a second take-over changes nothing
    // One hand-back ends two take-overs, so activations are not counted.
    doll.PhysDeactivate(1);
    EXPECT_EQ(doll.IsPhysicsActivated(), 0);
    const std::vector<m4x4> after = WorldTransforms();
    for (int i = 0; i < kBoneCount; ++i)
    {
        EXPECT_EQ(model->Bone(kBones[i])->GetDynaControl(), nullptr);
        ExpectSameTransform(after[size_t(i)], before[size_t(i)], 1e-4f, kBones[i]);
    }
    doll.PhysDeactivate(1); // nothing left to hand back
    // A step after the hand-back shows that the pieces have really left the simulation. Were they
    // still driven, Spine would go on falling.
    world.bridge.Update(0.1f);
    ExpectSameTransform(WorldTransforms()[1], before[1], 1e-4f, "physics no longer moves the bones");
}

TEST_P(DynaSkeletonKinds, FallsOntoTheFloorAndComesToRest)
{
    cDynaSkeleton& doll = *model->doll;
    doll.PhysActivate(1, 0);
    std::vector<m4x4> last;
    for (int frame = 0; frame < 400; ++frame)
    {
        world.bridge.Update(0.016f);
        // Frame 389 is captured after 390 updates and the final pose after 400, so a bone may
        // drift less than 0.002 over the last ten steps.
        if (frame == 389) last = WorldTransforms();
    }
    const std::vector<m4x4> now = WorldTransforms();
    // Leaves out Head, the last bone, which has no control of its own and merely follows Neck.
    for (int i = 0; i < kBoneCount - 1; ++i)
    {
        const tVect3 at = now[size_t(i)].Row(3);
        EXPECT_GT(at.y, -0.1f) << kBones[i];
        EXPECT_LT(at.y, 0.3f) << kBones[i];
        EXPECT_LT(VectLen(at - last[size_t(i)].Row(3)), 2e-3f) << kBones[i] << " still moves";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DynaSkeletonKinds,
                         ::testing::Values(tDollKind{"Particles", [] { return NewComplexDoll(); }},
                                           tDollKind{"Bodies", [] { return NewRigidDoll(); }},
                                           tDollKind{"BodiesWithOffsets",
                                                     [] { return NewRigidDoll("DynaRigid2"); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DynaSkeletonComplex, PositionsAddressEveryParticleOnce)
{
    const cClonedDoll cloned(NewComplexDoll);
    cDynaSkeleton& doll = *cloned.model->doll;
    // Three links over four particles: the inner ends are shared.
    ASSERT_EQ(doll.GetPosCount(), 4);
    doll.SetPos(3, {9, 8, 7});
    EXPECT_EQ(doll.GetPos(3), tVect3(9, 8, 7));
    // Position 3 of the doll is the far end of the last link, so writing through the ragdoll must
    // show up in that control.
    EXPECT_EQ(static_cast<cDynaControlLink*>(doll.GetControl(uint16_t(2)))->GetPos(1), tVect3(9, 8, 7));
    // Indices just past either end return the zero vector instead of reading outside the
    // particles.
    EXPECT_EQ(doll.GetPos(4), nullVect);
    EXPECT_EQ(doll.GetPos(-1), nullVect);
    // With the level, the collision model spans the particles.
    tAABB box(nullVect, nullVect);
    // The box starts as a single point, so any width along x must come from the collision model.
    doll.GetAABB(box);
    EXPECT_GT(box.max.x, box.min.x);
}

TEST(DynaSkeletonComplex, WithoutTheServerSideThereIsNoCollisionModel)
{
    // The fixture's world has already switched the server side on. The hook runs after that and
    // before the definition is made, the only moment at which switching it off affects the
    // ragdoll. The world's destructor clears the flag anyway.
    cClonedDoll cloned(NewComplexDoll, [](cBoneSkeleton&) { cBspTree::useServer = 0; });
    cDynaSkeleton& doll = *cloned.model->doll;
    EXPECT_EQ(doll.GetCollModel(), nullptr);
    tAABB box(tVect3(1, 2, 3), tVect3(4, 5, 6));
    doll.GetAABB(box);
    // With no collision model the caller's box must come back untouched, so it starts with values
    // that could not arise by chance.
    EXPECT_EQ(box.min, tVect3(1, 2, 3));
    // Still stepped by the bridge, without gravity.
    doll.PhysActivate(1, 0);
    EXPECT_EQ(cloned.world.bridge.GetNumModels(), 1);
    doll.PhysDeactivate(1);
    EXPECT_EQ(cloned.world.bridge.GetNumModels(), 0);
}

TEST(DynaSkeletonRigid, ImpulsePushesTheNamedBodyOnly)
{
    const cClonedDoll cloned([] { return NewRigidDoll(); });
    cDynaSkeleton& doll = *cloned.model->doll;
    // Each of the three bodies has two entries, one for its angles and one for its position.
    ASSERT_EQ(doll.GetPosCount(), 6);
    auto* spine = static_cast<cDynaControlRigid*>(doll.GetControl(uint16_t(1)));
    doll.Impulse(nullVect, {0, 1, 0}, 1.0f, "NoSuchBone");
    EXPECT_EQ(spine->GetPhysModel()->m_vForce[1], 0.0f);
    doll.Impulse(nullVect, {0, 1, 0}, 1.0f, "Spine");
    // An impulse of strength 1 along y arrives as a force of 10 on the body. The unknown name
    // before it added nothing, or the sum would be larger.
    EXPECT_EQ(spine->GetPhysModel()->m_vForce[1], 10.0f);
    // Even indices are rotation angles, odd ones positions.
    EXPECT_EQ(doll.GetPos(3), spine->GetPos(0));
    // Control 1 owns entries 2 and 3 of the ragdoll. The control itself numbers them the other way
    // round, with its position at 0 and its angles at 1.
    EXPECT_EQ(doll.GetPos(2), spine->GetPos(1));
}

TEST(DynaSkeletonRigid, TakeOverMovesThePiecesIntoTheRunningWorldAndBack)
{
    const cClonedDoll cloned([] { return NewRigidDoll(); });
    auto& doll = static_cast<cDynaSkeletonRigid&>(*cloned.model->doll);
    // Counts from before the take-over, so the checks below measure only what the ragdoll adds to
    // the world.
    const int bodies = g_pPhysWorld->GetNumObjects();
    const int joints = g_pPhysWorld->GetNumJoints();
    doll.PhysActivate(1, 0);
    EXPECT_EQ(g_pPhysWorld->GetNumObjects(), bodies + 3);
    EXPECT_EQ(g_pPhysWorld->GetNumJoints(), joints + 2);
    // The bodies are moved and not copied: while the ragdoll is active its own container is empty,
    // and the hand-back must fill it again.
    EXPECT_EQ(doll.GetBodyContainer()->GetNumObjects(), 0);
    EXPECT_EQ(g_pPhysCollMan->GetNumGeoms(), 3);
    doll.PhysDeactivate(1);
    EXPECT_EQ(g_pPhysWorld->GetNumObjects(), bodies);
    EXPECT_EQ(doll.GetBodyContainer()->GetNumObjects(), 3);
    EXPECT_EQ(doll.GetBodyContainer()->GetNumJoints(), 2);
    EXPECT_EQ(doll.GetShapeContainer()->GetNumGeoms(), 3);
    // The bodies answer to the ids their controls know.
    for (uint16_t i = 0; i < doll.GetControlCount(); ++i)
    {
        auto* control = static_cast<cDynaControlRigid*>(doll.GetControl(i));
        // Moving between containers must keep the ids, because a control finds its body again by
        // id.
        EXPECT_EQ(doll.GetBodyContainer()->FindBodyId(control->GetPhysModelId()), control->GetPhysModel());
    }
}

TEST(DynaSkeletonRigid, AWideRagdollIsReportedButActivates)
{
    const cClonedDoll cloned([] { return NewRigidDoll(); },
                             [](cBoneSkeleton& skeleton) {
                                 // Runs before the model copies the skeleton, so the instance
                                 // starts with Head 40 units from Neck and its bound becomes too
                                 // wide.
                                 skeleton.GetBone("Head")->SetPosRel({40, 0, 0});
                             });
    cDynaSkeleton& doll = *cloned.model->doll;
    // Created only after the clone exists, so the message must come from the activation and not
    // from the setup.
    test::LogCapture log;
    doll.PhysActivate(1, 0);
    EXPECT_NE(log.Text().find("PhysActivate: bound too large"), std::string::npos) << log.Text();
    EXPECT_EQ(doll.IsPhysicsActivated(), 1);
}
} // namespace
