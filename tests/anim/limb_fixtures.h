// Fixtures of the limb target tests: an arm (upper arm, forearm bent 60 degrees toward the
// upper arm's Z axis, hand) with a limb target made from its "limb_info" item.
#pragma once

#include "skeleton_fixtures.h"

#include "quorblet/bone_limb_target.h"
#include "quorblet/data_item_file_model.h"
#include "quorblet/phys_math.h"

#include <string>

namespace test
{
constexpr float ARM_UPPER = 0.3f;
constexpr float ARM_LOWER = 0.25f;
constexpr float ARM_BEND = 60.0f;

// The arm's bones by index.
constexpr int ARM_ROOT = 0;
constexpr int ARM_UPPER_BONE = 1;
constexpr int ARM_LOWER_BONE = 2;
constexpr int ARM_HAND = 3;
constexpr int ARM_TARGET = 4;

struct tLimbInfo
{
    std::string upper = "UpperArm", lower = "Forearm", third = "Hand";
    float upperLength = ARM_UPPER, lowerLength = ARM_LOWER;
    float upperTwist = 0, lowerTwist = 0;
};

// The "limb_info" item as the skeleton text format declares it.
inline cDataItem* LimbInfoItem(const tLimbInfo& info)
{
    cDataItemFile_Model file;
    file.LoadHeader("", "", "skeleton");
    file.DeclareSkel();
    auto* limb = static_cast<cDataItemCustom*>(file.GetDefPool().CreateItem("limb_info"));
    const std::string* names[] = {&info.upper, &info.lower, &info.third};
    for (int i = 0; i < 3; ++i)
        static_cast<cDataItemString*>(limb->GetSubItem(i))->Set(names[i]->c_str(), 0);
    const float values[] = {info.upperLength, info.lowerLength, info.upperTwist, info.lowerTwist};
    for (int i = 0; i < 4; ++i)
        static_cast<cDataItemFloat*>(limb->GetSubItem(3 + i))->Set(values[i], 0);
    return limb;
}

// The rotation about the world Y axis, right-handed, in degrees.
inline m3x3 AboutY(float degrees)
{
    m3x3 rotation;
    AxisAngleToMat3x3(yAxis, rotation, degrees);
    return rotation;
}

// Root, UpperArm at (0, 1, 0), Forearm bent toward +Z, Hand, and the target at the hand.
inline SkeletonPtr BuildArm(const tLimbInfo& info = {})
{
    SkeletonPtr skeleton = NewSkeleton();
    AddBone(*skeleton, "Bone", "Root", -1);
    AddBone(*skeleton, "Bone", "UpperArm", ARM_ROOT, {0, 1, 0});
    AddBone(*skeleton, "Bone", "Forearm", ARM_UPPER_BONE, {ARM_UPPER, 0, 0})->SetRotRel(AboutY(-ARM_BEND));
    AddBone(*skeleton, "Bone", "Hand", ARM_LOWER_BONE, {ARM_LOWER, 0, 0});
    cBoneStatic* target = AddBone(*skeleton, "BoneLimbTarget", "HandTarget", ARM_ROOT);
    cDataItemNode node("node");
    node.Add(LimbInfoItem(info));
    EXPECT_EQ(target->Create(&node), 1);
    skeleton->Rebuild();
    EXPECT_EQ(skeleton->PostLoad(), 1);
    // The target's space is the model's from the start: its relative position is a world one.
    target->SetPosRel(skeleton->GetBone(ARM_HAND)->GetTM().Row(3));
    return skeleton;
}

inline cBoneLimbTarget& ArmTarget(const SkeletonPtr& skeleton)
{
    return *static_cast<cBoneLimbTarget*>(skeleton->GetBone(ARM_TARGET));
}
} // namespace test
