// The distance-keeping links: rest distance, distance range and rest distance with a direction.
#include "quorblet/phys_base.h"
#include "quorblet/phys_link.h"

#include <cmath>

namespace
{
// Models lighter than this take no share of a correction.
constexpr float kMinMass = 0.0001f;
// Inverse-mass sums and lengths below this leave the models where they are.
constexpr float kMinWeight = 0.00001f;
constexpr float kMinLength = 0.00001f;
// Squared distances below this leave a range link idle.
constexpr float kMinRangeSquared = 0.0001f;
// The direction force at its strongest is twice this.
constexpr float kDirectionGain = 10.0f;

constexpr int kMinSlot = 2;
constexpr int kMaxSlot = 3;
constexpr int kRestSlot = 4;

float InverseMass(const cPhysBase& model)
{
    const float mass = model.GetMass();
    return mass > kMinMass ? 1.0f / mass : 0.0f;
}
} // namespace

void cPhysLinkDistance::Correct()
{
    const float w1 = InverseMass(*m_pModel1), w2 = InverseMass(*m_pModel2);
    if (std::fabs(w1 + w2) < kMinWeight) return;
    const float rest = m_params[kRestSlot];
    const float length = VectLen(m_delta);
    if (length < kMinLength)
    {
        m_delta = {rest, 0.0f, 0.0f};
        return;
    }
    const tVect3 correction = m_delta * ((rest - length) / (length * (w1 + w2)));
    m_pModel1->SetActPos(m_pModel1->GetPosition() + w1 * correction);
    m_pModel2->SetActPos(m_pModel2->GetPosition() - w2 * correction);
}

void cPhysLinkDistance::Apply()
{
    m_delta = m_pModel1->GetPosition() - m_pModel2->GetPosition();
    Correct();
}

void cPhysLinkRange::Apply()
{
    m_delta = m_pModel1->GetPosition() - m_pModel2->GetPosition();
    const float squared = VectLenSquared(m_delta);
    if (squared < kMinRangeSquared) return;
    const float minimum = m_params[kMinSlot], maximum = m_params[kMaxSlot];
    m_flags &= ~(PHYS_LINK_AT_MAX | PHYS_LINK_AT_MIN);
    if (squared > maximum * maximum)
    {
        m_params[kRestSlot] = maximum;
        m_flags |= PHYS_LINK_AT_MAX;
        Correct();
    }
    else if (squared < minimum * minimum)
    {
        m_params[kRestSlot] = minimum;
        m_flags |= PHYS_LINK_AT_MIN;
        Correct();
    }
}

void cPhysLinkDirection::Compute()
{
    const tVect3 along = Unit(m_pModel2->GetPosition() - m_pModel1->GetPosition());
    const tVect3 preferred(m_params[0], m_params[1], m_params[2]);
    const tVect3 toward = Unit(preferred - along);
    const float strength = kDirectionGain * (1.0f - Dot(along, preferred));
    m_pModel1->AddInstForce({-strength * toward, nullVect});
}
