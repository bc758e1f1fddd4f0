// The limb controls' own space: what limb target bones keep of it.
#include "limb_target_space.h"

#include "quorblet/bone_limb_target.h"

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
    // Parts give their animation no root motion of their own here: the model's space.
    m4x4 GetInvAnimTM(cBone*, int) override { return i4x4; }
    tQuat GetInvAnimRot(cBone*, int) override { return nullQuat; }
};
} // namespace

cAnimLimbSpace& LimbTargetSpace()
{
    static cLimbTargetSpace space;
    return space;
}
