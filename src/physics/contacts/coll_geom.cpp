// The common part of the collision geometries: position and rotation, the cached bound, the body
// link and the base record of the stream.
#include "quorblet/coll_man.h"

#include "physics/contacts/geom_record.h"
#include "quorblet/debug_system.h"
#include "quorblet/phys_body.h"

#include <algorithm>

namespace COLLISION_BRUTE
{
cCollGeom::~cCollGeom()
{
    if (m_pOwner) m_pOwner->RemoveGeom(this);
    if (m_pWrapper) m_pWrapper->m_pGeometry = nullptr;
}

void cCollGeom::OwnBuffers()
{
    if (IsFlagSet(GEOM_OWNS_BUFFERS)) return;
    SetFlag(GEOM_OWNS_BUFFERS);
    if (m_pPos) std::copy(m_pPos, m_pPos + 4, m_ownPos);
    if (m_pRot) std::copy(m_pRot, m_pRot + 12, m_ownRot);
    m_pPos = m_ownPos;
    m_pRot = m_ownRot;
}

void cCollGeom::SetPos(const float* position)
{
    if (IsFlagSet(GEOM_OWNS_BUFFERS))
    {
        if (position) std::copy(position, position + 4, m_ownPos);
        if (!m_pPos) m_pPos = m_ownPos;
    }
    else
        m_pPos = position;
    RemoveFlag(GEOM_BOUND_VALID);
}

void cCollGeom::SetRot(const float* rotation)
{
    if (IsFlagSet(GEOM_OWNS_BUFFERS))
    {
        if (rotation) std::copy(rotation, rotation + 12, m_ownRot);
        if (!m_pRot) m_pRot = m_ownRot;
    }
    else
        m_pRot = rotation;
    RemoveFlag(GEOM_BOUND_VALID);
}

void cCollGeom::AttachBody(PHYSICS::cPhysObject* body)
{
    ReadBody(body);
    m_loadedBodyId = -1;
    SetPos(body ? body->m_vPos : nullptr);
    SetRot(body ? body->m_mRot : nullptr);
}

int cCollGeom::GetBodyId() const
{
    return GetPhysModel() ? GetPhysModel()->GetId() : m_loadedBodyId;
}

void cCollGeom::BodyDeleted(PHYSICS::cPhysObject& body)
{
    cDebugSystem::SendToLog(COLL_LOG_CHANNEL, "Collision geometry %d detached: its body %d was deleted\n",
                            m_id, body.GetId());
    if (m_pWrapper) m_pWrapper->Unwrap();
    m_loadedBodyId = -1;
    m_pPos = m_pRot = nullptr;
    RemoveFlag(GEOM_BOUND_VALID);
}

const tAABB& cCollGeom::GetBound()
{
    if (IsFlagSet(GEOM_BOUND_VALID)) return m_bound;
    if (IsPlaced())
        ComputeBound(m_bound);
    else
        m_bound.Init();
    SetFlag(GEOM_BOUND_VALID);
    return m_bound;
}

int cCollGeom::Save(cByteStream& stream)
{
    // The cache bit means nothing to a later load.
    stream.WriteDWord(m_flags & ~GEOM_BOUND_VALID);
    WriteFloats(stream, &m_bound.min.x, 3);
    WriteFloats(stream, &m_bound.max.x, 3);
    stream.WriteDWord(m_type);
    stream.WriteDWord(m_category);
    stream.WriteDWord(m_collideWith);
    stream.WriteInt32(m_spare);
    stream.WriteInt32(GetBodyId());
    stream.WriteInt32(m_id);
    return RECORD_BYTES + SaveKind(stream);
}

namespace
{
// The base record as stored.
struct tBaseRecord
{
    uint32_t flags = 0;
    tAABB bound;
    uint32_t type = 0, category = 0, collideWith = 0, spare = 0, bodyId = 0, id = 0;

    bool Read(cByteStream& stream)
    {
        return ReadWord(stream, flags) && ReadFloats(stream, &bound.min.x, 3) &&
               ReadFloats(stream, &bound.max.x, 3) && ReadWord(stream, type) && ReadWord(stream, category) &&
               ReadWord(stream, collideWith) && ReadWord(stream, spare) && ReadWord(stream, bodyId) &&
               ReadWord(stream, id);
    }
};
} // namespace

int cCollGeom::Load(cByteStream& stream)
{
    const uint32_t start = stream.GetCurPos();
    tBaseRecord record;
    // An id is -1 (never added) or one a manager gave; far beyond any count it is damage.
    const bool sound = record.Read(stream) && record.type == m_type && int32_t(record.id) >= -1 &&
                       int32_t(record.id) < MAX_ID && CheckKind(stream);
    stream.SetCurPos(start);
    if (!sound)
    {
        cDebugSystem::SendToLog(COLL_LOG_CHANNEL, "Damaged collision geometry record at byte %u\n",
                                (start + 7) / 8);
        return 0;
    }
    record.Read(stream);
    // The cached bound is stale and the buffers are this object's business, not the stream's.
    m_flags = (record.flags & ~(GEOM_OWNS_BUFFERS | GEOM_BOUND_VALID)) | (m_flags & GEOM_OWNS_BUFFERS);
    m_bound = record.bound;
    m_category = record.category;
    m_collideWith = record.collideWith;
    m_spare = static_cast<int32_t>(record.spare);
    m_id = static_cast<int32_t>(record.id);
    // The body is relinked by the owner; until then the geometry is not placed.
    m_loadedBodyId = static_cast<int32_t>(record.bodyId);
    ReadBody(nullptr);
    if (!IsFlagSet(GEOM_OWNS_BUFFERS)) m_pPos = m_pRot = nullptr;
    const uint32_t kindStart = stream.GetCurPos();
    LoadKind(stream);
    return RECORD_BYTES + int((stream.GetCurPos() - kindStart) / 8);
}
} // namespace COLLISION_BRUTE
