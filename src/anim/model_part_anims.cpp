// cModelPart: the clip list and starting and stopping clips.
#include "quorblet/model_part.h"

#include "quorblet/anim_clip.h"
#include "quorblet/anim_pak.h"
#include "quorblet/bone.h"
#include "quorblet/model.h"
#include "quorblet/model_def.h"

#include "model_part_bone_clip.h"
#include "model_part_followers.h"

#include <cmath>
#include <cstring>

namespace
{
// Keeps a part's array of clip pointers and switches the part between those clips. Clips come in
// singly or as a run from a pack, and are found by pointer or by name. Starting by name resolves
// to an index; the indexed SetAnim then settles start time and fade, hands the clip to the bones
// and takes over its velocity. Stopping releases the bones and passes the stop on to the
// followers. The playing clip is remembered as an index into the array, so removing a pack has to
// work that index out again.
const char* ModelNameOf(const cModel* model)
{
    return model && model->GetName() ? model->GetName() : "";
}
} // namespace

void cModelPart::AddAnim(cModelAnim* clip)
{
    // The array has no spare slots, so one more clip means one more slot, and the block may move.
    const int bytes = (m_nAnims + 1) * static_cast<int>(sizeof(cModelAnim*));
    m_pAnims = static_cast<cModelAnim**>(cDebugSystem::SafeRealloc(bytes, m_pAnims));
    m_pAnims[m_nAnims++] = clip;
}

void cModelPart::RemoveAnimAt(int index, int count)
{
    // Closes the gap without destroying the removed clips; index and count must lie inside the
    // list. With five clips, index 1 and count 2, the two pointers from slot 3 on move to slot 1
    // and three clips remain.
    std::memmove(m_pAnims + index, m_pAnims + index + count,
                 static_cast<size_t>(m_nAnims - index - count) * sizeof(cModelAnim*));
    m_nAnims = static_cast<uint16_t>(m_nAnims - count);
    if (m_nAnims) return;
    // An emptied list gives its block back and goes to null, the state AddAnim then grows from.
    cDebugSystem::SafeFree(m_pAnims);
    m_pAnims = nullptr;
}

void cModelPart::RemoveAnim(cModelAnim* clip)
{
    const int index = clip ? GetAnimIndex(clip->GetName()) : -1;
    if (index >= 0) RemoveAnimAt(index, 1);
}

void cModelPart::DeleteAnim(const char* name)
{
    const int index = GetAnimIndex(name);
    if (index < 0) return;
    // Taken before the removal, which may overwrite this slot or free the array.
    cModelAnim* clip = m_pAnims[index];
    RemoveAnimAt(index, 1);
    clip->Destroy();
}

int cModelPart::GetAnimIndex(const cModelAnim* clip) const
{
    for (int i = 0; clip && i < m_nAnims; ++i)
        if (m_pAnims[i] == clip) return i;
    return -1;
}

int cModelPart::GetAnimIndex(const char* name) const
{
    if (!name || !*name) return -1;
    // A leader picks the clip made for the skeleton class of the model that follows it.
    int skelClass = -1;
    if (const cModelPart* follower = GetSyncPart())
    {
        const cModelDef* definition = follower->GetModel() ? follower->GetModel()->GetModelDef() : nullptr;
        if (definition) skelClass = definition->GetSkelClassId();
    }
    for (int i = 0; i < m_nAnims; ++i)
    {
        const int clipClass = m_pAnims[i]->GetSkelClassId();
        // Class 0 fits any skeleton. With a follower of class 7, clips of class 0 and 7 stay in
        // the search and one of class 3 is passed over. Without a follower skelClass stays -1 and
        // the name alone decides.
        if (skelClass >= 0 && clipClass != 0 && clipClass != skelClass) continue;
        if (m_pAnims[i]->GetName() && std::strcmp(m_pAnims[i]->GetName(), name) == 0) return i;
    }
    return -1;
}

void cModelPart::AddAnimPak(cModelAnimPak* pack)
{
    const int part = GetPartIndex();
    for (int i = 0; pack && i < pack->GetAnimCount(part); ++i)
    {
        cModelAnim* clip = pack->GetAnim(part, i);
        // A clip that must be instanced goes in as a clone; the others are shared with the pack,
        // which is why RemoveAnimPak destroys clones and merely drops the rest.
        AddAnim(clip->MustInstanciate() ? clip->Clone() : clip);
    }
}

void cModelPart::RemoveAnimPak(cModelAnimPak* pack)
{
    const int part = GetPartIndex();
    const int count = pack ? pack->GetAnimCount(part) : 0;
    if (!count) return;
    // A clip cloned from the pack's first clip stands for it in this list.
    const cModelAnim* first = pack->GetAnim(part, 0);
    int start = -1;
    for (int i = 0; i < m_nAnims && start < 0; ++i)
        if (m_pAnims[i] == first || m_pAnims[i]->GetCloneSource() == first) start = i;
    // The removal takes count slots from start, so the pack's clips must still stand together in
    // the order they were added. A run that is not found, or would pass the end, leaves the list
    // alone.
    if (start < 0 || start + count > m_nAnims) return;
    cModelAnim* current = GetCurrentAnim();
    const bool currentGoes = m_nCurrentAnim >= start && m_nCurrentAnim < start + count;
    // Stopping comes before the clones are destroyed, so that the bones have let go of the clip by
    // then.
    if (currentGoes) StopAnimation(1, 0);
    for (int i = start; i < start + count; ++i)
        if (m_pAnims[i]->GetCloneSource()) m_pAnims[i]->Destroy();
    RemoveAnimAt(start, count);
    // The shift can move the playing clip: if it was at 4 and two clips before it go, it is found
    // again at 2. A clip that went with the pack may be destroyed by now and is not looked up.
    m_nCurrentAnim = static_cast<int16_t>(currentGoes ? -1 : GetAnimIndex(current));
}

