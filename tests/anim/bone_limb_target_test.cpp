// Limb target bones on a hand-made arm: the parent space and re-basing, the solve through the
// shared solver (lengths, scale, switches), switching IK on and off, limb controls driving the
// target, and limbs whose bones are missing.
#include "anim_doubles.h"
#include "anim_fixtures.h"
#include "limb_fixtures.h"

#include "quorblet/limb_solver.h"
#include "quorblet/model.h"
#include "quorblet/model_geometry.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using test::ARM_HAND;
using test::ARM_LOWER;
using test::ARM_LOWER_BONE;
using test::ARM_ROOT;
using test::ARM_UPPER;
using test::ARM_UPPER_BONE;
using test::ArmTarget;
using test::BuildArm;

constexpr float LIMB_POSE_TOLERANCE = 1e-3f; // the solver's elbow radius comes from Newton steps

m4x4 WorldOf(const test::SkeletonPtr& skeleton, int index)
{
    return skeleton->GetBone(index)->GetTM();
}

TEST(BoneLimbTarget, ReBasingKeepsTheWorldTransformAndMovesTheBlendPoseOnlyOnce)
{
    test::SkeletonPtr arm = BuildArm();
    cBoneLimbTarget& target = ArmTarget(arm);
    target.SetRotRel(tVect3(10, 20, 30));
    const m4x4 world = target.GetTM();
    EXPECT_EQ(target.GetParentSpace(), cBoneLimbTarget::MODEL_SPACE);

    target.SetParentSpace(ARM_LOWER_BONE);
    EXPECT_TRUE(test::Near(target.GetTM(), world, 1e-5f));
    // The first re-base after construction also moves the blend start pose.
    EXPECT_TRUE(test::Near(target.GetBlendPos(), target.GetPosRel(), 0));
    const tVect3 blendPos = target.GetBlendPos();
    const tVect3 relative = target.GetPosRel();

    target.SetParentSpace(ARM_LOWER_BONE);
    EXPECT_TRUE(test::Near(target.GetPosRel(), relative, 0));
    for (int space : {ARM_HAND, ARM_UPPER_BONE, cBoneLimbTarget::MODEL_SPACE, ARM_ROOT})
    {
        target.SetParentSpace(space);
        EXPECT_TRUE(test::Near(target.GetTM(), world, 1e-5f)) << space;
    }
    EXPECT_TRUE(test::Near(target.GetBlendPos(), blendPos, 0));

    // The parent space moves the target, the hierarchical parent does not.
    target.SetParentSpace(ARM_LOWER_BONE);
    arm->GetBone(ARM_UPPER_BONE)->SetRotRel(test::AboutY(30));
    EXPECT_FALSE(test::Near(target.GetTM().Row(3), world.Row(3), 1e-3f));
    target.SetParentSpace(cBoneLimbTarget::MODEL_SPACE);
    const m4x4 inModel = target.GetTM();
    arm->GetBone(ARM_ROOT)->SetPosRel({5, 0, 0});
    EXPECT_TRUE(test::Near(target.GetTM(), inModel, 0));
}

TEST(BoneLimbTarget, InTheModelsSpaceTheTargetFollowsTheModel)
{
    test::SkeletonPtr arm = BuildArm();
    cModel model;
    test::SkeletonPtr instance(arm->Clone(&model));
    cBoneLimbTarget& target = ArmTarget(instance);
    EXPECT_TRUE(target.IsFlagSet(BONE_IK_ACTIVE)); // the clone switched the limbs on
    const tVect3 before = target.GetTM().Row(3);
    model.SetPos({0, 0, 7});
    // What an instance's update does when its model moved.
    target.InvalidateTM();
    EXPECT_TRUE(test::Near(target.GetTM().Row(3), before + tVect3(0, 0, 7), 1e-5f));
}

