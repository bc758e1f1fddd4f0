// cBoneSpine: a spine bone whose rotation is compensated against the body's.
#include "quorblet/bone_kinds.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/model.h"
#include "quorblet/model_geometry.h"

#include <cstring>

QB_REGISTER_MODEL_CLASS(cBoneSpine, "BoneSpine", &MODEL_REPLICATOR(cBone), 32, 8);

namespace
{
bool IsControlBone(const cBoneStatic* bone)
{
    return bone->GetName() && std::strncmp(bone->GetName(), "Ctrl", 4) == 0;
}
} // namespace

// Multiplies the relative rotations of the unbroken run of "Ctrl" bones directly above, nearest
// first, then the model's rotation. The first ancestor with another name ends the run, and its
// rotation is left out.
void cBoneSpine::GetParentRot(m3x3& rotation)
{
    rotation = i3x3;
    for (cBoneStatic* ancestor = m_pParent; ancestor && IsControlBone(ancestor);
         ancestor = ancestor->GetParent())
        rotation = rotation * ancestor->GetRotRel();
    if (m_pSkeleton && m_pSkeleton->GetModel()) rotation = rotation * m_pSkeleton->GetModel()->GetRot();
}

void cBoneSpine::UpdateTM(int world)
{
    UpdateAnimation();
    // Under a physics control the stored rotation and position are already world values.
    if (m_pDynaControl) world = 1;
    if (!m_pParent || world)
    {
        ComposeWorldTM(m_mRotRel, m_vPosRel, nullptr);
    }
    else
    {
        m3x3 parentRot;
        GetParentRot(parentRot);
        // The position follows the parent's full transform, but the rotation takes only what
        // GetParentRot gathers. An ordinary parent's turning therefore moves this bone without
        // rotating it.
        ComposeWorldTM(m_mRotRel * parentRot, m_vPosRel * m_pParent->GetTM(), nullptr);
    }
    ApplyRelScale();
}

void cBoneSpine::SetRotRel(const m3x3& rotation)
{
    InvalidateTM();
    if (!m_pParent)
    {
        m_mRotRel = rotation;
        return;
    }
    const m3x3 parentWorld = ParentWorldRot();
    if (m_pDynaControl)
    {
        // UpdateTM uses the stored matrix alone in this state, so the parent's rotation has to be
        // folded in here.
        m_mRotRel = rotation * parentWorld;
        return;
    }
    m3x3 parentRot;
    GetParentRot(parentRot);
    // Cancels the parentRot that UpdateTM multiplies in, leaving rotation * parentWorld as the
    // world rotation. GetRotRel applies the reverse conversion.
    m_mRotRel = rotation * parentWorld * ModelMatInv(parentRot);
}

const m3x3& cBoneSpine::GetRotRel()
{
    if (!m_pParent) return m_mRotRel;
    m3x3 parentRot;
    GetParentRot(parentRot);
    // The result lives in a member because a reference is returned; the next call overwrites it.
    m_mRotRelSeen = m_mRotRel * parentRot * ModelMatInv(ParentWorldRot());
    return m_mRotRelSeen;
}
