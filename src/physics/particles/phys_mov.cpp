// The moving particle: forces, Verlet and Euler steps, contact projection and its stream block.
#include "quorblet/phys_mov.h"

#include "physics/particles/list_clear.h"
#include "physics/particles/particle_stream.h"

#include "quorblet/debug_system.h"
#include "quorblet/phys_world_params.h"

using namespace particles;

namespace
{
// Below this a mass counts as none: the model takes no acceleration.
constexpr float kMinMass = 0.0001f;
// Share of the last displacement kept in a step that has contacts.
constexpr float kContactFriction = 0.2f;

// cPhysMov block, fixed part: type word, position, linear speed, mass, force sum, last position
// (a spare vector that older writers left zero). The force records follow, as many of each list
// as the reading model holds, unless the type word carries kForceCounts: then two words, the
// numbers of instant and permanent records, come first. Writers set it only when the lists do not
// hold what a new model holds (no instant force, the gravity), so such blocks read back whole.
constexpr int kMovFixedBytes = kWordBytes + kVectBytes + kVectBytes + kWordBytes + kVectBytes + kVectBytes;
constexpr int kForceCountBytes = 2 * kWordBytes;
constexpr uint32_t kForceCounts = 0x80000000u;

void Assign(cList<tPhysForce>& list, const std::vector<tPhysForce>& forces)
{
    ClearList(list);
    for (const tPhysForce& force : forces)
        list.Add(force);
}

bool CutShort()
{
    cDebugSystem::SendToLog(kPhysChannel, "cPhysMov: block cut short\n");
    return false;
}
} // namespace

cPhysMov::cPhysMov()
    : m_mass(1.0f), m_linSpd(nullVect), m_force(nullVect), m_instForces(16, 16), m_permForces(16, 16)
{
    m_type |= PHYS_KIND_MOV;
    m_gravityIdx = AddPermForce({yAxis * world.gravity, nullVect});
}

void cPhysMov::SumForces()
{
    m_force = nullVect;
    for (int i = 0; i < m_permForces.Count(); ++i)
        m_force += m_permForces[i].force;
    for (int i = 0; i < m_instForces.Count(); ++i)
        m_force += m_instForces[i].force;
}

void cPhysMov::DropInstForces()
{
    ClearList(m_instForces);
}

void cPhysMov::ComputeForces()
{
    SumForces();
    DropInstForces();
}

void cPhysMov::VerletIntegrate(float dt)
{
    const float inverseMass = m_mass > kMinMass ? 1.0f / m_mass : 0.0f;
    m_linSpd = m_pos - m_lastPos;
    const tVect3 acceleration = inverseMass * (dt * (dt * m_force));
    const float keep = m_collBuf.Count() == 0 ? m_airFriction : kContactFriction;
    const tVect3 before = m_pos;
    m_pos = m_pos + acceleration + keep * m_linSpd;
    m_lastPos = before;
    m_linSpd = m_linSpd * (1.0f / dt);
}

bool cPhysMov::HasFiniteState() const
{
    return cPhysBase::HasFiniteState() && IsFinite(m_linSpd) && IsFinite(m_force);
}

void cPhysMov::RestoreFiniteState()
{
    cPhysBase::RestoreFiniteState();
    m_linSpd = nullVect;
    m_force = nullVect;
    DropInstForces();
}

void cPhysMov::EulerIntegrate(float dt)
{
    m_linSpd += (dt / m_mass) * m_force;
    m_pos += dt * m_linSpd;
}

void cPhysMov::SolveCollisions()
{
    // Each contact puts the particle on its plane, from either side, after the earlier ones.
    for (int i = 0; i < m_collBuf.Count(); ++i)
    {
        const tPhysCollInfo& contact = m_collBuf[i];
        m_pos -= contact.normal * Dot(m_pos - contact.point, contact.normal);
    }
}

