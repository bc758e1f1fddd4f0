// Angular motor: up to three limit/motor blocks about axes given per axis or forming an Euler frame
// between the bodies; it adds no rows of its own.
#include "quorblet/phys_joint_ang_mot.h"

#include "physics/rigid/joint_geometry.h"
#include "physics/rigid/phys_record.h"

#include <algorithm>
#include <cmath>

namespace PHYSICS
{
// These three blocks are separate from the base's m_pLimit, which the base creates and deletes
// itself; this class owns its own three and frees them in its destructor.
cPhysJointAngMot::cPhysJointAngMot()
{
    m_nType = PHYS_JOINT_ANGMOT;
    SetFlag(PHYS_JOINT_MULTIBLOCK);
    for (cPhysJointLimit*& block : m_pAxisLimit)
    {
        block = new cPhysJointLimit;
        block->SetParent(this);
    }
}

cPhysJointAngMot::~cPhysJointAngMot()
{
    for (cPhysJointLimit* block : m_pAxisLimit)
        delete block;
}

// Mode 0 is the Euler frame: it has three axes whatever was set before, and the bodies' present
// pose becomes the reference for the angles. Other modes leave the axis count alone.
void cPhysJointAngMot::SetMode(int mode)
{
    m_nMode = mode;
    if (mode == 0)
    {
        m_nNumAxes = 3;
        SetEulerReferenceVectors();
    }
}

void cPhysJointAngMot::SetNumAxes(int count)
{
    m_nNumAxes = m_nMode == 0 ? 3 : std::clamp(count, 0, 3);
}

// Takes the axis in world coordinates and stores it in the frame of the body it is tied to:
// relation 1 is body 0, 2 is body 1, and 0 or less stays in the world. If the named body is
// absent, the world direction is stored as it is.
void cPhysJointAngMot::SetAxis(int index, int relation, float x, float y, float z)
{
    index = std::clamp(index, 0, 2);
    m_nRelation[index] = relation;
    const float v[3] = {x, y, z};
    float* axis = m_vAxis[index];
    if (relation <= 0)
        Copy3(axis, v);
    else if (relation == 1 && GetBody(0))
        RotTMul(axis, GetBody(0)->m_mRot, v);
    else if (relation != 1 && GetBody(1))
        RotTMul(axis, GetBody(1)->m_mRot, v);
    else
        Copy3(axis, v);
    axis[3] = 0.0f;
    NormalizeRobust(axis);
    // The references are built from the axes, so a changed axis makes them stale.
    if (m_nMode == 0) SetEulerReferenceVectors();
}

void cPhysJointAngMot::GetAxis(tVect3& axis0, tVect3& axis1, tVect3& axis2) const
{
    float axes[3][4] = {};
    ComputeGlobalAxis(axes);
    axis0 = {axes[0][0], axes[0][1], axes[0][2]};
    axis1 = {axes[1][0], axes[1][1], axes[1][2]};
    axis2 = {axes[2][0], axes[2][1], axes[2][2]};
}

// The high part of the parameter picks the block and the low byte the setting: 0x102 goes to block
// 1 as parameter 2. Numbers past the third block fall on block 2, negative ones on block 0.
void cPhysJointAngMot::SetLimitParam(int parameter, float value)
{
    const int block = parameter < 0 ? 0 : std::min(parameter / 256, 2);
    m_pAxisLimit[block]->SetParam(parameter & 0xff, value);
}

int cPhysJointAngMot::IsMotorized()
{
    return m_pAxisLimit[0] || m_pAxisLimit[1] || m_pAxisLimit[2];
}

void cPhysJointAngMot::GetLimit(int index, cPhysJointLimit*& block)
{
    block = index >= 0 && index < 3 ? m_pAxisLimit[index] : nullptr;
}

void cPhysJointAngMot::ComputeGlobalAxis(float axes[3][4]) const
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    // The Euler frame ignores the relations: axis 0 is read in body 0's frame and axis 2 in body
    // 1's, so they must have been set with relations 1 and 2, and both bodies must be attached.
    // Axis 1 is perpendicular to both and loses its direction when they become parallel.
    if (m_nMode == 0)
    {
        RotMul(axes[0], b1->m_mRot, m_vAxis[0]);
        RotMul(axes[2], b2->m_mRot, m_vAxis[2]);
        Cross3(axes[1], axes[2], axes[0]);
        NormalizeRobust(axes[1]);
        return;
    }
    for (int i = 0; i < m_nNumAxes; ++i)
    {
        if (m_nRelation[i] == 1 && b1)
            RotMul(axes[i], b1->m_mRot, m_vAxis[i]);
        else if (m_nRelation[i] == 2 && b2)
            RotMul(axes[i], b2->m_mRot, m_vAxis[i]);
        else
            Copy3(axes[i], m_vAxis[i]);
    }
}

