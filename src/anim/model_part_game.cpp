// cModelPart: the part's game record. The record is read whole and checked before anything of
// the part changes: a damaged record fails the load and leaves the part as it was.
#include "quorblet/model_part.h"

#include "quorblet/anim_clip.h"
#include "quorblet/bone.h"
#include "quorblet/byte_stream.h"
#include "quorblet/model_part_machine.h"

#include "model_part_bone_clip.h"

#include <cmath>

namespace
{
// Saves and restores what a part is playing, its motion, its links to other parts and its state
// machine. GameLoad reads the values into this record and the links into records of their own,
// checks them, and reads the machine last. After that the members are assigned, and
// ApplyLoadedClip brings bones and bound in line with the restored clip. GameSave and the readers
// must keep the same field order and sizes, since the stream carries no field names.
struct tPartGameRecord
{
    int16_t clip = -1;
    float elapsed = 0.0f;
    tVect3 velocity = nullVect;
    tVect3 angles = nullVect;
    int16_t syncedClip = -1;
};

bool IsFiniteVect(const tVect3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The chain stops at the first short read; the caller then drops the whole record.
bool ReadPartGameRecord(cByteStream& stream, tPartGameRecord& record)
{
    return stream.Read(&record.clip, sizeof record.clip) &&
           stream.Read(&record.elapsed, sizeof record.elapsed) &&
           stream.Read(&record.velocity, sizeof record.velocity) &&
           stream.Read(&record.angles, sizeof record.angles) &&
           stream.Read(&record.syncedClip, sizeof record.syncedClip);
}

// The machine the record names, with its own record read; null (logged) when either is damaged.
cBodyStateMachine* ReadPartMachine(cByteStream& stream, uint16_t id, cModelPart* part)
{
    const cModelReplicator* record = cModelReplicator::Find(id);
    if (!record)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Part game record: no class with id %04x\n", id);
        return nullptr;
    }
    cBodyStateMachine* machine = CreateBodyStateMachine(record);
    if (!machine) return nullptr;
    // The machine gets its part before it reads its own record.
    machine->SetPart(part);
    if (machine->GameLoad(stream)) return machine;
    // A half-read machine belongs to nobody yet, so it is destroyed here.
    machine->Destroy();
    return nullptr;
}
} // namespace

int cModelPart::GameSave(cByteStream& stream)
{
    const tPartGameRecord record{m_nCurrentAnim, m_fElapsedTime, m_vVelocity, GetRotAngles(),
                                 m_nSyncedAnimIndex};
    stream.Write(&record.clip, sizeof record.clip);
    stream.Write(&record.elapsed, sizeof record.elapsed);
    stream.Write(&record.velocity, sizeof record.velocity);
    stream.Write(&record.angles, sizeof record.angles);
    stream.Write(&record.syncedClip, sizeof record.syncedClip);
    m_syncLink.GameSave(stream);
    m_syncFromLink.GameSave(stream);
    m_nextLink.GameSave(stream);
    // Id 0 marks a part without a machine, and no machine record follows it.
    if (!m_pMachine) return stream.WriteWord(0) != 0;
    stream.WriteWord(m_pMachine->GetReplicator()->GetId());
    return m_pMachine->GameSave(stream);
}

int cModelPart::GameLoad(cByteStream& stream)
{
    tPartGameRecord record;
    cModelPartLink::tRecord links[3];
    uint16_t machineId = 0;
    if (!ReadPartGameRecord(stream, record) || !cModelPartLink::ReadRecord(stream, links[0]) ||
        !cModelPartLink::ReadRecord(stream, links[1]) || !cModelPartLink::ReadRecord(stream, links[2]) ||
        !stream.Read(&machineId, sizeof machineId))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Part '%s': game record cut short\n",
                                m_szName ? m_szName : "");
        return 0;
    }
    // -1 means no clip was playing. Another index must name a clip this part has now, because
    // later code looks it up in the list.
    const bool clipOk = record.clip == -1 || GetAnim(record.clip);
    const bool syncedOk = record.syncedClip >= -1;
    // NaN or infinity would spread from the time, velocity or angles into later computations.
    if (!clipOk || !syncedOk || !std::isfinite(record.elapsed) || !IsFiniteVect(record.velocity) ||
        !IsFiniteVect(record.angles))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Part '%s': damaged game record\n",
                                m_szName ? m_szName : "");
        return 0;
    }
    cBodyStateMachine* machine = machineId ? ReadPartMachine(stream, machineId, this) : nullptr;
    // A null machine is a failure only if the record named one. This is the last exit before the
    // part's members change.
    if (machineId && !machine) return 0;
    if (machine)
    {
        // The saved machine replaces the one the part has.
        if (m_pMachine) m_pMachine->Destroy();
        m_pMachine = machine;
    }
    m_nCurrentAnim = record.clip;
    m_fElapsedTime = record.elapsed;
    m_vVelocity = record.velocity;
    SetRotAngles(record.angles);
    m_nSyncedAnimIndex = record.syncedClip;
    // Applied in the order GameSave wrote them: sync, sync-from, next.
    m_syncLink.Apply(links[0]);
    m_syncFromLink.Apply(links[1]);
    m_nextLink.Apply(links[2]);
    // The clip index and elapsed time must be in place by now, as the calls inside work from them.
    ApplyLoadedClip();
    return 1;
}

void cModelPart::ApplyLoadedClip()
{
    ApplyCurrentClip();
    UpdateBoneTransformTime();
    MarkBonesDirty();
    InvalidateBound();
    tAABB bound;
    // Called for its effect on m_bound; the copy is not used. It follows InvalidateBound so that a
    // bound taken from the bones is computed anew.
    GetBound(bound);
}

void cModelPart::ApplyCurrentClip()
{
    // Shared by SetAnim and loading. With no clip, or one that does not pose bones, the bones drop
    // their controls, so that none from an earlier clip stays in force.
    if (cModelAnimBone* clip = AsBoneClip(GetCurrentAnim()))
        clip->Apply(this);
    else
        for (int i = 0; i < m_nBones; ++i)
            m_pBones[i]->ReleaseAnimControl();
}
