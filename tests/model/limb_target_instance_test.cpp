// The mixed test character's arms reaching goals in an instance, through what a frame runs.
#include "model_mesh_fixtures.h"

#include "../../tools/test_character/character_mixed.h"

#include "quorblet/bone_limb_target.h"

#include <gtest/gtest.h>

namespace
{
using test::ModelMeshTest;

constexpr float kLimbInstanceTolerance = 1e-3f;
constexpr float kLimbInstanceFrame = 1.0f / 30.0f;

struct tArm
{
    const char* target;
    const char* upper;
    const char* lower;
    const char* hand;
};
const tArm kLimbInstanceLeft{"Bip01_L_HandTarget", "Bip01_L_UpperArm", "Bip01_L_Forearm", "Bip01_L_Hand"};
const tArm kLimbInstanceRight{"Bip01_R_HandTarget", "Bip01_R_UpperArm", "Bip01_R_Forearm", "Bip01_R_Hand"};

class LimbTargetInstanceTest : public ModelMeshTest
{
protected:
    void SetUp() override
    {
        ModelMeshTest::SetUp();
        ASSERT_TRUE(testchar::WriteMixedCharacter(dir.Path()));
        hero = Hero("./hero_mixed.skin,./hero_mixed.ap");
        ASSERT_NE(hero, nullptr);
    }
    void TearDown() override
    {
        if (hero) Remove(hero);
        ModelMeshTest::TearDown();
    }

    // What the sample's reach command does: the goal, in the model's space, is the shoulder
    // moved by the offset.
    void Reach(const tArm& arm, const tVect3& offset)
    {
        auto* target = dynamic_cast<cBoneLimbTarget*>(hero->GetTag(arm.target));
        ASSERT_NE(target, nullptr);
        target->SetParentSpace(cBoneLimbTarget::MODEL_SPACE);
        target->SetPosRel(hero->GetTag(arm.upper)->GetTM().Row(3) + offset);
        target->Activate(1);
    }

    // A frame: the update, the target asked (as the sample does before drawing), the bones read.
    void ExpectHandOnGoal(const tArm& arm)
    {
        hero->Update(kLimbInstanceFrame);
        auto* target = static_cast<cBoneLimbTarget*>(hero->GetTag(arm.target));
        const tVect3 goal = target->GetTM().Row(3);
        const tVect3 shoulder = hero->GetTag(arm.upper)->GetTM().Row(3);
        const tVect3 elbow = hero->GetTag(arm.lower)->GetTM().Row(3);
        const tVect3 end = hero->GetTag(arm.hand)->GetTM().Row(3);
        EXPECT_NEAR(VectLen(end - goal), 0.0f, kLimbInstanceTolerance);
        EXPECT_NEAR(VectLen(elbow - shoulder), target->GetUpperLength(), kLimbInstanceTolerance);
        EXPECT_NEAR(VectLen(end - elbow), target->GetLowerLength(), kLimbInstanceTolerance);
    }

    cModelMesh* hero = nullptr;
};

TEST_F(LimbTargetInstanceTest, TheHandEndsOnAReachableGoalWithBothLengthsKept)
{
    const struct
    {
        const tArm& arm;
        tVect3 offset;
    } reaches[] = {
        {kLimbInstanceLeft, {0.2f, 0.2f, 0.3f}},
        {kLimbInstanceLeft, {0.05f, -0.3f, 0.2f}},
        {kLimbInstanceLeft, {0.0f, 0.1f, 0.45f}},
        {kLimbInstanceRight, {-0.3f, 0.25f, 0.1f}},
    };
    for (const auto& reach : reaches)
    {
        SCOPED_TRACE(reach.arm.target);
        Reach(reach.arm, reach.offset);
        ExpectHandOnGoal(reach.arm);
    }
}

// The part marks every bone out of date each frame while the lean plays: the next ask solves again.
TEST_F(LimbTargetInstanceTest, TheHandStaysOnItsGoalWhileTheSpineLeans)
{
    ASSERT_NE(hero->GetPart(0)->SetAnim("lean_left", 0), 0);
    hero->Update(kLimbInstanceFrame);
    Reach(kLimbInstanceLeft, {0.1f, 0.25f, 0.3f});
    for (int frame = 0; frame < 3; ++frame)
        ExpectHandOnGoal(kLimbInstanceLeft);
}
} // namespace
