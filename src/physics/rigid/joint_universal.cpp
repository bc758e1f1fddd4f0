// Universal joint: the ball rows plus one row that keeps an axis of each body perpendicular.
#include "quorblet/phys_joint_ball.h"

#include "physics/rigid/joint_geometry.h"
#include "physics/rigid/phys_record.h"

namespace PHYSICS
{
cPhysJointUniversal::cPhysJointUniversal()
{
    m_nType = PHYS_JOINT_UNIVERSAL;
}

void cPhysJointUniversal::GetInfo(tPhysJointInfo* info)
{
    // GetExtInfo dereferences body 0 without a check, so it relies on being called only when this
    // count is 4.
    const int rows = GetBody(0) ? 4 : 0;
    *info = {rows, rows};
}

void cPhysJointUniversal::GetExtInfo(tPhysJointInfoExt* info)
{
    BallRows(info);
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    const int s = info->rowskip;
    float a1[3], a2[3], p[3];
    RotMul(a1, b1->m_mRot, m_vAxis1);
    // With no second body, the stored axis 2 is taken as already being in world space.
    if (b2)
        RotMul(a2, b2->m_mRot, m_vAxis2);
    else
        Copy3(a2, m_vAxis2);
    Cross3(p, a1, a2);
    NormalizeRobust(p);
    // The fourth row sits after the three ball rows. Only spin about the common normal p changes
    // the angle between the axes, so the row limits the bodies' relative spin along p.
    Copy3(info->J1a + 3 * s, p);
    if (b2) Negate3(info->J2a + 3 * s, p);
    // The dot product is zero when the axes are perpendicular. At 60 degrees, with erp 0.2 and fps
    // 60, the target is -0.5 * 0.2 * 60 = -6.
    info->c[3] = -Dot3(a1, a2) * info->erp * info->fps;
}

void cPhysJointUniversal::SetAxis1(const tVect3& direction)
{
    if (const cPhysObject* b1 = GetBody(0))
    {
        float v[3] = {direction.x, direction.y, direction.z};
        NormalizeRobust(v);
        // Stored in the body's own frame, so that RotMul in GetExtInfo restores the world
        // direction as the body turns.
        RotTMul(m_vAxis1, b1->m_mRot, v);
    }
    m_vAxis1[3] = 0.0f;
}

void cPhysJointUniversal::SetAxis2(const tVect3& direction)
{
    if (const cPhysObject* b2 = GetBody(1))
    {
        float v[3] = {direction.x, direction.y, direction.z};
        NormalizeRobust(v);
        RotTMul(m_vAxis2, b2->m_mRot, v);
    }
    m_vAxis2[3] = 0.0f;
}

void cPhysJointUniversal::UniversalFields(cPhysRecordVisitor& record)
{
    // Load and Save both walk this list, so its order is the stream layout.
    BallFields(record);
    record.Floats(m_vAxis1, 3, eValueRule::Finite);
    record.Floats(m_vAxis2, 3, eValueRule::Finite);
}

int cPhysJointUniversal::Load(cByteStream& stream)
{
    return LoadRecord(stream, "universal joint", [this](cPhysRecordVisitor& r) { UniversalFields(r); });
}

int cPhysJointUniversal::Save(cByteStream& stream)
{
    return SaveRecord(stream, [this](cPhysRecordVisitor& r) { UniversalFields(r); });
}
} // namespace PHYSICS
