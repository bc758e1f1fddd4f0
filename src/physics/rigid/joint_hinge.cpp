// Hinge: the ball rows plus two rows that keep the bodies' axes aligned, and the limit/motor row
// about the axis, with the angle measured from the pose recorded at set-up.
#include "quorblet/phys_joint_ball.h"

#include "physics/rigid/joint_geometry.h"
#include "physics/rigid/phys_record.h"

#include <cmath>

namespace PHYSICS
{
namespace
{
// The set-up calls record the relative rotation of the bodies, and the angle is later measured as
// the turn away from it. In a step, GetInfo feeds that angle to the limit block and fixes the row
// count, then GetExtInfo writes the ball rows, two alignment rows and the block's row. A missing
// second body is treated as a fixed world frame, while a missing first body turns the joint off.
constexpr float kPi = 3.1415927f;
}

cPhysJointHinge::cPhysJointHinge()
{
    m_nType = PHYS_JOINT_HINGE;
    m_pLimit->DrawStyle(1);
}

void cPhysJointHinge::GetInfo(tPhysJointInfo* info)
{
    if (!GetBody(0))
    {
        *info = {0, 0};
        return;
    }
    // Stops beyond a half turn on both sides are never measured: the block keeps its state.
    cPhysJointLimit& limit = *m_pLimit;
    if ((limit.m_fLoStop >= -kPi || limit.m_fHiStop <= kPi) && limit.m_fLoStop <= limit.m_fHiStop)
        limit.TestRotLimit(GetAngle());
    // Counted whenever the block will write its row, a kept state included.
    info->nub = 5;
    info->m = limit.AddsRow() ? 6 : 5;
}

void cPhysJointHinge::GetExtInfo(tPhysJointInfoExt* info)
{
    BallRows(info);
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    const int s = info->rowskip;
    float ax1[3], ax2[3], p[3], q[3], b[3];
    RotMul(ax1, b1->m_mRot, m_vAxis1);
    PlaneSpace(ax1, p, q);
    // Rows 3 and 4 stop relative turning about p and q, which leaves the turn about the axis free.
    Copy3(info->J1a + 3 * s, p);
    Copy3(info->J1a + 4 * s, q);
    if (b2)
    {
        Negate3(info->J2a + 3 * s, p);
        Negate3(info->J2a + 4 * s, q);
        RotMul(ax2, b2->m_mRot, m_vAxis2);
    }
    else
        Copy3(ax2, m_vAxis2);
    // The cross product is the turn that would bring ax1 onto ax2, with the sine of the angle as
    // its length: a tilt of 0.1 rad gives 0.0998.
    Cross3(b, ax1, ax2);
    const float k = info->fps * info->erp;
    info->c[3] = k * Dot3(b, p);
    info->c[4] = k * Dot3(b, q);
    // The row index is fixed at 5, matching the count of 6 in GetInfo.
    m_pLimit->Add(info, 5, ax1, 1);
}

void cPhysJointHinge::SetAnchor(const tVect3& point)
{
    cPhysJointBS::SetAnchor(point);
    // Setting the anchor or the axis makes the current pose the zero angle, so a later call moves
    // the zero again.
    ComputeInitRelRot();
}

void cPhysJointHinge::SetAxis(const tVect3& direction)
{
    SetAxes(direction.x, direction.y, direction.z, m_vAxis1, m_vAxis2);
    ComputeInitRelRot();
}

void cPhysJointHinge::ComputeInitRelRot()
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    if (!b1) return;
    if (b2)
        QuatMulConjA(m_qRelRot, b1->m_qRotation, b2->m_qRotation);
    else
    {
        // With an identity rotation for the world, conj(q1) q2 shrinks to conj(q1).
        m_qRelRot[0] = b1->m_qRotation[0];
        for (int i = 1; i < 4; ++i)
            m_qRelRot[i] = -b1->m_qRotation[i];
    }
}

// At the set-up pose r is the identity and the angle is 0. The result lies between minus and plus
// a half turn.
float cPhysJointHinge::GetAngle()
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    if (!b1) return 0.0f;
    float r[4];
    if (b2)
    {
        float rel[4];
        QuatMulConjA(rel, b1->m_qRotation, b2->m_qRotation);
        QuatMulConjB(r, rel, m_qRelRot);
    }
    else
        QuatMulConjAB(r, b1->m_qRotation, m_qRelRot);
    const float* v = r + 1;
    const float length = std::sqrt(Dot3(v, v));
    // A quaternion holds half the angle, and the side of the axis v points to gives the sign. For
    // r = (0.924, -0.383 along the axis) the second form gives 5.498, the wrap below makes it
    // -0.785, and the method returns 0.785.
    float theta =
        Dot3(v, m_vAxis1) >= 0.0f ? 2.0f * std::atan2(length, r[0]) : 2.0f * std::atan2(length, -r[0]);
    if (theta > kPi) theta -= 6.2831855f;
    return -theta;
}

void cPhysJointHinge::GetAxis(tVect3& axis) const
{
    const cPhysObject* b1 = GetBody(0);
    if (!b1)
    {
        axis = nullVect;
        return;
    }
    float w[3];
    RotMul(w, b1->m_mRot, m_vAxis1);
    axis = {w[0], w[1], w[2]};
}

// The car wheel's record begins with these fields too, so a change of order here alters both
// layouts.
void cPhysJointHinge::HingeFields(cPhysRecordVisitor& record)
{
    BallFields(record);
    record.Floats(m_vAxis1, 3, eValueRule::Finite);
    record.Floats(m_vAxis2, 3, eValueRule::Finite);
    record.Floats(m_qRelRot, 4, eValueRule::Finite);
}

int cPhysJointHinge::Load(cByteStream& stream)
{
    return LoadRecord(stream, "hinge joint", [this](cPhysRecordVisitor& r) { HingeFields(r); });
}

int cPhysJointHinge::Save(cByteStream& stream)
{
    return SaveRecord(stream, [this](cPhysRecordVisitor& r) { HingeFields(r); });
}
} // namespace PHYSICS
