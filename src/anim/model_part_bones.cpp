// cModelPart: gathering the part's bones, its bound and ray tests against its bones.
#include "quorblet/model_part.h"

#include "quorblet/anim_clip.h"
#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/model.h"
#include "quorblet/model_box.h"
#include "quorblet/model_def.h"
#include "quorblet/model_geometry.h"

#include "model_part_bone_clip.h"

#include <cstring>

namespace
{
// Decides which skeleton bones belong to a part, collects them, and answers bound and ray queries
// from them. GatherBones first writes the part's index into the bones it claims; FastGatherBones
// then builds the bone array and masks from those indexes, and can run alone once they are set.
// The bound is cached in m_bound behind a dirty flag, which InvalidateBound raises and GetBound
// clears when it recomputes. Bones that are not of the cBone kind are left out throughout.
bool IsAnimatedBone(const cBoneStatic* bone)
{
    return bone && bone->IsKindOf(MODEL_REPLICATOR(cBone));
}
} // namespace

void cModelPart::FastGatherBones(cModelDef* definition, int partIndex)
{
    const cBoneSkeleton* skeleton = definition ? definition->GetBoneSkel() : nullptr;
    m_selfMask = {};
    m_offspringMask = {};
    const int count = skeleton ? static_cast<int>(skeleton->GetBoneCount()) : 0;
    int taken = 0;
    // Counted in a pass of its own because SetBones needs the number before the array can be
    // filled.
    for (int i = 0; i < count; ++i)
        taken += IsAnimatedBone(skeleton->GetBone(i)) && skeleton->GetBone(i)->GetPartIndex() == partIndex;
    SetBones(taken);
    taken = 0;
    for (int i = 0; i < count; ++i)
    {
        cBoneStatic* bone = skeleton->GetBone(i);
        if (!IsAnimatedBone(bone) || bone->GetPartIndex() != partIndex) continue;
        // The masks go by skeleton index, the bone's index in the part by its place in m_pBones: a
        // part owning skeleton bones 2 and 5 sets bits 2 and 5 and numbers them 0 and 1.
        m_selfMask.Set(i);
        m_offspringMask.Add(bone->GetOffspring());
        auto* own = static_cast<cBone*>(bone);
        own->SetPart(this);
        own->SetIndexInPart(static_cast<uint16_t>(taken));
        m_pBones[taken++] = own;
    }
    // The base bone is searched by name in the whole skeleton, so it need not carry this part's
    // index. One already known is kept.
    if (!m_pBaseBone && m_szBaseName && skeleton)
    {
        cBoneStatic* base = skeleton->GetBone(m_szBaseName);
        if (IsAnimatedBone(base)) m_pBaseBone = static_cast<cBone*>(base);
    }
}

void cModelPart::GatherBones(cModelDef* definition, int partIndex)
{
    const cBoneSkeleton* skeleton = definition ? definition->GetBoneSkel() : nullptr;
    const int count = skeleton ? static_cast<int>(skeleton->GetBoneCount()) : 0;
    for (int i = 0; i < count; ++i)
        if (IsAnimatedBone(skeleton->GetBone(i)) && IsBoneInPart(skeleton->GetBone(i), definition))
            skeleton->GetBone(i)->SetPartIndex(static_cast<uint8_t>(partIndex));
    FastGatherBones(definition, partIndex);
}

int cModelPart::IsBoneInPart(cBoneStatic* bone, cModelDef* definition)
{
    if (!bone || !m_szBaseName) return 0;
    if (!m_pBaseBone && bone->GetBoneSkel())
    {
        cBoneStatic* base = bone->GetBoneSkel()->GetBone(m_szBaseName);
        if (IsAnimatedBone(base)) m_pBaseBone = static_cast<cBone*>(base);
    }
    if (!m_pBaseBone || !bone->FindReversed(m_szBaseName)) return 0;
    // Where parts nest, the innermost base wins. With one part based at the pelvis and another at
    // a shoulder below it, a hand lies below both: the pelvis part gives it up, while the shoulder
    // part keeps it because its own base lies below the pelvis. Parts without a base name, or
    // sharing this part's name, do not compete.
    for (int i = 0; definition && i < definition->GetPartCount(); ++i)
    {
        const cModelPart* other = definition->GetPart(i);
        const char* otherBase = other->GetBaseBoneName();
        if (other == this || !otherBase ||
            (other->GetName() && m_szName && std::strcmp(other->GetName(), m_szName) == 0))
            continue;
        // A bone below another part's base bone belongs to it unless this base lies below that one too.
        if (bone->FindReversed(otherBase) && !m_pBaseBone->FindReversed(otherBase)) return 0;
    }
    return 1;
}

void cModelPart::CalcBound(tAABB& box, const m4x4& m)
{
    box.Init();
    for (int i = 0; i < m_nBones; ++i)
    {
        tAABB initial, world;
        m_pBones[i]->GetInitBound(initial);
        // The initial box is in the bone's space; the bone's matrix applies first, then m.
        TransformAABB(initial, m_pBones[i]->GetTM() * m, world);
        box.Add(world);
    }
}

void cModelPart::GetBound(tAABB& box)
{
    // Sampled clip bounds and the bones' bound are both in the base bone's space.
    const cModelAnimBone* clip = AsBoneClip(GetCurrentAnim());
    tAABB sampled;
    // A sampled bound does not clear the dirty flag, so the bones' bound is still worked out once
    // such a clip no longer supplies one. StopAnimation raises the flag as well, so that a sampled
    // box does not outlive its clip.
    if (clip && clip->GetBound(sampled, m_fElapsedTime))
        m_bound = sampled;
    else if (!m_nBones)
    {
        box.Init();
        return;
    }
    else if (IsFlagSet(PART_FLAG_BOUND_DIRTY))
    {
        ResetFlag(PART_FLAG_BOUND_DIRTY);
        // The inverse of the base bone's matrix brings the boxes into its space.
        if (m_pBaseBone) CalcBound(m_bound, InvMat(m_pBaseBone->GetTM()));
    }
    box = m_bound;
}

void cModelPart::InvalidateBound()
{
    SetFlag(PART_FLAG_BOUND_DIRTY);
    if (m_pModel) m_pModel->SetFlag(BONE_TM_CHANGED);
}

cBoneStatic* cModelPart::RayHitBone(const tVect3& from, const tVect3& to, tVect3& hit, tVect3* local)
{
    cBoneStatic* nearest = nullptr;
    tVect3 end = to;
    for (int i = 0; i < m_nBones; ++i)
    {
        cBone* bone = m_pBones[i];
        const m4x4 toBone = InvMat(bone->GetTM());
        tAABB box;
        bone->GetInitBound(box);
        tVect3 entry;
        // The segment is taken into the bone's space, where the box is aligned to the axes.
        if (!ClipSegmentAABB(from * toBone, end * toBone, &box, &entry)) continue;
        nearest = bone;
        hit = entry * bone->GetTM();
        // Shortening the segment makes later hits nearer ones: after a hit at distance 6, a box at
        // 8 is missed and one at 4 replaces it. Without a hit, the output vectors stay untouched.
        end = hit;
        if (local) *local = hit * bone->GetInvInitTM();
    }
    return nearest;
}
