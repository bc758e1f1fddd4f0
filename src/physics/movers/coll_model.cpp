// The common part of the mover collision models: positions and rotations, groups, the swept box,
// the plane crossing and the block of the stream.
#include "quorblet/coll_model.h"

#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kCollChannel = LOG_CHANNEL_COLL; // "COLL"

bool ValidGroupNumber(int group)
{
    return group >= 1 && group <= 32;
}
} // namespace

// Group n is bit n - 1 of the mask, so 1 to 32 fill the word; other numbers are ignored, as
// shifting by them would be undefined.
void cCollModel::GroupMember(int group)
{
    if (ValidGroupNumber(group)) m_collMask |= 1u << (group - 1);
}

void cCollModel::GroupRemove(int group)
{
    if (ValidGroupNumber(group)) m_collMask &= ~(1u << (group - 1));
}

int cCollModel::IsGrpMember(int group) const
{
    return ValidGroupNumber(group) && (m_collMask & (1u << (group - 1))) != 0;
}

// The position being replaced becomes the start of the sweep that GetAABB and PreTestCollision
// work on. A second call before the test therefore drops the first start point.
void cCollModel::SetPos(const tVect3& position)
{
    m_lastPos = m_pos;
    m_pos = position;
}

void cCollModel::SetRot(const m3x3& rotation)
{
    m_lastRot = m_rot;
    m_rot = rotation;
}

void cCollModel::SetBsp(PHYSICS::cPhysLevel* level)
{
    if (!level)
    {
        cDebugSystem::SendToLog(kCollChannel,
                                "cCollModel::SetBsp: no level given; the model keeps its own\n");
        return;
    }
    m_pBsp = level;
}

void cCollModel::SetDimension(const tVect3& dimension)
{
    m_dimension = dimension;
    ComputeBoundSph();
}

// The box covers the bounding sphere at both ends of the move: going from x = 0 to x = 3 with
// radius 1 gives -1 to 4.
void cCollModel::GetAABB(tAABB& box)
{
    for (int i = 0; i < 3; ++i)
    {
        box.min[i] = std::min(m_pos[i], m_lastPos[i]) - m_boundRad;
        box.max[i] = std::max(m_pos[i], m_lastPos[i]) + m_boundRad;
    }
}

// Measures how far the model's near side is from the plane at both positions, using one radius
// taken along the plane's normal. Opposite signs mean a crossing, in either direction: with radius
// 1, centre distances of 1.5 before and 0.5 now give 0.5 and -0.5. A side exactly on the plane
// makes the product 0 and does not count.
int cCollModel::PreTestCollision(const _tPlane& plane)
{
    ComputeCollRad(plane.normal);
    const float r = m_collRad;
    const float now = Dot(plane.normal, m_pos) - plane.d - r;
    const float before = Dot(plane.normal, m_lastPos) - plane.d - r;
    if (!(now * before < 0.0f)) return 0;
    SetStatus(CM_STATUS_CROSSED);
    return 1;
}

int cCollModel::TestCollisions()
{
    ClearCollisions();
    return 0;
}

int cCollModel::Save(cByteStream& stream)
{
    stream.WriteDWord(m_type);
    stream.WriteDWord(m_flags);
    stream.WriteDWord(m_collMask);
    for (int i = 0; i < 3; ++i)
        stream.WriteFloat(m_dimension[i]);
    return 1;
}

// The block is read into locals and checked before a member is written, so a failed load leaves
// the model unchanged; a damaged block also puts the stream back at its start.
int cCollModel::Load(cByteStream& stream)
{
    if (stream.GetReadByteSize() < BLOCK_BYTES)
    {
        cDebugSystem::SendToLog(kCollChannel, "Collision model block cut short\n");
        return 0;
    }
    const uint32_t start = stream.GetCurPos();
    const uint32_t type = stream.ReadDWord();
    const uint32_t flags = stream.ReadDWord();
    const uint32_t mask = stream.ReadDWord();
    tVect3 dimension;
    for (int i = 0; i < 3; ++i)
        dimension[i] = stream.ReadFloat();
    bool sound = stream.IsValid() && type == m_type;
    // NaN, infinite and negative sizes are refused; zero is allowed.
    for (int i = 0; i < 3; ++i)
        sound = sound && std::isfinite(dimension[i]) && dimension[i] >= 0.0f;
    if (!sound)
    {
        stream.SetCurPos(start);
        cDebugSystem::SendToLog(kCollChannel, "Damaged collision model block (type word %08X)\n", type);
        return 0;
    }
    // The cached box and the last test's result belong to the running model, not to the stream.
    m_flags = flags & ~(CM_BOUND_VALID | CM_FOUND_CONTACTS);
    m_collMask = mask;
    m_dimension = dimension;
    return 1;
}
