// Contact: a normal row bounded below by 0 and up to two friction rows.
#include "quorblet/phys_joint_contact.h"

#include "physics/rigid/joint_geometry.h"

namespace PHYSICS
{
namespace
{
// Writes row r for the direction d at the contact: linear d and angular arm x d on the first body,
// the negatives on the second.
void ContactRow(tPhysJointInfoExt* info, int r, const float* d, const float* arm1, const float* arm2)
{
    const int s = info->rowskip;
    Copy3(info->J1l + r * s, d);
    Cross3(info->J1a + r * s, arm1, d);
    if (arm2)
    {
        Negate3(info->J2l + r * s, d);
        float t[3];
        Cross3(t, arm2, d);
        Negate3(info->J2a + r * s, t);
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
}

void cPhysJointContact::GetExtInfo(tPhysJointInfoExt* info)
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    const tPhysContactSurfaceParam& surface = m_surface;
    const int mode = surface.mode;

    float n[3];
    Copy3(n, m_contact.normal);
    if (IsFlagSet(PHYS_JOINT_REVERSE)) Negate3(n, n);
    float c1[3], c2[3];
    for (int i = 0; i < 3; ++i)
    {
        c1[i] = m_contact.pos[i] - b1->m_vPos[i];
        if (b2) c2[i] = m_contact.pos[i] - b2->m_vPos[i];
    }
    const float* arm2 = b2 ? c2 : nullptr;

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
    float t1[3], t2[3];
    if (mode & PHYS_CONTACT_FDIR1)
    {
        Copy3(t1, m_vFrictionDir1);
        Cross3(t2, n, t1);
    }
    else
        PlaneSpace(n, t1, t2);

    ContactRow(info, 1, t1, c1, arm2);
    if (mode & PHYS_CONTACT_MOTION1) info->c[1] = surface.motion1;
    info->lo[1] = -surface.mu;
    info->hi[1] = surface.mu;
    if (mode & PHYS_CONTACT_APPROX1) info->findex[1] = 0;
    if (mode & PHYS_CONTACT_SLIP1) info->cfm[1] = surface.slip1;

    if (m_nRows <= 2) return;
    ContactRow(info, 2, t2, c1, arm2);
    if (mode & PHYS_CONTACT_MOTION2) info->c[2] = surface.motion2;
    const float mu = mode & PHYS_CONTACT_MU2 ? surface.mu2 : surface.mu;
    info->lo[2] = -mu;
    info->hi[2] = mu;
    if (mode & PHYS_CONTACT_APPROX2) info->findex[2] = 0;
    if (mode & PHYS_CONTACT_SLIP2) info->cfm[2] = surface.slip2;
}
} // namespace PHYSICS
