// cBoneSkeleton: pose snapshots, sizes, compensators, instance clones and game saves.
#include "quorblet/bone_skeleton.h"

#include "quorblet/bone_kinds.h"
#include "quorblet/bone_limb_target.h"
#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"
#include "quorblet/model.h"
#include "quorblet/model_geometry.h"

namespace
{
// Works on the whole skeleton at once, passing a stream, a scale or a clone request to the bones
// in index order. The skeleton adds no bone count or names to snapshots and game saves, so reading
// must meet the same bones in the same order as writing did. SaveState and RestoreState share one
// stored snapshot, whereas GameLoad takes a private one to undo a failed load. Clone builds an
// instance and hangs its first bone under the given model.
constexpr int STATE_STEP = 512;
} // namespace

void cBoneSkeleton::SaveState()
{
    if (m_pState)
        m_pState->Empty();
    else
        m_pState = new cByteStream(STATE_STEP, STATE_STEP);
    for (int i = 0; i < m_nBones; ++i)
        m_pBones[i]->SaveState(m_pState);
}

int cBoneSkeleton::RestoreState()
{
    if (!m_pState)
    {
        cDebugSystem::AssertHelper("m_pState != NULL\nReason: Skeleton state not previously saved!\n",
                                   __FILE__, __LINE__);
        return 0;
    }
    m_pState->Rewind();
    int restored = 1;
    for (int i = 0; i < m_nBones && restored; ++i)
        restored = m_pBones[i]->RestoreState(m_pState);
    // A snapshot serves one restore, whether it succeeded or not; the next RestoreState needs a
    // new SaveState.
    delete m_pState;
    m_pState = nullptr;
    return restored;
}

void cBoneSkeleton::SetScale(const tVect3& scale)
{
    for (int i = 0; i < m_nBones; ++i)
    {
        cBoneStatic* bone = m_pBones[i];
        // Calls add up: a relative position of (0, 3, 0) scaled by 2 on each axis becomes (0, 6,
        // 0), and (0, 12, 0) if done again.
        bone->SetPosRel(bone->GetPosRel() * scale);
        bone->InvalidateTM();
        bone->SetInvInitTM(ModelMatInv(bone->GetTM()));
    }
}

void cBoneSkeleton::CopySkeletonSize(cBoneSkeleton* other)
{
    for (int i = 0; i < m_nBones; ++i)
    {
        cBoneStatic* bone = m_pBones[i];
        cBoneStatic* same = other->GetBone(bone->GetName());
        if (!same) continue;
        same->SetInvInitTM(bone->GetInvInitTM());
        cBoneStatic* target = same;
        // When the namesake has no offset of its own, the position goes to the nearest ancestor
        // that has one, or to the topmost bone held by the other skeleton if none has.
        while (target->GetPosRel() == nullVect && other->Holds(target->GetParent()))
            target = target->GetParent();
        target->SetPosRel(bone->GetPosRel());
    }
    other->m_fRelPelvisHeight = m_fRelPelvisHeight;
}

namespace
{
cBoneBipBody* BipBody(const cBoneSkeleton& skeleton)
{
    cBoneStatic* bone = skeleton.GetBone("Bip");
    return bone && bone->IsKindOf(MODEL_REPLICATOR(cBoneBipBody)) ? static_cast<cBoneBipBody*>(bone)
                                                                  : nullptr;
}
} // namespace

void cBoneSkeleton::ComputeRelativePelvisHeight(cBoneSkeleton* reference)
{
    // The value stays at 1 when either body is missing or the reference height is zero, which
    // avoids the division. Heights of 0.9 and 1.2 give 0.75.
    m_fRelPelvisHeight = 1.0f;
    const cBoneBipBody* own = BipBody(*this);
    const cBoneBipBody* other = reference ? BipBody(*reference) : nullptr;
    if (own && other && other->GetPelvisHeight() != 0.0f)
        m_fRelPelvisHeight = own->GetPelvisHeight() / other->GetPelvisHeight();
}

void cBoneSkeleton::ActivateCompensators(int on)
{
    for (int i = 0; i < m_nBones; ++i)
    {
        cBoneStatic* bone = m_pBones[i];
        if (bone->IsKindOf(MODEL_REPLICATOR(cBoneLimbTarget)))
            static_cast<cBoneLimbTarget*>(bone)->Activate(on);
        if (!bone->IsKindOf(MODEL_REPLICATOR(cBoneSpine))) continue;
        bone->SetFlag(BONE_VISIBLE, on);
        bone->InvalidateTM();
    }
}

cBoneSkeleton* cBoneSkeleton::Clone(cModel* model)
{
    auto* clone = CreateModelFromReplicator<cBoneSkeleton>(GetReplicator());
    if (!clone) return nullptr;
    clone->m_pModel = model;
    clone->m_fRelPelvisHeight = m_fRelPelvisHeight;
    clone->Reserve(m_nBones);
    if (m_nBones) m_pBones[0]->SetTM(i4x4);
    for (int i = 0; i < m_nBones; ++i)
    {
        // The 0 asks for no name copy, so bones such as cBoneRefTarget borrow arrays from their
        // source, and this skeleton must outlive the clone.
        cBoneStatic* bone = m_pBones[i]->Clone(clone, 0);
        clone->m_pBones[i] = bone;
        clone->m_nBones = static_cast<uint16_t>(i + 1);
        const cBoneStatic* parent = m_pBones[i]->GetParent();
        // A bone stored without a parent in the array stays without one.
        if (i > 0 && Holds(parent) && parent->GetIndexInModel() < i)
            clone->m_pBones[parent->GetIndexInModel()]->AddChild(bone);
    }
    QB_ASSERT(model != NULL);
    if (model && m_nBones) model->AddChild(clone->m_pBones[0]);
    clone->ActivateCompensators(1);
    return clone;
}

int cBoneSkeleton::GameSave(cByteStream& stream)
{
    for (int i = 0; i < m_nBones; ++i)
        if (!m_pBones[i]->GameSave(stream)) return 0;
    return 1;
}

int cBoneSkeleton::GameLoad(cByteStream& stream)
{
    cByteStream before(STATE_STEP, 0);
    for (int i = 0; i < m_nBones; ++i)
        m_pBones[i]->SaveState(&before);
    for (int i = 0; i < m_nBones; ++i)
        if (!m_pBones[i]->GameLoad(stream))
        {
            // Bones before the failing one have already changed, so the whole pose is put back:
            // with 10 bones and a failure at bone 4, all 10 are restored.
            before.Rewind();
            for (int j = 0; j < m_nBones; ++j)
                m_pBones[j]->RestoreState(&before);
            return 0;
        }
    return 1;
}