void cPhysMov::ModifyInstForce(int index, const tPhysForce& force)
{
    if (index >= 0 && index < m_instForces.Count()) m_instForces[index] = force;
}

void cPhysMov::ModifyPermForce(int index, const tPhysForce& force)
{
    if (index >= 0 && index < m_permForces.Count()) m_permForces[index] = force;
}

tPhysForce cPhysMov::GetInstForce(int index) const
{
    const bool valid = index >= 0 && index < m_instForces.Count();
    QB_ASSERT(valid);
    return valid ? m_instForces[index] : tPhysForce{nullVect, nullVect};
}

tPhysForce cPhysMov::GetPermForce(int index) const
{
    const bool valid = index >= 0 && index < m_permForces.Count();
    QB_ASSERT(valid);
    return valid ? m_permForces[index] : tPhysForce{nullVect, nullVect};
}

void cPhysMov::SetMass(float mass)
{
    if (m_gravityIdx >= 0 && m_gravityIdx < m_permForces.Count())
    {
        const tVect3 point = m_permForces[m_gravityIdx].point;
        ModifyPermForce(m_gravityIdx, {yAxis * (world.gravity * mass), point});
    }
    m_mass = mass;
}

void cPhysMov::WriteMovBlock(cByteStream& stream) const
{
    const bool counted = m_instForces.Count() != 0 || m_permForces.Count() != 1;
    stream.WriteDWord(counted ? m_type | kForceCounts : m_type);
    WriteVect(stream, m_pos);
    WriteVect(stream, m_linSpd);
    stream.WriteFloat(m_mass);
    WriteVect(stream, m_force);
    WriteVect(stream, m_lastPos);
    if (counted)
    {
        stream.WriteDWord(m_instForces.Count());
        stream.WriteDWord(m_permForces.Count());
    }
    for (int i = 0; i < m_instForces.Count(); ++i)
        WriteForce(stream, m_instForces[i]);
    for (int i = 0; i < m_permForces.Count(); ++i)
        WriteForce(stream, m_permForces[i]);
}

bool cPhysMov::ReadMovBlock(cByteStream& stream, int tailBytes, tMovBlock& block) const
{
    if (BytesLeft(stream) < kMovFixedBytes + tailBytes) return CutShort();
    const uint32_t type = stream.ReadDWord();
    if (!IsOwnKind(type)) return false;
    block.type = type & ~kForceCounts;
    block.pos = ReadVect(stream);
    block.linSpd = ReadVect(stream);
    block.mass = stream.ReadFloat();
    block.force = ReadVect(stream);
    block.lastPos = ReadVect(stream);

    int64_t instCount = m_instForces.Count(), permCount = m_permForces.Count();
    if (type & kForceCounts)
    {
        if (BytesLeft(stream) < kForceCountBytes + tailBytes) return CutShort();
        instCount = stream.ReadDWord();
        permCount = stream.ReadDWord();
    }
    if (BytesLeft(stream) < (instCount + permCount) * kForceBytes + tailBytes) return CutShort();
    block.instForces.resize(instCount);
    for (tPhysForce& force : block.instForces)
        force = ReadForce(stream);
    block.permForces.resize(permCount);
    for (tPhysForce& force : block.permForces)
        force = ReadForce(stream);
    return true;
}

void cPhysMov::ApplyMovBlock(const tMovBlock& block)
{
    m_type = block.type;
    m_pos = block.pos;
    m_lastPos = block.lastPos;
    m_linSpd = block.linSpd;
    m_mass = block.mass;
    m_force = block.force;
    Assign(m_instForces, block.instForces);
    Assign(m_permForces, block.permForces);
}

void cPhysMov::MemSave(cByteStream& stream)
{
    WriteMovBlock(stream);
}

int cPhysMov::MemLoad(cByteStream& stream)
{
    tMovBlock block;
    if (!ReadMovBlock(stream, 0, block)) return 0;
    ApplyMovBlock(block);
    return 1;
}
