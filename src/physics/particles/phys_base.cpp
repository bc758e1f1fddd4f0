// The plain particle: position, contact buffer, attach pull and its stream block.
#include "quorblet/phys_base.h"

#include "physics/particles/list_clear.h"
#include "physics/particles/particle_stream.h"

#include "quorblet/debug_system.h"
#include "quorblet/phys_math.h"

using namespace particles;

namespace
{
// cPhysBase block: type word, position.
constexpr int kBaseBlockBytes = kWordBytes + kVectBytes;
// How hard an attached model is pulled toward its target.
constexpr float kAttachPull = 6.0f;
} // namespace

cPhysBase::cPhysBase()
    : m_pos(nullVect), m_lastPos(nullVect), m_pParent(nullptr), m_bActive(1), m_gravityIdx(-1),
      m_type(PHYS_KIND_BASE), m_pCollModel(nullptr), m_collBuf(16, 16), m_flags(0), m_pAttachPos(nullptr),
      m_integrator(&cPhysBase::VerletIntegrate), m_airFriction(0.99f), m_finitePos(nullVect)
{
}

bool cPhysBase::HasFiniteState() const
{
    return IsFinite(m_pos) && IsFinite(m_lastPos);
}

// Both positions get the same stored point, so no displacement is left between them for the
// integrator to carry on.
void cPhysBase::RestoreFiniteState()
{
    m_pos = m_lastPos = m_finitePos;
}

int cPhysBase::Load(cByteStream& stream)
{
    return MemLoad(stream);
}

int cPhysBase::Save(cByteStream& stream)
{
    MemSave(stream);
    return 1;
}

void cPhysBase::Integrate(float dt)
{
    // The pull grows with the distance and is not scaled by dt: a target 0.5 away adds an impulse
    // of 3. It is added ahead of the integrator call so that this step can already use it.
    if (m_pAttachPos) AddImpulse((*m_pAttachPos - GetPosition()) * kAttachPull);
    (this->*m_integrator)(dt);
}

void cPhysBase::MemSave(cByteStream& stream)
{
    stream.WriteDWord(m_type);
    WriteVect(stream, m_pos);
}

// The type word and position, 16 bytes, are read in full before the kind is checked, and the
// members are written only after that check, so a refused block leaves the model as it was.
int cPhysBase::MemLoad(cByteStream& stream)
{
    if (BytesLeft(stream) < kBaseBlockBytes)
    {
        cDebugSystem::SendToLog(kPhysChannel, "cPhysBase: block cut short\n");
        return 0;
    }
    const uint32_t type = stream.ReadDWord();
    const tVect3 pos = ReadVect(stream);
    if (!IsOwnKind(type)) return 0;
    m_type = type;
    m_pos = pos;
    return 1;
}

void cPhysBase::EmptyCollBuf()
{
    ClearList(m_collBuf);
}

// The old position is kept as the last one, so the move shows as displacement between the two.
void cPhysBase::SetPosition(const tVect3& position)
{
    m_lastPos = m_pos;
    m_pos = position;
}

// The falling state is a bit of the type word, so MemSave stores it and MemLoad brings it back
// without a field of its own.
void cPhysBase::FallingModel(int falling)
{
    if (falling)
        m_type |= PHYS_FALLING;
    else
        m_type &= ~PHYS_FALLING;
}

// Only the bits under PHYS_KIND_MASK have to agree. MemLoad then takes over the whole word,
// including bits outside the mask that differ from the model's.
bool cPhysBase::IsOwnKind(uint32_t typeWord) const
{
    if ((typeWord & PHYS_KIND_MASK) == (m_type & PHYS_KIND_MASK)) return true;
    cDebugSystem::SendToLog(kPhysChannel, "particle model of type 0x%x given a block of type 0x%x\n", m_type,
                            typeWord);
    return false;
}