// With the target at the hand the solve gives the arm's own pose back; switching off keeps any
// solved pose in the bones' relative transforms, and switching on again solves to the same pose.
TEST(BoneLimbTarget, SwitchingIKOnAndOffDoesNotMoveTheLimb)
{
    for (const auto& [upperTwist, lowerTwist] : {std::pair{0.0f, 0.0f}, {30.0f, -20.0f}})
    {
        SCOPED_TRACE(upperTwist);
        test::tLimbInfo info;
        info.upperTwist = upperTwist;
        info.lowerTwist = lowerTwist;
        test::SkeletonPtr arm = BuildArm(info);
        cBoneLimbTarget& target = ArmTarget(arm);
        const m4x4 upper = WorldOf(arm, ARM_UPPER_BONE), lower = WorldOf(arm, ARM_LOWER_BONE);
        target.Activate(1);
        ASSERT_TRUE(target.IsFlagSet(BONE_IK_ACTIVE));
        target.GetTM();
        if (upperTwist == 0.0f)
        {
            EXPECT_TRUE(test::Near(WorldOf(arm, ARM_UPPER_BONE), upper, LIMB_POSE_TOLERANCE));
            EXPECT_TRUE(test::Near(WorldOf(arm, ARM_LOWER_BONE), lower, LIMB_POSE_TOLERANCE));
        }

        target.SetPosRel(target.GetPosRel() + tVect3(-0.1f, 0.1f, 0.05f));
        const m4x4 goal = target.GetTM();
        const m4x4 solvedUpper = WorldOf(arm, ARM_UPPER_BONE), solvedLower = WorldOf(arm, ARM_LOWER_BONE);
        EXPECT_TRUE(test::Near(solvedLower.Row(3) + solvedLower.Row(0) * ARM_LOWER, goal.Row(3), 1e-5f));

        target.Activate(0);
        EXPECT_FALSE(target.IsFlagSet(BONE_IK_ACTIVE));
        EXPECT_EQ(target.GetParentSpace(), ARM_LOWER_BONE);
        arm->GetBone(ARM_ROOT)->InvalidateTM();
        EXPECT_TRUE(test::Near(WorldOf(arm, ARM_UPPER_BONE), solvedUpper, 1e-5f));
        EXPECT_TRUE(test::Near(WorldOf(arm, ARM_LOWER_BONE), solvedLower, 1e-5f));
        EXPECT_TRUE(test::Near(target.GetTM(), goal, 1e-5f));

        target.Activate(1);
        EXPECT_EQ(target.GetParentSpace(), cBoneLimbTarget::MODEL_SPACE);
        target.GetTM();
        EXPECT_TRUE(test::Near(WorldOf(arm, ARM_UPPER_BONE), solvedUpper, 1e-5f));
        EXPECT_TRUE(test::Near(WorldOf(arm, ARM_LOWER_BONE), solvedLower, 1e-5f));
    }
}

// The lengths the solver gets and the rotation rows it writes follow the target's world scale.
TEST(BoneLimbTarget, AWorldScaleOfTwoDoublesTheLengths)
{
    test::SkeletonPtr arm = BuildArm();
    cBoneLimbTarget& target = ArmTarget(arm);
    arm->GetBone(ARM_ROOT)->SetScaleRel({2, 2, 2});
    const tVect3 shoulder = WorldOf(arm, ARM_UPPER_BONE).Row(3);
    target.Activate(1);
    target.SetPosRel(shoulder + tVect3(0.6f, 0.3f, 0.4f));
    const tVect3 goal = target.GetTM().Row(3);
    const m4x4 upper = WorldOf(arm, ARM_UPPER_BONE), lower = WorldOf(arm, ARM_LOWER_BONE);
    EXPECT_NEAR(VectLen(lower.Row(3) - upper.Row(3)), 2 * ARM_UPPER, LIMB_POSE_TOLERANCE);
    EXPECT_TRUE(test::Near(lower.Row(3) + lower.Row(0) * ARM_LOWER, goal, 1e-5f));
    for (const m4x4* frame : {&upper, &lower})
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(VectLen(frame->Row(row)), 2.0f, LIMB_POSE_TOLERANCE);
    // The elbow angle the law of cosines gives for the doubled lengths.
    const float a = 2 * ARM_UPPER, b = 2 * ARM_LOWER, r = VectLen(goal - shoulder);
    EXPECT_NEAR((upper.Row(0) | lower.Row(0)) / 4.0f, -(a * a + b * b - r * r) / (2 * a * b), 1e-3f);
}

