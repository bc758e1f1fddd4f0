// The damped spring link.
#include "quorblet/phys_base.h"
#include "quorblet/phys_link.h"

namespace
{
// Below this length the spring's direction is taken as +x.
constexpr float kMinSpringLength = 0.0001f;
} // namespace

void cPhysLinkSpring::Apply()
{
    const float stiffness = m_params[0], damping = m_params[1], rest = m_params[4];
    const tVect3 between = m_pModel2->GetPosition() - m_pModel1->GetPosition();
    const float length = VectLen(between);
    const tVect3 direction = length > kMinSpringLength ? between / length : xAxis;
    const tVect3 spring = stiffness * (rest - length) * direction;
    const tVect3 damper = damping * (m_pModel2->GetLinSpd() - m_pModel1->GetLinSpd());
    m_pModel1->AddInstForce({(damper - spring) * 0.5f, nullVect});
    m_pModel2->AddInstForce({(spring - damper) * 0.5f, nullVect});
}
