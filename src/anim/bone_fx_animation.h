// The animation step of the bones that carry effects and sounds: the pose straight from the
// animation control, without the cross-fade of plain bones, keeping what the control wrote.
#pragma once

#include "quorblet/anim_control.h"
#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/dyna_control.h"
#include "quorblet/model_part.h"

#include <cstdint>

// The bone's relative transform, by reference, as the animation writes it.
struct tCarrierPose
{
    tVect3& position;
    tQuat& animRot;
    tVect3& scale;
    m3x3& rotation;
};

// Poses the bone once per animation change; mask gets what the control wrote when it was asked.
inline void AnimateCarrierBone(cBone& bone, const tCarrierPose& pose, uint16_t& mask)
{
    cBoneSkeleton* skeleton = bone.GetBoneSkel();
    const int index = bone.GetIndexInModel();
    if (skeleton && index < SKELETON_MAX_BONES)
    {
        if (!skeleton->IsAnimInvalid(index)) return;
        skeleton->ValidateAnim(index);
    }
    cAnimControl* control = bone.GetAnimControl();
    cDynaControl* physics = bone.GetDynaControl();
    if (!control || physics || bone.IsFlagSet(BONE_ANIM_OFF))
    {
        if (physics)
        {
            pose.position = physics->GetPos(0);
            physics->GetRot(pose.rotation);
        }
        return;
    }
    const float time = bone.GetPart() ? bone.GetPart()->GetBoneTransformTime() : 0.0f;
    mask = control->Transform(time, pose.position, pose.animRot, pose.scale, &bone, 0);
}

// Marks the bone's animation out of date and poses it.
inline void ReanimateCarrierBone(cBone& bone)
{
    cBoneSkeleton* skeleton = bone.GetBoneSkel();
    if (skeleton && bone.GetIndexInModel() < SKELETON_MAX_BONES)
        skeleton->InvalidateAnim(bone.GetIndexInModel());
    bone.UpdateAnimation();
}
