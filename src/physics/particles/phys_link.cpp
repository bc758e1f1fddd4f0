// The inert link: models, parameter slots and the link's stream block; the link factory.
#include "quorblet/phys_link.h"

#include "physics/particles/particle_stream.h"

#include "quorblet/debug_system.h"

#include <algorithm>

using namespace particles;

namespace
{
// Link block: m_vect, then the seven parameter slots.
constexpr int kLinkBlockBytes = kVectBytes + cPhysBaseLink::PARAM_COUNT * kWordBytes;
} // namespace

cPhysBaseLink::cPhysBaseLink(uint32_t kind) : m_type(kind) {}

void cPhysBaseLink::SetModels(cPhysBase* first, cPhysBase* second)
{
    m_pModel1 = first;
    m_pModel2 = second;
}

// Checks both slots without stopping at the first match, since a link may name one model twice.
// The result tells cPhysMan::DetachLinks whether this link was affected.
bool cPhysBaseLink::ForgetModel(const cPhysBase* model)
{
    bool named = false;
    for (cPhysBase** slot : {&m_pModel1, &m_pModel2})
    {
        if (*slot != model) continue;
        *slot = nullptr;
        named = true;
    }
    return named;
}

// The caller must supply at least PARAM_COUNT floats; no length is passed or checked.
void cPhysBaseLink::SetParams(const float* params)
{
    std::copy(params, params + PARAM_COUNT, m_params);
}

// The parameters are passed in rather than taken from m_params so that the plane link can write a
// changed copy.
void cPhysBaseLink::WriteBlock(cByteStream& stream, const float* params) const
{
    WriteVect(stream, m_vect);
    for (int i = 0; i < PARAM_COUNT; ++i)
        stream.WriteFloat(params[i]);
}

void cPhysBaseLink::Save(cByteStream& stream)
{
    WriteBlock(stream, m_params);
}

int cPhysBaseLink::Load(cByteStream& stream)
{
    // The whole block is measured before the first read, so a short one leaves the link's values
    // unchanged.
    if (BytesLeft(stream) < kLinkBlockBytes)
    {
        cDebugSystem::SendToLog(kPhysChannel, "link of kind %u: block cut short\n", m_type);
        return 0;
    }
    m_vect = ReadVect(stream);
    for (float& param : m_params)
        param = stream.ReadFloat();
    return 1;
}

// The caller owns the new link until a solver takes it. An unknown kind gives null, which AddLink
// turns into -1 and a stream load treats as failure.
cPhysBaseLink* CreatePhysLink(uint32_t kind)
{
    switch (kind)
    {
    case PHYS_LINK_BASE:
        return new cPhysBaseLink;
    case PHYS_LINK_SPRING:
        return new cPhysLinkSpring;
    case PHYS_LINK_PLANE:
        return new cPhysLinkPlane;
    case PHYS_LINK_DISTANCE:
        return new cPhysLinkDistance;
    case PHYS_LINK_RANGE:
        return new cPhysLinkRange;
    case PHYS_LINK_DIRECTION:
        return new cPhysLinkDirection;
    default:
        return nullptr;
    }
}