// A goal along the upper bone's Y axis, the hint the limb is oriented by, still gives bones of
// their lengths and frames of three unit axes at right angles.
TEST(BoneLimbTarget, GoalsAlongTheHintAxisKeepTheBonesWhole)
{
    for (const tVect3 direction : {yAxis, yNegAxis})
    {
        SCOPED_TRACE(direction.y);
        test::SkeletonPtr arm = BuildArm();
        cBoneLimbTarget& target = ArmTarget(arm);
        const tVect3 shoulder = WorldOf(arm, ARM_UPPER_BONE).Row(3);
        ASSERT_TRUE(test::Near(WorldOf(arm, ARM_UPPER_BONE).Row(1), yAxis, 1e-6f));
        target.Activate(1);
        target.SetPosRel(shoulder + direction * 0.4f);
        const tVect3 goal = target.GetTM().Row(3);
        const m4x4 upper = WorldOf(arm, ARM_UPPER_BONE), lower = WorldOf(arm, ARM_LOWER_BONE);
        EXPECT_NEAR(VectLen(lower.Row(3) - upper.Row(3)), ARM_UPPER, LIMB_POSE_TOLERANCE);
        EXPECT_TRUE(test::Near(lower.Row(3) + lower.Row(0) * ARM_LOWER, goal, 1e-5f));
        for (const m4x4* frame : {&upper, &lower})
            for (int row = 0; row < 3; ++row)
            {
                EXPECT_NEAR(VectLen(frame->Row(row)), 1.0f, LIMB_POSE_TOLERANCE) << row;
                EXPECT_NEAR(frame->Row(row) | frame->Row((row + 1) % 3), 0.0f, LIMB_POSE_TOLERANCE) << row;
            }
    }
}

TEST(BoneLimbTarget, NoSolveWithAnimationOffOrWithoutTheLimbsBones)
{
    {
        test::SkeletonPtr arm = BuildArm();
        cBoneLimbTarget& target = ArmTarget(arm);
        target.Activate(1);
        target.SetFlag(BONE_ANIM_OFF);
        target.SetPosRel(target.GetPosRel() + tVect3(-0.1f, 0.1f, 0));
        const m4x4 hierarchical = WorldOf(arm, ARM_UPPER_BONE) * i4x4;
        target.GetTM();
        EXPECT_TRUE(test::Near(WorldOf(arm, ARM_UPPER_BONE), hierarchical, 0));
    }
    for (const char* missing : {"upper", "lower"})
    {
        SCOPED_TRACE(missing);
        test::tLimbInfo info;
        (missing[0] == 'u' ? info.upper : info.lower) = "Nobody";
        test::SkeletonPtr arm = BuildArm(info);
        cBoneLimbTarget& target = ArmTarget(arm);
        EXPECT_EQ(target.GetBoneArray()[missing[0] == 'u' ? 0 : 1], cBoneLimbTarget::NO_LIMB_BONE);
        target.Activate(1);
        EXPECT_FALSE(target.IsFlagSet(BONE_IK_ACTIVE));
        // Even with the switch forced on, the limb is left as animated.
        target.SetFlag(BONE_IK_ACTIVE);
        target.SetPosRel(target.GetPosRel() + tVect3(-0.1f, 0.1f, 0));
        const m4x4 upper = WorldOf(arm, ARM_UPPER_BONE), lower = WorldOf(arm, ARM_LOWER_BONE);
        target.GetTM();
        EXPECT_TRUE(test::Near(WorldOf(arm, ARM_UPPER_BONE), upper, 0));
        EXPECT_TRUE(test::Near(WorldOf(arm, ARM_LOWER_BONE), lower, 0));
    }
}