// Stores axis 2 as body 0 sees it and axis 0 as body 1 sees it. Each then turns with the other
// body, and its drift from the real axis is the angle. Without both bodies the old references
// stay, so attach the bodies first.
void cPhysJointAngMot::SetEulerReferenceVectors()
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    if (!b1 || !b2) return;
    float w[3];
    RotMul(w, b2->m_mRot, m_vAxis[2]);
    RotTMul(m_vRef1, b1->m_mRot, w);
    RotMul(w, b1->m_mRot, m_vAxis[0]);
    RotTMul(m_vRef2, b2->m_mRot, w);
}

// Needs the Euler axes from ComputeGlobalAxis. Angles 0 and 2 are zero in the reference pose,
// while angle 1 is zero when axes 0 and 2 are perpendicular. With 60 degrees between them the
// atan2 arguments are 0.5 and 0.866, so angle 1 is -30 degrees, held in radians.
void cPhysJointAngMot::ComputeEulerAngles(const float axes[3][4])
{
    const float *ax0 = axes[0], *ax1 = axes[1], *ax2 = axes[2];
    float r1[3], r2[3], t[3];
    RotMul(r1, GetBody(0)->m_mRot, m_vRef1);
    RotMul(r2, GetBody(1)->m_mRot, m_vRef2);
    Cross3(t, ax0, r1);
    m_fAngle[0] = -std::atan2(Dot3(ax2, t), Dot3(ax2, r1));
    Cross3(t, ax0, ax1);
    m_fAngle[1] = -std::atan2(Dot3(ax2, ax0), Dot3(ax2, t));
    Cross3(t, ax1, ax2);
    m_fAngle[2] = -std::atan2(Dot3(r2, ax1), Dot3(r2, t));
}

void cPhysJointAngMot::GetInfo(tPhysJointInfo* info)
{
    *info = {0, 0};
    // Every axis relation and the Euler frame need the bodies they name.
    const bool euler = m_nMode == 0;
    // All three relations are searched, so a 2 on an axis beyond m_nNumAxes still requires body 1.
    if (!GetBody(0) ||
        ((euler || std::find(m_nRelation, m_nRelation + 3, 2) != m_nRelation + 3) && !GetBody(1)))
        return;
    if (euler)
    {
        float axes[3][4];
        ComputeGlobalAxis(axes);
        ComputeEulerAngles(axes);
    }
    // The limit test stands first so that it also runs for an axis whose motor has force; an axis
    // counts one row even when both hold.
    for (int i = 0; i < m_nNumAxes; ++i)
        if (m_pAxisLimit[i]->TestRotLimit(m_fAngle[i]) || m_pAxisLimit[i]->m_fMaxForce > 0.0f) ++info->m;
}

void cPhysJointAngMot::GetExtInfo(tPhysJointInfoExt* info)
{
    float axes[3][4];
    ComputeGlobalAxis(axes);
    float rowAxis[3][3];
    for (int i = 0; i < 3; ++i)
        Copy3(rowAxis[i], axes[i]);
    if (m_nMode == 0)
    {
        // Axes 0 and 2 need not be perpendicular, so a row along axis 0 would also pick up turning
        // about axis 2. The cross product is perpendicular to the other two axes and isolates its
        // own angle's rate. Axis 1 already is perpendicular to both.
        Cross3(rowAxis[0], axes[1], axes[2]);
        Cross3(rowAxis[2], axes[0], axes[1]);
    }
    // The row index advances by what each Add returns, so an axis that adds no row leaves no gap.
    int row = 0;
    for (int i = 0; i < m_nNumAxes; ++i)
        row += m_pAxisLimit[i]->Add(info, row, rowAxis[i], 1);
}

// Load and Save both walk this list, so its order is the record layout; moving or inserting a
// field makes existing records unreadable.
void cPhysJointAngMot::AngMotFields(cPhysRecordVisitor& record)
{
    JointFields(record);
    record.Int(m_nMode);
    record.Int(m_nNumAxes);
    for (int32_t& relation : m_nRelation)
        record.Int(relation);
    record.Floats(m_fAngle, 3, eValueRule::Finite);
    record.Floats(m_vRef1, 3, eValueRule::Finite);
    record.Floats(m_vRef2, 3, eValueRule::Finite);
    for (float* axis : m_vAxis)
        record.Floats(axis, 3, eValueRule::Finite);
    for (cPhysJointLimit* block : m_pAxisLimit)
        block->Fields(record);
}

int cPhysJointAngMot::Load(cByteStream& stream)
{
    const int bytes =
        LoadRecord(stream, "angular motor joint", [this](cPhysRecordVisitor& r) { AngMotFields(r); });
    // The axis count indexes the blocks: a stored count outside 0..3 is brought back into range.
    m_nNumAxes = m_nMode == 0 ? 3 : std::clamp(m_nNumAxes, 0, 3);
    return bytes;
}

int cPhysJointAngMot::Save(cByteStream& stream)
{
    return SaveRecord(stream, [this](cPhysRecordVisitor& r) { AngMotFields(r); });
}
} // namespace PHYSICS
