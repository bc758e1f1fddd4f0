// Contact: a normal row bounded below by 0 and up to two friction rows.
#include "quorblet/phys_joint_contact.h"

#include "physics/rigid/dense_inline.h"
#include "physics/rigid/joint_geometry.h"

namespace PHYSICS
{
namespace
{
// -v in the three slots (the fourth stays 0).
__m128 Negate(__m128 v)
{
    return _mm_xor_ps(v,
                      _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000), int(0x80000000), int(0x80000000))));
}

// Writes row r for the direction d at the contact: linear d and angular arm x d on the first body,
// the negatives on the second; whole rows of four at once (the fourth slots get 0).
[[gnu::always_inline]] inline void ContactRow(tPhysJointInfoExt* info, int r, __m128 d, __m128 arm1,
                                              const __m128* arm2)
{
    const int s = info->rowskip;
    _mm_storeu_ps(info->J1l + r * s, d);
    _mm_storeu_ps(info->J1a + r * s, CrossVec(arm1, d));
    if (arm2)
    {
        _mm_storeu_ps(info->J2l + r * s, Negate(d));
        _mm_storeu_ps(info->J2a + r * s, Negate(CrossVec(*arm2, d)));
    }
}
} // namespace

cPhysJointContact::cPhysJointContact()
{
    m_nType = PHYS_JOINT_CONTACT;
}

void cPhysJointContact::GetInfo(tPhysJointInfo* info)
{
    tPhysContactSurfaceParam& surface = m_surface;
    if (surface.mu < 0.0f) surface.mu = 0.0f;
    if (!GetBody(0))
        *info = {0, 0};
    else if (surface.mode & PHYS_CONTACT_MU2)
    {
        if (surface.mu2 < 0.0f) surface.mu2 = 0.0f;
        info->m = 1 + (surface.mu > 0.0f) + (surface.mu2 > 0.0f);
        info->nub = (surface.mu == PHYS_INFINITY) + (surface.mu2 == PHYS_INFINITY);
    }
    else
    {
        info->m = surface.mu > 0.0f ? 3 : 1;
        info->nub = surface.mu == PHYS_INFINITY ? 2 : 0;
    }
    m_nRows = info->m;
    if (!GetBody(0)) return;
    SetArms();
    if (m_nRows > 1) SetTangents();
}

void cPhysJointContact::SetArms()
{
    // The contact point is where the bodies touched as the step began: the arms from their
    // centres hold for the whole step, as the depth does. Taken again from the centres as they
    // move through the sub-steps, the point would fall behind a moving body, and the normal
    // force there would spin it up (a rolling ball would speed up).
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    for (int q = 0; q < 3; ++q)
    {
        m_vArm1[q] = m_contact.pos[q] - b1->m_vPos[q];
        m_vArm2[q] = b2 ? m_contact.pos[q] - b2->m_vPos[q] : 0.0f;
    }
    m_vArm1[3] = m_vArm2[3] = 0.0f;
}

void cPhysJointContact::SetTangents()
{
    // The friction directions hold for the whole step.
    float n[3];
    Copy3(n, m_contact.normal);
    if (IsFlagSet(PHYS_JOINT_REVERSE)) Negate3(n, n);
    if (m_surface.mode & PHYS_CONTACT_FDIR1)
    {
        Copy3(m_vTangent1, m_vFrictionDir1);
        Cross3(m_vTangent2, n, m_vTangent1);
    }
    else
        PlaneSpace(n, m_vTangent1, m_vTangent2);
    m_vTangent1[3] = m_vTangent2[3] = 0.0f;
}

void cPhysJointContact::GetExtInfo(tPhysJointInfoExt* info)
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    const tPhysContactSurfaceParam& surface = m_surface;
    const int mode = surface.mode;

    __m128 n = LoadMasked3(m_contact.normal);
    if (IsFlagSet(PHYS_JOINT_REVERSE)) n = Negate(n);
    const __m128 c1 = _mm_load_ps(m_vArm1);
    const __m128 c2 = _mm_load_ps(m_vArm2);
    const __m128* arm2 = b2 ? &c2 : nullptr;

    ContactRow(info, 0, n, c1, arm2);
    const float erp = mode & PHYS_CONTACT_SOFT_ERP ? surface.softErp : info->erp;
    info->c[0] = info->fps * erp * m_contact.depth;
    if (mode & PHYS_CONTACT_SOFT_CFM) info->cfm[0] = surface.softCfm;

    if (mode & PHYS_CONTACT_BOUNCE)
    {
        float outgoing = Dot3(info->J1l, b1->m_vLinVel) + Dot3(info->J1a, b1->m_vAngVel);
        if (b2) outgoing += Dot3(info->J2l, b2->m_vLinVel) + Dot3(info->J2a, b2->m_vAngVel);
        if (surface.bounceVel > 0.0f && -outgoing > surface.bounceVel)
        {
            const float candidate = -surface.bounce * outgoing;
            if (candidate > info->c[0]) info->c[0] = candidate;
        }
    }
    info->lo[0] = 0.0f;
    info->hi[0] = PHYS_INFINITY;

    if (m_nRows <= 1) return;
    // The slip from the anchor, corrected as the normal row corrects the depth.
    const float slipRate = m_bAnchored ? info->fps * erp : 0.0f;
    ContactRow(info, 1, _mm_load_ps(m_vTangent1), c1, arm2);
    info->c[1] = mode & PHYS_CONTACT_MOTION1 ? surface.motion1 : slipRate * Dot3(m_vTangent1, m_vSlip);
    info->lo[1] = -surface.mu;
    info->hi[1] = surface.mu;
    if (mode & PHYS_CONTACT_APPROX1) info->findex[1] = 0;
    if (mode & PHYS_CONTACT_SLIP1) info->cfm[1] = surface.slip1;

    if (m_nRows <= 2) return;
    ContactRow(info, 2, _mm_load_ps(m_vTangent2), c1, arm2);
    info->c[2] = mode & PHYS_CONTACT_MOTION2 ? surface.motion2 : slipRate * Dot3(m_vTangent2, m_vSlip);
    const float mu = mode & PHYS_CONTACT_MU2 ? surface.mu2 : surface.mu;
    info->lo[2] = -mu;
    info->hi[2] = mu;
    if (mode & PHYS_CONTACT_APPROX2) info->findex[2] = 0;
    if (mode & PHYS_CONTACT_SLIP2) info->cfm[2] = surface.slip2;
}
} // namespace PHYSICS
