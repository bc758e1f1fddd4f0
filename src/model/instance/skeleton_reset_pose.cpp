// cBoneSkeleton::ResetPose: an instance skeleton back to its definition's rest pose.
#include "quorblet/bone_skeleton.h"

#include "quorblet/bone.h"
#include "quorblet/model.h"
#include "quorblet/model_def.h"

#include <algorithm>

// Copies position, rotation and scale bone by bone from the definition's skeleton, up to the
// smaller bone count, with the compensators off meanwhile. Bone 0 is left alone unless includeRoot
// is set, and keepPhysicsBones spares bones that have a physics control.
void cBoneSkeleton::ResetPose(int includeRoot, int keepPhysicsBones)
{
    const cModelDef* def = m_pModel ? m_pModel->GetModelDef() : nullptr;
    const cBoneSkeleton* rest = def ? def->GetBoneSkel() : nullptr;
    // The definition's own skeleton is the rest pose itself.
    if (!rest || rest == this) return;
    ActivateCompensators(0);
    const int count = std::min<int>(rest->m_nBones, m_nBones);
    for (int i = includeRoot ? 0 : 1; i < count; ++i)
    {
        cBoneStatic* bone = m_pBones[i];
        if (keepPhysicsBones && bone->IsKindOf(MODEL_REPLICATOR(cBone)) &&
            static_cast<cBone*>(bone)->GetDynaControl())
            continue;
        cBoneStatic* source = rest->m_pBones[i];
        bone->SetPosRel(source->GetPosRel());
        bone->SetRotRel(source->GetRotRel());
        bone->SetScaleRel(source->GetScaleRel());
    }
    ActivateCompensators(1);
}
