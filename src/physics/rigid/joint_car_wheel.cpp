// Car wheel: a steering/suspension axis in the chassis and an axle in the wheel. Rows 0 to 2 hold
// the wheel on the steering axis (row 0 is the soft suspension), row 3 the angle between the axes,
// then the steering limit/motor row and the drive motor row.
#include "quorblet/phys_joint_car_wheel.h"

#include "physics/rigid/joint_geometry.h"
#include "physics/rigid/phys_record.h"

#include <cmath>

namespace PHYSICS
{
namespace
{
// Both axes are kept in body frames, the steering axis in body 1 and the axle in body 2, and
// turned to world space when needed. The setters store an axis or the anchor, then derive the rest
// angle between the axes and the reference directions for the steering angle from the current
// pose, so the bodies must be attached and placed first. In a step, GetInfo measures the steering
// angle and counts rows; GetExtInfo then writes that number of rows, using the limit states
// GetInfo left in the two blocks.
constexpr float kHalfTurn = 3.1415927f;
}

cPhysJointCarWheel::cPhysJointCarWheel() : m_pLimit2(new cPhysJointLimit)
{
    m_nType = PHYS_JOINT_CARWHEEL;
    SetFlag(PHYS_JOINT_MULTIBLOCK);
    m_vAxis2[0] = 0.0f;
    m_vAxis2[1] = 1.0f;
    // The block reaches the bodies through its parent when it writes a row, so this link has to
    // exist before the first Add.
    m_pLimit2->SetParent(this);
}

cPhysJointCarWheel::~cPhysJointCarWheel()
{
    delete m_pLimit2;
}

void cPhysJointCarWheel::SetAnchor(const tVect3& point)
{
    SetAnchors(point.x, point.y, point.z, m_vAnchor1, m_vAnchor2);
    ComputeVecAngles();
}

void cPhysJointCarWheel::SetAxis(const tVect3& direction)
{
    // One direction cannot describe two axes, so nothing is stored here.
    QB_FATAL(PHYS_LOG_CHANNEL, "Car wheel joint axis should be set with SetAxis1 and SetAxis2\n");
}

// Takes a world direction. Without body 0 it is dropped, and a zero direction becomes (1, 0, 0).
void cPhysJointCarWheel::SetAxis1(const tVect3& direction)
{
    if (const cPhysObject* b1 = GetBody(0))
    {
        float v[3] = {direction.x, direction.y, direction.z};
        NormalizeRobust(v);
        RotTMul(m_vAxis1, b1->m_mRot, v);
        m_vAxis1[3] = 0.0f;
        ComputeSetupAngle();
    }
    ComputeVecAngles();
}

void cPhysJointCarWheel::SetAxis2(const tVect3& direction)
{
    if (const cPhysObject* b2 = GetBody(1))
    {
        float v[3] = {direction.x, direction.y, direction.z};
        NormalizeRobust(v);
        RotTMul(m_vAxis2, b2->m_mRot, v);
        m_vAxis2[3] = 0.0f;
        // Repeated in both axis setters because the angle needs both axes; whichever setter runs
        // last fixes the final value.
        ComputeSetupAngle();
    }
    ComputeVecAngles();
}

void cPhysJointCarWheel::ComputeSetupAngle()
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    if (!b1 || !b2) return;
    float ax1[3], ax2[3], h[3];
    RotMul(ax1, b1->m_mRot, m_vAxis1);
    RotMul(ax2, b2->m_mRot, m_vAxis2);
    Cross3(h, ax1, ax2);
    // The sine comes from a length and is not negative, so the pair describes an angle from 0 to a
    // half turn. Perpendicular axes give sine 1 and cosine 0.
    m_fSine = std::sqrt(Dot3(h, h));
    m_fCosine = Dot3(ax1, ax2);
}

void cPhysJointCarWheel::ComputeVecAngles()
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    if (!b1 || !b2) return;
    float ax1[3], ax2[3];
    RotMul(ax1, b1->m_mRot, m_vAxis1);
    RotMul(ax2, b2->m_mRot, m_vAxis2);
    const bool zero1 = ax1[0] == 0.0f && ax1[1] == 0.0f && ax1[2] == 0.0f;
    const bool zero2 = ax2[0] == 0.0f && ax2[1] == 0.0f && ax2[2] == 0.0f;
    // Equal or zero axes leave no direction across the steering axis, so the earlier references
    // stay.
    if (zero1 || zero2 || (ax1[0] == ax2[0] && ax1[1] == ax2[1] && ax1[2] == ax2[2])) return;
    const float along = Dot3(ax1, ax2);
    // Removes the part of the axle along the steering axis. With ax1 = (0, 0, 1) and ax2 = (0.6,
    // 0, 0.8), v becomes (1, 0, 0) and w (0, 1, 0).
    float v[3] = {ax2[0] - along * ax1[0], ax2[1] - along * ax1[1], ax2[2] - along * ax1[2]};
    NormalizeRobust(v);
    float w[3];
    Cross3(w, ax1, v);
    RotTMul(m_vRef1, b1->m_mRot, v);
    RotTMul(m_vRef2, b1->m_mRot, w);
}

float cPhysJointCarWheel::ComputeJointAngle() const
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    if (!b1 || !b2) return 0.0f;
    float ax2[3], a[3];
    RotMul(ax2, b2->m_mRot, m_vAxis2);
    RotTMul(a, b1->m_mRot, ax2);
    // Zero when the axle points along m_vRef1, as it does right after set-up; an axle along
    // m_vRef2 reads as minus a quarter turn, -1.571.
    return -std::atan2(Dot3(a, m_vRef2), Dot3(a, m_vRef1));
}

