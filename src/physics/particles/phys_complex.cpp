// The compound particle model: its step over the member solver, rest detection and its block.
#include "quorblet/phys_complex.h"

#include "physics/particles/particle_stream.h"

#include "quorblet/debug_system.h"

using namespace particles;

namespace
{
// Counts contacts, not distinct members: each step takes one off for each touching member, so six
// members touching at once or one member touching for six steps both bring it to zero.
constexpr uint16_t kModelsOnGround = 6;
constexpr float kCountDownSeconds = 5.0f;
// The compound's own part of its block: type word and position; the representative's index
// follows the member stream.
constexpr int kOwnBlockBytes = kWordBytes + kVectBytes;
constexpr int kReprBytes = kWordBytes;

int CutShort()
{
    cDebugSystem::SendToLog(kPhysChannel, "cPhysComplex: block cut short\n");
    return 0;
}
} // namespace

cPhysComplex::cPhysComplex()
{
    m_type = PHYS_KIND_COMPLEX;
}

int cPhysComplex::Load(cByteStream& stream)
{
    return MemLoad(stream);
}

int cPhysComplex::Save(cByteStream& stream)
{
    MemSave(stream);
    return 1;
}

// Constraints come after the members' forces: a cPhysMov sums its forces and drops the instant
// ones in the first call, so an instant force from a link's Compute comes too late for this step's
// sum.
void cPhysComplex::ComputeForces()
{
    // The phases below run over these counters, so members that came or went since the last step
    // must be counted first.
    CountActors();
    cPhysMan::ComputeForces();
    ComputeConstraints();
}

// Links correct the positions that the members' own step has just produced, so they must run after
// it.
void cPhysComplex::Integrate(float dt)
{
    cPhysMan::Integrate(dt);
    ApplyConstraints();
    CountDown(dt);
}

void cPhysComplex::SolveCollisions()
{
    cPhysMan::SolveCollisions();
}

// Rest detection in two stages: contacts first use up the counter across steps, then each step
// takes dt off the time, starting with the step in which the counter reaches zero.
// ResetTimeCounter sets both back.
void cPhysComplex::CountDown(float dt)
{
    // Stopping at zero keeps the decrement from running past it when more members touch than are
    // still needed.
    for (unsigned i = 0; m_countModelsOnGround != 0 && i < GetNumModels(); ++i)
    {
        const cPhysBase* member = GetModel(i);
        if (member && member->GetNumCollisions() > 0) --m_countModelsOnGround;
    }
    if (m_countModelsOnGround == 0) m_countDownTime -= dt;
}

void cPhysComplex::ModifyInstForce(int index, const tPhysForce& force)
{
    for (unsigned i = 0; i < GetNumModels(); ++i)
        if (cPhysBase* member = GetModel(i)) member->ModifyInstForce(index, force);
}

void cPhysComplex::ModifyPermForce(int index, const tPhysForce& force)
{
    for (unsigned i = 0; i < GetNumModels(); ++i)
        if (cPhysBase* member = GetModel(i)) member->ModifyPermForce(index, force);
}

// The push grows with the square of the radius and is not normalised: with radius 2, a member at
// distance 1 gets 4 - 1 = 3 times the impulse, and one at distance 2 or more gets none.
void cPhysComplex::CompImpulse(const tVect3& centre, const tVect3& impulse, float radius)
{
    for (unsigned i = 0; i < GetNumModels(); ++i)
    {
        cPhysBase* member = GetModel(i);
        if (!member) continue;
        const float weight = radius * radius - VectLenSquared(member->GetPosition() - centre);
        if (weight > 0.0f) member->AddImpulse(impulse * weight);
    }
}

void cPhysComplex::ResetTimeCounter()
{
    m_countDownTime = kCountDownSeconds;
    m_countModelsOnGround = kModelsOnGround;
}

// MemLoad reads in this order. The representative goes last as an index into the members, with -1
// for none.
void cPhysComplex::MemSave(cByteStream& stream)
{
    stream.WriteDWord(m_type);
    WriteVect(stream, m_pos);
    cPhysMan::MemSave(stream);
    stream.WriteInt32(m_pReprModel ? FindObj(m_pReprModel) : -1);
}

int cPhysComplex::MemLoad(cByteStream& stream)
{
    if (BytesLeft(stream) < kOwnBlockBytes) return CutShort();
    const uint32_t type = stream.ReadDWord();
    const tVect3 pos = ReadVect(stream);
    if (!IsOwnKind(type)) return 0;
    // Members are read into a local solver, so a failed load leaves this compound as it was and
    // the local destructor deletes what was read.
    cPhysMan members;
    if (!members.Load(stream)) return 0;
    if (BytesLeft(stream) < kReprBytes) return CutShort();
    const int32_t reprIndex = stream.ReadInt32();

    m_type = type;
    m_pos = pos;
    // Looked up before Adopt, while the index still counts from the first loaded member; Adopt
    // empties the local solver but the model lives on, so the pointer stays good.
    cPhysBase* repr = reprIndex >= 0 ? members.GetModel(reprIndex) : nullptr;
    // The loaded members themselves: the counters of a cleaned solver stay stale until an add.
    for (unsigned i = 0; cPhysBase* member = members.GetModel(i); ++i)
        member->SetLastPos(member->GetPosition());
    Adopt(members);
    SetReprModel(repr);
    return 1;
}
