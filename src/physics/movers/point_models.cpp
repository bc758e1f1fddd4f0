// The point test of cCMParticle and cCMRay, and the ellipsoid test of cCMEllipsys.
#include "quorblet/coll_model.h"

#include <algorithm>
#include <cmath>

namespace
{
// The point box's half-size: a tenth of a unit along the diagonal.
constexpr float kPointBox = 0.057735026f;
// Consecutive surfaces whose normals agree this closely count as one plane.
constexpr float kSamePlane = 0.999f;
} // namespace

void cCMParticle::GetAABB(tAABB& box)
{
    // The box is built again only after CM_BOUND_VALID is cleared, which cCMComplex::GetAABB does
    // before it asks a member.
    if (!IsFlagSet(CM_BOUND_VALID))
    {
        m_bound = tAABB(m_pos, kPointBox);
        SetFlag(CM_BOUND_VALID);
    }
    box = m_bound;
}

int cCMParticle::TestCollisions()
{
    if (IsFlagSet(CM_TEST_OFF)) return 0;
    RemoveFlag(CM_FOUND_CONTACTS);
    ClearCollisions();
    ComputeCollRad(nullVect);
    if (!IsFlagSet(CM_POINT_TEST) || !m_pBsp) return 0;
    const float r = m_collRad;
    for (const tVect3& direction : axisVect)
    {
        const tVect3 end = m_pos + direction * r;
        tVect3 hit, normal;
        // With CM_USE_HIT_CACHE the ray goes to the cache that cCMComplex::TestCollisions fills
        // beforehand; without it, to the level itself.
        const int found = IsFlagSet(CM_USE_HIT_CACHE)
                              ? m_pBsp->HitCache(m_pos, end, hit, normal)
                              : m_pBsp->RayHit(m_pos, end, hit, normal, PHYSICS::PHYS_LEVEL_QUERY_FLAGS);
        if (found != 1) continue;
        // The push g brings the centre to distance r from the surface. With a floor 0.3 below and
        // r = 0.5 the dot product is -0.3, so g is 0.2 and the contact's position lies 0.2 above
        // the centre.
        const float g = Dot(hit - m_pos, normal) + r;
        AddCollision({m_pos + normal * g, normal});
        SetFlag(CM_FOUND_CONTACTS);
    }
    return IsFlagSet(CM_FOUND_CONTACTS);
}

void cCMEllipsys::ComputeBoundSph()
{
    m_boundRad = std::max({m_dimension.x, m_dimension.y, m_dimension.z});
}

// The distance from an ellipsoid's centre to its tangent plane with unit normal n is the length of
// n scaled by the half-axes. Half-axes (1, 2, 1) and n = (0, 1, 0) give 2.
void cCMEllipsys::ComputeCollRad(const tVect3& n)
{
    const tVect3 scaled = m_dimension * n;
    m_collRad = VectLen(scaled);
}

int cCMEllipsys::TestCollisions()
{
    if (IsFlagSet(CM_TEST_OFF)) return 0;
    tAABB box;
    GetAABB(box);
    ClearCollisions();
    ResetStatus();
    if (!m_pBsp) return 0;
    PHYSICS::tLevelSurface surfaces[MAX_SURFACES];
    // The clamp keeps the loop inside the array whatever count the level returns.
    const int count = std::clamp(m_pBsp->SurfacesInBound(box, surfaces, MAX_SURFACES), 0, MAX_SURFACES);
    tVect3 lastNormal = nullVect;
    for (int i = 0; i < count; ++i)
    {
        if (surfaces[i].water && !IsFlagSet(CM_FOUND_CONTACTS)) continue;
        const _tPlane& plane = surfaces[i].plane;
        // lastNormal starts as the zero vector, so the first surface compared gives 0 and is not
        // skipped.
        if (Dot(plane.normal, lastNormal) > kSamePlane) continue;
        lastNormal = plane.normal;
        if (PreTestCollision(plane)) AddCollision({m_pos + m_dimension * plane.normal, plane.normal});
    }
    return 0;
}
