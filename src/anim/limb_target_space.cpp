// The limb controls' own space: what limb target bones keep of it.
#include "limb_target_space.h"

#include "quorblet/bone_limb_target.h"
#include "quorblet/model_part.h"

namespace
{
cBoneLimbTarget* AsLimbTarget(cBone* bone)
{
    return bone && bone->IsKindOf(MODEL_REPLICATOR(cBoneLimbTarget)) ? static_cast<cBoneLimbTarget*>(bone)
                                                                     : nullptr;
}

class cLimbTargetSpace : public cAnimLimbSpace
{
public:
    int GetParentSpace(cBone* bone) override
    {
        const cBoneLimbTarget* target = AsLimbTarget(bone);
        return target ? target->GetParentSpace() : cBoneLimbTarget::MODEL_SPACE;
    }
    void Rebase(cBone* bone, int space) override
    {
        if (cBoneLimbTarget* target = AsLimbTarget(bone)) target->SetParentSpace(space);
    }
    // The part (its channel, for a multi-channel part) takes its clip's root motion out.
    m4x4 GetInvAnimTM(cBone* bone, int channel) override
    {
        cModelPart* part = bone ? bone->GetPart() : nullptr;
        return part ? part->GetInvAnimTM(channel) : i4x4;
    }
    tQuat GetInvAnimRot(cBone* bone, int channel) override
    {
        cModelPart* part = bone ? bone->GetPart() : nullptr;
        return part ? part->GetInvAnimRot(channel) : nullQuat;
    }
};
} // namespace

cAnimLimbSpace& LimbTargetSpace()
{
    static cLimbTargetSpace space;
    return space;
}
