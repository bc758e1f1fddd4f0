// PHYSICS::cPhysJointContact: one contact point turned into rows for one step: a normal row that
// keeps the bodies apart and up to two friction rows. The world fills the contact and surface
// records each step; only the 56-byte joint record is saved.
#pragma once

#include "quorblet/phys_joint.h"

namespace PHYSICS
{
// One contact: the normal points into the first body; a null second body is the static world.
struct tPhysContactGeomParam
{
    float pos[4];
    float normal[4];
    float depth;
    cPhysObject* body1;
    cPhysObject* body2;
};

enum
{
    PHYS_CONTACT_MU2 = 0x1,
    PHYS_CONTACT_FDIR1 = 0x2,
    PHYS_CONTACT_BOUNCE = 0x4,
    PHYS_CONTACT_SOFT_ERP = 0x8,
    PHYS_CONTACT_SOFT_CFM = 0x10,
    PHYS_CONTACT_MOTION1 = 0x20,
    PHYS_CONTACT_MOTION2 = 0x40,
    PHYS_CONTACT_SLIP1 = 0x80,
    PHYS_CONTACT_SLIP2 = 0x100,
    PHYS_CONTACT_APPROX1 = 0x1000,
    PHYS_CONTACT_APPROX2 = 0x2000,
};

struct tPhysContactSurfaceParam
{
    int mode;
    float mu;
    float mu2;
    float bounce;
    float bounceVel;
    float softErp;
    float softCfm;
    float motion1;
    float motion2;
    float slip1;
    float slip2;
};

// Where a contact's bodies touched when it began: a point fixed in each body's frame (in the
// world's for the static world), kept by the world from step to step while the bodies go on
// touching there.
struct tPhysContactAnchor
{
    alignas(16) float point1[4];
    alignas(16) float point2[4];
};

class cPhysJointContact : public cPhysJoint
{
public:
    cPhysJointContact();
    void GetInfo(tPhysJointInfo* info) override;
    void GetExtInfo(tPhysJointInfoExt* info) override;
    void SetGeomParam(const tPhysContactGeomParam& contact) { m_contact = contact; }
    tPhysContactGeomParam* GetGeomParam() { return &m_contact; }
    tPhysContactSurfaceParam& GetSurface() { return m_surface; }

    tPhysContactGeomParam m_contact = {};
    tPhysContactSurfaceParam m_surface = {};
    alignas(16) float m_vFrictionDir1[4] = {};
    int m_nRows = 0;

    // With an anchor, the friction rows also close the gap that the bodies slipped from it (the
    // second body's anchor point less the first's, in the world, as the step begins), as the
    // normal row closes the depth, so that resting contacts do not creep; without one (a contact
    // made by hand, a loaded one) they only hold the speed.
    void SetAnchor(const tPhysContactAnchor& anchor, const float* slip)
    {
        m_anchor = anchor;
        for (int q = 0; q < 3; ++q)
            m_vSlip[q] = slip[q];
        m_bAnchored = true;
    }
    void DropAnchor() { m_bAnchored = false; }
    const tPhysContactAnchor* GetAnchor() const { return m_bAnchored ? &m_anchor : nullptr; }

private:
    // The friction directions and the lever arms of the step, set by GetInfo.
    void SetTangents();
    void SetArms();
    alignas(16) float m_vTangent1[4] = {};
    alignas(16) float m_vTangent2[4] = {};
    alignas(16) float m_vArm1[4] = {};
    alignas(16) float m_vArm2[4] = {};
    tPhysContactAnchor m_anchor = {};
    alignas(16) float m_vSlip[4] = {};
    bool m_bAnchored = false;
};
} // namespace PHYSICS