void cPhysJointCarWheel::GetLimit(int index, cPhysJointLimit*& block)
{
    block = index == 0 ? m_pLimit : index == 1 ? m_pLimit2 : nullptr;
}

void cPhysJointCarWheel::SetLimitParam(int parameter, float value)
{
    // 0x102 sets parameter 2 of the axle block. The mask ignores the high bits, so the sign test
    // keeps out negative numbers such as -65278 (0xFFFF0102).
    if ((parameter & 0xff00) == 0x100 && parameter >= 0)
        m_pLimit2->SetParam(parameter & 0xff, value);
    else if (parameter == PHYS_PARAM_SUSPENSION_ERP)
        m_fSuspensionErp = value;
    else if (parameter == PHYS_PARAM_SUSPENSION_CFM)
        m_fSuspensionCfm = value;
    else
        m_pLimit->SetParam(parameter, value);
}

void cPhysJointCarWheel::GetInfo(tPhysJointInfo* info)
{
    // GetExtInfo uses both bodies without a test and depends on this zero row count.
    if (!GetBody(0) || !GetBody(1))
    {
        *info = {0, 0};
        return;
    }
    info->m = 4;
    info->nub = 4;
    cPhysJointLimit& steer = *m_pLimit;
    if ((steer.m_fLoStop >= -kHalfTurn || steer.m_fHiStop <= kHalfTurn) && steer.m_fLoStop <= steer.m_fHiStop)
        steer.TestRotLimit(ComputeJointAngle());
    // Counted whenever the block will write its row, a state kept from before included.
    if (steer.AddsRow()) ++info->m;
    // The axle is never limited.
    m_pLimit2->SetLimitState(0);
    // With state 0 the axle block writes a row only while its force bound is above 0.
    if (m_pLimit2->AddsRow()) ++info->m;
}

void cPhysJointCarWheel::GetExtInfo(tPhysJointInfoExt* info)
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    const int s = info->rowskip;
    // Turns a position error into a correcting speed: at fps 60 and erp 0.2, an error of 0.01
    // gives 0.12.
    const float k = info->fps * info->erp;
    const float k1 = info->fps * m_fSuspensionErp;

    float ax1[3], ax2[3], h[3];
    RotMul(ax1, b1->m_mRot, m_vAxis1);
    RotMul(ax2, b2->m_mRot, m_vAxis2);
    Cross3(h, ax1, ax2);
    const float sine = std::sqrt(Dot3(h, h));
    const float cosine = Dot3(ax1, ax2);
    // Parallel axes have no cross direction; zeros here avoid a division by zero and leave row 3
    // empty.
    for (int i = 0; i < 3; ++i)
        h[i] = sine > 0.0f ? h[i] / sine : 0.0f;

    float p[3], q[3], a1[3], a2[3];
    PlaneSpace(ax1, p, q);
    RotMul(a1, b1->m_mRot, m_vAnchor1);
    RotMul(a2, b2->m_mRot, m_vAnchor2);
    // The steering axis must come first, as row 0 takes the suspension's k1 and cfm.
    const float* dirs[3] = {ax1, p, q};
    float P1[3], P2[3];
    for (int i = 0; i < 3; ++i)
    {
        P1[i] = a1[i] + b1->m_vPos[i];
        P2[i] = a2[i] + b2->m_vPos[i];
    }
    for (int r = 0; r < 3; ++r)
    {
        Copy3(info->J1l + r * s, dirs[r]);
        Cross3(info->J1a + r * s, a1, dirs[r]);
        Negate3(info->J2l + r * s, dirs[r]);
        float t[3];
        Cross3(t, a2, dirs[r]);
        Negate3(info->J2a + r * s, t);
        info->c[r] = (r == 0 ? k1 : k) * (Dot3(dirs[r], P2) - Dot3(dirs[r], P1));
    }

    Copy3(info->J1a + 3 * s, h);
    Negate3(info->J2a + 3 * s, h);
    // This is the sine of the current angle minus the set-up angle: 100 degrees against 90 gives
    // sin(10) = 0.174.
    info->c[3] = k * (sine * m_fCosine - cosine * m_fSine);

    // Add returns 0 or 1, so the drive row closes up to row 4 when steering adds none. The total
    // has to match the count from GetInfo.
    const int row = 4 + m_pLimit->Add(info, 4, ax1, 1);
    m_pLimit2->Add(info, row, ax2, 1);
    info->cfm[0] = m_fSuspensionCfm;
}

// Loading and saving share this list, so its order is the record layout.
void cPhysJointCarWheel::CarWheelFields(cPhysRecordVisitor& record)
{
    HingeFields(record);
    record.Float(m_fSuspensionErp, eValueRule::Finite);
    record.Float(m_fSuspensionCfm, eValueRule::Finite);
    record.Float(m_fCosine, eValueRule::Finite);
    record.Float(m_fSine, eValueRule::Finite);
    record.Floats(m_vRef1, 3, eValueRule::Finite);
    record.Floats(m_vRef2, 3, eValueRule::Finite);
    m_pLimit2->Fields(record);
}

int cPhysJointCarWheel::Load(cByteStream& stream)
{
    return LoadRecord(stream, "car wheel joint", [this](cPhysRecordVisitor& r) { CarWheelFields(r); });
}

int cPhysJointCarWheel::Save(cByteStream& stream)
{
    return SaveRecord(stream, [this](cPhysRecordVisitor& r) { CarWheelFields(r); });
}
} // namespace PHYSICS
