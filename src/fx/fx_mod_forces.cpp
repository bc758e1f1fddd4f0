// Force modifiers: magnet bones, one magnet point, the perturbator.
#include "fx/fx_modifiers.h"

#include "quorblet/bone_fx.h"
#include "quorblet/fx_base.h"
#include "quorblet/random.h"

#include <cmath>

namespace
{
// (radius - dist) to the power of the type (1 to 3); other types give 1.
float Falloff(float excess, int type)
{
    switch (type)
    {
    case 1:
        return excess;
    case 2:
        return excess * excess;
    case 3:
        return excess * excess * excess;
    default:
        return 1.0f;
    }
}
} // namespace

// Sums one pull per listed bone into m_vOut. Inside the radius the unit direction is scaled:
// radius 5, distance 3 and type 2 give a factor of 4. At or beyond the radius the plain unit
// direction is still added.
int cModMagnet::Apply()
{
    cBoneFx* owner = OwnerBoneOf(*this);
    if (!owner) return -1;
    tVect3 force = nullVect;
    const tVect3 particle = *m_pOwner->GetPPos(m_nParticle);
    for (uint16_t i = 0; i < owner->GetMagneticCount(); ++i)
    {
        cBoneStatic* bone = FindOwnerSkeletonBone(owner, owner->GetMagnetic(i));
        if (!bone) continue;
        tVect3 u = bone->GetPos() - particle;
        const float dist = VectLen(u);
        VectNor(u);
        const float radius = m_bUseBoneScale ? m_fPower * owner->GetScale().z : m_fPower;
        if (dist < radius) u = u * Falloff(radius - dist, m_nType);
        force = force + u;
    }
    m_vOut = force;
    return 0;
}

int cModMagnets::Apply()
{
    // Written as a negated test so that a NaN radius is refused too; the division by the radius
    // below relies on it.
    if (!m_pOwner || !(m_fRadius > 0.0f)) return -1;
    tVect3 magnet = m_vPos;
    if (!m_bWorld)
    {
        m4x4 rotation;
        rotation.AnglesToMat4x4(m_pOwner->m_vRot.z, m_pOwner->m_vRot.x, m_pOwner->m_vRot.y);
        magnet = rotation.Row(0) * m_vPos.x + rotation.Row(1) * m_vPos.y + rotation.Row(2) * m_vPos.z +
                 m_pOwner->m_vPos;
    }
    tVect3 d = magnet - *m_pOwner->GetPPos(m_nParticle);
    const float dist = VectLen(d);
    m_vOut = nullVect;
    // At distance 0 there is no direction to pull along.
    if (dist == 0.0f || dist >= m_fRadius) return 0;
    VectNor(d);
    const float g = (m_fRadius - dist) / m_fRadius;
    // The factor g runs from 1 near the magnet to 0 at the radius. Radius 10, distance 4 and type
    // 2 give 0.6 squared, 0.36, times the force. Other types ignore the force and pull with unit
    // strength.
    m_vOut = m_nType >= 1 && m_nType <= 3 ? d * (Falloff(g, m_nType) * m_fForce) : d;
    return 0;
}

float cModPerturbator::Component(int axis) const
{
    float value = 0.0f;
    if (m_fPowerMin <= 0.0f)
        value = RandInRange(-m_fPower, m_fPower);
    else
    {
        // A positive minimum keeps values away from zero: 2 and 5 give a size between 2 and 5,
        // with the sign drawn separately.
        value = RandInRange(m_fPowerMin, m_fPower);
        if (Rand() % 2 == 0) value = -value;
    }
    // Multipliers lie in pairs per axis, negative side first, so a negative value on axis 1 uses
    // entry 2.
    const float mul = m_fMul[axis * 2 + (value < 0.0f ? 0 : 1)];
    return mul == 1.0f ? value : value * mul;
}

int cModPerturbator::Apply()
{
    if (!m_pOwner) return -1;
    m_fTime += m_pOwner->m_fLastStep;
    m_vOut = nullVect;
    // Limits how often a push happens: a debit of 4 waits until 0.25 seconds have gathered, with a
    // zero output until then. A debit of 0 pushes on every call.
    if (m_fDebit != 0.0f && m_fTime * m_fDebit < 1.0f) return 0;
    if (m_fPower > 0.0f)
    {
        const float x = Component(0);
        const float y = Component(1);
        m_vOut = {x, y, Component(2)};
    }
    if (m_fJitter != 0.0f)
    {
        tVect3& position = *m_pOwner->GetPPos(m_nParticle);
        const float x = RandInRange(-m_fJitter, m_fJitter);
        const float y = RandInRange(-m_fJitter, m_fJitter);
        position = position + tVect3{x, y, RandInRange(-m_fJitter, m_fJitter)};
    }
    // Time beyond the interval is dropped, not carried over.
    m_fTime = 0.0f;
    return 0;
}