void cModelPart::ResetAnimSet()
{
    const cModelDef* definition = m_pModel ? m_pModel->GetModelDef() : nullptr;
    const int index = GetPartIndex();
    if (!definition || index < 0 || index >= definition->GetPartCount()) return;
    // The list is cut back to the length the definition's part has: with 3 clips there and 5 here,
    // slots 3 and 4 go.
    const int count = definition->GetPart(index)->GetAnimCount();
    if (count >= m_nAnims) return;
    if (m_nCurrentAnim >= count) StopAnimation(1, 0);
    for (int i = count; i < m_nAnims; ++i)
        if (m_pAnims[i]->GetCloneSource()) m_pAnims[i]->Destroy();
    RemoveAnimAt(count, m_nAnims - count);
}

int cModelPart::SetAnim(int index, float start, float blend, int)
{
    if (!m_pBaseBone) return 0;
    cModelAnim* clip = GetAnim(index);
    if (!clip)
    {
        // An index with no clip behind it ends the playing clip, but without a reset, so the blend
        // time is kept for the next start.
        StopAnimation(0, 0);
        return 0;
    }
    // A ragdoll owns the bones.
    if (m_pModel && !IsFlagSet(PART_FLAG_PLAIN) && m_pModel->IsPhysActivated()) return 0;
    if (index == m_nCurrentAnim)
    {
        SetAnimElapsedTime(start);
        return 1;
    }
    if (start > 0.0f)
        SetAnimElapsedTime(start);
    else if (m_nCurrentAnim == -1)
        SetAnimElapsedTime(0.0f);
    // With start 0 and a clip playing, the elapsed time has not been touched, so with an explicit
    // blend the new clip goes on from the time the old one had reached.
    float clipStart = m_fElapsedTime;
    bool poseAtOnce = false;
    if (blend != -1.0f)
    {
        m_fBlendBase = start;
        m_fBlendTime = blend;
    }
    else if (m_fBlendTime == -1.0f)
    {
        m_fBlendBase = 0.0f;
        m_fBlendTime = 0.0f;
        // There is no fade to bring the bones over, so they are posed within this call.
        poseAtOnce = true;
    }
    else
    {
        m_fBlendBase = start;
        // Clips of other kinds switch at once.
        const cModelAnimBone* next = AsBoneClip(clip);
        const cModelAnimBone* previous = AsBoneClip(GetCurrentAnim());
        // A blend-in of 0.2 after a blend-out of 0.1 gives 0.3. The previous clip has to be read
        // before m_nCurrentAnim changes below.
        m_fBlendTime =
            (next ? next->GetBlendInTime() : 0.0f) + (previous ? previous->GetBlendOutTime() : 0.0f);
        clipStart = start;
    }
    ForwardAnim(*clip, clipStart);
    SetAnimElapsedTime(clipStart);
    SetAnimSpeedFactor(clip->GetSpeedFactor());
    m_fInvAnimTMTime = -3.4028235e38f;
    // ApplyCurrentClip looks the clip up through this index, so it has to be set first.
    m_nCurrentAnim = static_cast<int16_t>(index);
    ApplyCurrentClip();
    m_nSyncedAnimIndex = -1;
    // The time was set against the previous clip: phase it for this one.
    UpdateBoneTransformTime();
    MarkBonesDirty();
    if (poseAtOnce)
        for (int i = 0; i < m_nBones; ++i)
            m_pBones[i]->UpdateAnimation();
    SetVelocity(clip->GetVelocity());
    return 1;
}

int cModelPart::SetAnim(const char* name, int channel)
{
    if (!m_pBaseBone)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                "Could not set anim '%s' there is no base bone, on model '%s'\n",
                                name ? name : "", ModelNameOf(m_pModel));
        return 0;
    }
    if (SetAnim(GetAnimIndex(name), 0.0f, -1.0f, channel)) return 1;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Could not set anim '%s' on bone '%s' on model '%s'\n",
                            name ? name : "", m_szBaseName ? m_szBaseName : "", ModelNameOf(m_pModel));
    return 0;
}

int cModelPart::SetAnimSmooth(const char* name, int channel)
{
    const cModelAnim* current = GetCurrentAnim();
    if (!current) return SetAnim(name, channel);
    const int index = GetAnimIndex(name);
    // An unknown name returns before the indexed SetAnim could stop the current clip.
    if (index < 0) return 0;
    if (index == m_nCurrentAnim) return 1;
    // Whole rounds are dropped from the status: 2.25 with a current clip of length 4 gives 0.25 *
    // 4, a start of 1.0.
    const float start = std::fmod(GetAnimStatus(), 1.0f) * current->GetLength();
    return SetAnim(index, start, -1.0f, channel);
}

void cModelPart::StopAnimation(int reset, int)
{
    // Reported even when no clip is current; the bones and the followers are reached only past the
    // next check.
    OnAnimationFinished(0);
    if (m_nCurrentAnim == -1) return;
    InvalidateBound();
    for (int i = 0; i < m_nBones; ++i)
        m_pBones[i]->ReleaseAnimControl();
    m_nCurrentAnim = -1;
    m_nSyncedAnimIndex = -1;
    SetAnimElapsedTime(ANIM_TIME_END);
    m_vPrevVelocity = m_vAppliedVelocity;
    m_vVelocity = nullVect;
    // With -1 here the next SetAnim that names no blend of its own skips the fade.
    if (reset) m_fBlendTime = -1.0f;
    ForEachFollower(*this, [reset](cModelPart& follower) { follower.StopAnimation(reset, 0); });
}
