// cModel: owner, commands, parts, the cached world box and the model's game record.
#include "quorblet/model.h"

#include "quorblet/anim_clip.h"
#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/byte_stream.h"
#include "quorblet/model_box.h"
#include "quorblet/model_log.h"
#include "quorblet/model_part.h"

#include <cmath>
#include <cstring>

// Starts the model with its world box marked stale; the other methods mostly pass work on to the
// parts. GetAABB joins the parts' boxes and caches the result in m_initBound, which stays valid
// while BONE_TM_CHANGED is clear. SyncWithModel pairs the parts of two models by index and lets
// SyncPart copy animation and angles. GameSave and GameLoad put the model's own transform first
// and the parts' records after it, in index order.
cModel::cModel()
{
    SetFlag(BONE_TM_CHANGED);
    m_initBound = EmptyBoneBound();
}

void cModel::SetOwner(cObjEntity* owner)
{
    // Setting the same owner again does not run the parts' Init a second time.
    if (owner == m_pOwner) return;
    m_pOwner = owner;
    for (int i = 0; i < GetPartCount(); ++i)
        GetPart(i)->Init();
}

// Returns the first part with this name, or null when the name is null or unmatched. Parts without
// a name are passed over.
cModelPart* cModel::GetPart(const char* name)
{
    for (int i = 0; name && i < GetPartCount(); ++i)
    {
        cModelPart* part = GetPart(i);
        if (part->GetName() && std::strcmp(part->GetName(), name) == 0) return part;
    }
    return nullptr;
}

int cModel::SetCommand(tBodyCommand& command)
{
    int taken = 0;
    // The parts are asked from last to first, and |= does not stop early, so a part still gets the
    // command after another has taken it.
    for (int i = GetPartCount() - 1; i >= 0; --i)
        taken |= GetPart(i)->SetCommand(command);
    return taken;
}

void cModel::GetAABB(tAABB& box)
{
    if (!IsFlagSet(BONE_TM_CHANGED))
    {
        box = m_initBound;
        return;
    }
    box = EmptyBoneBound();
    for (int i = 0; i < GetPartCount(); ++i)
    {
        cModelPart* part = GetPart(i);
        // Without a base bone there is no matrix to bring the part's box into world space.
        if (!part->GetBaseBone()) continue;
        tAABB bound;
        part->GetBound(bound);
        if (IsBoxDegenerate(bound)) continue;
        tAABB world;
        TransformAABB(bound, part->GetBaseBone()->GetTM(), world);
        box.Add(world);
    }
    // With no usable part box, GetExactBound supplies the result, which is cached like any other.
    if (IsBoxDegenerate(box)) GetExactBound(box);
    m_initBound = box;
    ResetFlag(BONE_TM_CHANGED);
}

void cModel::SyncPart(cModelPart& source, cModelPart& target)
{
    const int anim = source.GetAnimIndex();
    // The comparison uses the source's index remembered from the last sync, because the target may
    // number its clips differently. If the source's clip 3 is the target's clip 7, the value kept
    // is 3, and the clip is not restarted on the next call.
    if (anim != target.GetSyncedAnimIndex())
    {
        if (anim == -1)
            target.StopAnimation(0, 0);
        else
            target.SetAnim(target.GetAnimIndex(source.GetAnim(anim)->GetName()), source.GetAnimElapsedTime(),
                           -1.0f, 0);
        target.SetSyncedAnimIndex(anim);
    }
    target.SetAnimElapsedTime(source.GetAnimElapsedTime());
    target.SetRotAngles(source.GetRotAngles());
}

void cModel::SyncWithModel(cModel* source)
{
    const int count = GetPartCount();
    // Parts are paired by position, so models with different part counts are left alone.
    if (count == 0 || source->GetPartCount() != count) return;
    for (int i = 0; i < count; ++i)
        SyncPart(*source->GetPart(i), *GetPart(i));
}

void cModel::OnHide()
{
    for (int i = 0; i < GetTagCount(); ++i)
    {
        cBoneStatic* tag = GetTag(i);
        // The model itself can be among its tags and must not be called again from here.
        if (tag != this) tag->OnHide();
    }
}

void cModel::Dump(int level)
{
    cBoneStatic::Dump(level);
    if (m_pSkeleton && m_pSkeleton->GetBoneCount()) m_pSkeleton->GetBone(0)->Dump(0);
}

namespace
{
struct tModelRecord
{
    tVect3 position;
    tVect3 angles;
    tVect3 scale;
};

bool IsFinite(const tVect3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

int cModel::GameSave(cByteStream& stream)
{
    const tModelRecord record{GetPos(), GetRotAngles(), GetScaleRel()};
    stream.Write(&record, sizeof record);
    for (int i = 0; i < GetPartCount(); ++i)
        if (!GetPart(i)->GameSave(stream)) return 0;
    return 1;
}

int cModel::GameLoad(cByteStream& stream)
{
    tModelRecord record;
    if (!stream.Read(&record, sizeof record))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model '%s': game record cut short\n",
                                GetName() ? GetName() : "");
        return 0;
    }
    // Checked before anything is applied, so a NaN or infinity leaves the transform untouched.
    if (!IsFinite(record.position) || !IsFinite(record.angles) || !IsFinite(record.scale))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model '%s': damaged game record\n",
                                GetName() ? GetName() : "");
        return 0;
    }
    // Kept as relative values, which the failure path below can put back directly.
    const tVect3 position = m_vPosRel, scale = m_vScaleRel;
    const m3x3 rotation = m_mRotRel;
    SetPos(record.position);
    SetRot(record.angles);
    SetScaleRel(record.scale);
    for (int i = 0; i < GetPartCount(); ++i)
        if (!GetPart(i)->GameLoad(stream))
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model '%s': damaged game record of part %d\n",
                                    GetName() ? GetName() : "", i);
            SetPosRel(position);
            SetRotRel(rotation);
            SetScaleRel(scale);
            return 0;
        }
    return 1;
}