// A limb control poses the target in the space its channel names, re-basing it when the space
// changes; in the animation's space the keys are taken in the model's.
TEST(BoneLimbTarget, ALimbControlDrivesTheTargetInTheSpaceItNames)
{
    test::Owned<cModelAnimPak> pack = test::NewPak(4096);
    test::CanvasScope canvas(pack.get());
    test::SkeletonPtr arm = BuildArm();
    cBoneLimbTarget& target = ArmTarget(arm);
    test::cTestPart part;
    target.SetPart(&part);
    auto control = test::Make<cAnimControlLimb>();
    control->SetPosChannel(test::TimeChannel<tSimplePosKey>({{{0.1f, 0.2f, 0.3f}}}, {0}).release());
    control->SetParentSpaceChannel(
        test::TimeChannel<tAnimVisKey>({{ARM_LOWER_BONE}, {255}}, {0, 32768}).release());

    target.SetAnimControl(control.get());
    EXPECT_EQ(target.GetParentSpace(), ARM_LOWER_BONE);
    EXPECT_TRUE(
        test::Near(target.GetTM().Row(3), tVect3(0.1f, 0.2f, 0.3f) * WorldOf(arm, ARM_LOWER_BONE), 1e-5f));

    part.SetClock(0.75f, 0.75f, 0, 0);
    arm->InvalidateAnim(target.GetOffspring());
    arm->InvalidateAnim(test::ARM_TARGET);
    target.InvalidateTM();
    EXPECT_TRUE(test::Near(target.GetTM().Row(3), {0.1f, 0.2f, 0.3f}, 1e-6f));
    EXPECT_EQ(target.GetParentSpace(), cBoneLimbTarget::MODEL_SPACE);
    target.ReleaseAnimControl();
    target.SetPart(nullptr);
}

// Bone names of a limb control's space become their indices as the byte keys hold them; an
// unknown name becomes the animation's space.
TEST(BoneLimbTarget, LimbControlSpacesAreTheBoneIndicesExactly)
{
    test::Owned<cModelAnimPak> pack = test::NewPak(4096);
    test::CanvasScope canvas(pack.get());
    test::SkeletonPtr skeleton = test::NewSkeleton();
    std::vector<std::string> names;
    for (int i = 0; i < SKELETON_MAX_BONES; ++i)
    {
        names.push_back("Bone" + std::to_string(i));
        test::AddBone(*skeleton, "Bone", names.back().c_str(), i - 1);
    }
    names.push_back("Nobody");
    for (size_t i = 0; i < names.size(); ++i)
    {
        test::AnimItems items;
        std::unique_ptr<cDataItemNode> node(items.Node("control"));
        cDataItemNode* bind = items.Node("anim_channel_bind");
        bind->Add(items.Text("anim_channel_node_list", {names[i]}));
        bind->Add(items.Rows("key_time", {{0}}));
        node->Add(bind);
        auto control = test::Make<cAnimControlLimb>();
        ASSERT_EQ(control->Create(node.get(), ANIM_CHANNEL_POS, skeleton.get()), 1);
        EXPECT_EQ(control->GetParentSpace(), i < SKELETON_MAX_BONES ? static_cast<int>(i) : 255) << names[i];
    }
}

TEST(BoneLimbTarget, LimbTargetsNamingEachOtherInvalidateWithoutEnd)
{
    test::SkeletonPtr skeleton = test::NewSkeleton();
    test::AddBone(*skeleton, "Bone", "Root", -1);
    for (const auto& [name, other] : {std::pair{"A", "B"}, {"B", "A"}})
    {
        cBoneStatic* target = test::AddBone(*skeleton, "BoneLimbTarget", name, 0);
        test::tLimbInfo info;
        info.upper = other;
        info.lower = name;
        cDataItemNode node("node");
        node.Add(test::LimbInfoItem(info));
        ASSERT_EQ(target->Create(&node), 1);
    }
    ASSERT_EQ(skeleton->PostLoad(), 1);
    skeleton->ActivateCompensators(1);
    skeleton->GetBone(1)->SetPosRel({1, 0, 0});
    skeleton->GetBone(1)->GetTM();
    skeleton->GetBone(2)->GetTM();
    EXPECT_TRUE(skeleton->GetBone(1)->IsFlagSet(BONE_IK_ACTIVE));
}
} // namespace
