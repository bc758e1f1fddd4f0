// The owner bone of a modifier's effect and the bones named in its lists.
#include "fx/fx_modifiers.h"

#include "quorblet/bone_fx.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/fx_base.h"

cBoneFx* OwnerBoneOf(const cModBase& mod)
{
    return mod.m_pOwner ? mod.m_pOwner->m_pOwner : nullptr;
}

cBoneStatic* FindOwnerSkeletonBone(cBoneFx* owner, const char* name)
{
    cBoneStatic* root = owner ? owner->GetRoot() : nullptr;
    cBoneSkeleton* skeleton = root ? root->GetBoneSkel() : nullptr;
    return skeleton ? skeleton->GetBone(name) : nullptr;
}
