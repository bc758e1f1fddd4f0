// The transform geometry: a wrapped geometry whose own position and rotation are an offset in this
// geometry's frame. The composed world transform goes into a copy held here.
#include "quorblet/coll_geom.h"

#include "quorblet/phys_rigid_math.h"

namespace COLLISION_BRUTE
{
cCollTxGeom::~cCollTxGeom()
{
    Unwrap();
}

void cCollTxGeom::Unwrap()
{
    if (!m_pGeometry) return;
    m_pGeometry->RemoveFlag(GEOM_OWNS_BUFFERS | GEOM_BOUND_VALID);
    m_pGeometry->m_pPos = m_pGeometry->m_pRot = nullptr;
    m_pGeometry->m_pWrapper = nullptr;
    m_pGeometry = nullptr;
}

void cCollTxGeom::SetGeometry(cCollGeom* geometry)
{
    Unwrap();
    if (!geometry) return;
    if (geometry->m_pWrapper) geometry->m_pWrapper->Unwrap();
    m_pGeometry = geometry;
    geometry->m_pWrapper = this;
    geometry->OwnBuffers();
    geometry->m_pPos = m_worldPos;
    geometry->m_pRot = m_worldRot;
}

void cCollTxGeom::ComputeTransform()
{
    // world = R * offset + p; world rotation = R * offset rotation.
    PHYSICS::RotMul(m_worldPos, m_pRot, m_pGeometry->m_ownPos);
    for (int i = 0; i < 3; ++i)
        m_worldPos[i] += m_pPos[i];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            const float* own = m_pGeometry->m_ownRot;
            m_worldRot[4 * i + j] =
                m_pRot[4 * i] * own[j] + m_pRot[4 * i + 1] * own[4 + j] + m_pRot[4 * i + 2] * own[8 + j];
        }
        m_worldRot[4 * i + 3] = 0.0f;
    }
    m_pGeometry->RemoveFlag(GEOM_BOUND_VALID);
}

const tAABB& cCollTxGeom::GetBound()
{
    if (!IsPlaced())
    {
        m_bound.Init();
        return m_bound;
    }
    ComputeTransform();
    m_bound = m_pGeometry->GetBound();
    return m_bound;
}
} // namespace COLLISION_BRUTE
