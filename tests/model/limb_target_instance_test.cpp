// The mixed test character's arms reaching goals in an instance, through what a frame runs.
#include "model_mesh_fixtures.h"

#include "../../tools/test_character/character_mixed.h"

#include "quorblet/bone_limb_target.h"

#include <gtest/gtest.h>

namespace
{
using test::ModelMeshTest;

constexpr float kLimbInstanceTolerance = 1e-3f;

class LimbTargetInstanceTest : public ModelMeshTest
{
protected:
    void SetUp() override
    {
        ModelMeshTest::SetUp();
        ASSERT_TRUE(testchar::WriteMixedCharacter(dir.Path()));
    }
};

struct tReach
{
    const char* target;
    const char* upper;
    const char* lower;
    const char* hand;
    tVect3 offset; // from the shoulder, in the model's space
};

TEST_F(LimbTargetInstanceTest, TheHandEndsOnAReachableGoalWithBothLengthsKept)
{
    cModelMesh* hero = Hero("./hero_mixed.skin,./hero_mixed.ap");
    ASSERT_NE(hero, nullptr);
    const tReach reaches[] = {
        {"Bip01_L_HandTarget", "Bip01_L_UpperArm", "Bip01_L_Forearm", "Bip01_L_Hand", {0.2f, 0.2f, 0.3f}},
        {"Bip01_L_HandTarget", "Bip01_L_UpperArm", "Bip01_L_Forearm", "Bip01_L_Hand", {0.05f, -0.3f, 0.2f}},
        {"Bip01_L_HandTarget", "Bip01_L_UpperArm", "Bip01_L_Forearm", "Bip01_L_Hand", {0.0f, 0.1f, 0.45f}},
        {"Bip01_R_HandTarget", "Bip01_R_UpperArm", "Bip01_R_Forearm", "Bip01_R_Hand", {-0.3f, 0.25f, 0.1f}},
    };
    for (const tReach& reach : reaches)
    {
        SCOPED_TRACE(reach.target);
        auto* target = dynamic_cast<cBoneLimbTarget*>(hero->GetTag(reach.target));
        cBoneStatic* upper = hero->GetTag(reach.upper);
        cBoneStatic* lower = hero->GetTag(reach.lower);
        cBoneStatic* hand = hero->GetTag(reach.hand);
        ASSERT_TRUE(target && upper && lower && hand);
        const tVect3 shoulder = upper->GetTM().Row(3);

        // What the sample's reach command does, then a frame: update, targets asked, bones read.
        target->SetParentSpace(cBoneLimbTarget::MODEL_SPACE);
        target->SetPosRel(shoulder + reach.offset);
        target->Activate(1);
        hero->Update(1.0f / 30.0f);
        const tVect3 goal = target->GetTM().Row(3);
        const tVect3 elbow = lower->GetTM().Row(3);
        const tVect3 end = hand->GetTM().Row(3);

        EXPECT_NEAR(VectLen(end - goal), 0.0f, kLimbInstanceTolerance);
        EXPECT_NEAR(VectLen(elbow - upper->GetTM().Row(3)), target->GetUpperLength(), kLimbInstanceTolerance);
        EXPECT_NEAR(VectLen(end - elbow), target->GetLowerLength(), kLimbInstanceTolerance);
    }
    Remove(hero);
}
} // namespace
