// Slider: rows 0 to 2 hold the relative rotation, rows 3 and 4 the motion across the axis, and the
// limit/motor block acts along it.
#include "quorblet/phys_joint_linear.h"

#include "physics/rigid/joint_geometry.h"
#include "physics/rigid/phys_record.h"

#include <cmath>

namespace PHYSICS
{
namespace
{
// How far a stored axis's squared length may stray from 1.
constexpr float kUnitTolerance = 1e-3f;
} // namespace

cPhysJointLinear::cPhysJointLinear()
{
    m_nType = PHYS_JOINT_LINEAR;
}

// Records the present pose as the zero position and rest rotation, so the bodies must be attached
// and in place before the call.
void cPhysJointLinear::SetAxis(const tVect3& direction)
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    SetAxes(direction.x, direction.y, direction.z, m_vAxis1, nullptr);
    if (!b1) return;
    if (b2)
    {
        QuatMulConjA(m_qRelRot, b1->m_qRotation, b2->m_qRotation);
        const float d[3] = {b1->m_vPos[0] - b2->m_vPos[0], b1->m_vPos[1] - b2->m_vPos[1],
                            b1->m_vPos[2] - b2->m_vPos[2]};
        // Kept in body 2's frame, the offset turns and moves along with that body.
        RotTMul(m_vOffset, b2->m_mRot, d);
    }
    else
    {
        m_qRelRot[0] = b1->m_qRotation[0];
        for (int i = 1; i < 4; ++i)
            m_qRelRot[i] = -b1->m_qRotation[i];
        // With no second body the rest position is a world point.
        Copy3(m_vOffset, b1->m_vPos);
    }
    m_vOffset[3] = 0.0f;
}

// Measures how far body 1 has moved from its rest place along the axis; motion across it does not
// count. With a world x axis and rest at the origin, a body at (2, 1, 0) reads 2.
float cPhysJointLinear::GetPosition() const
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    float ax1[3], d[3];
    RotMul(ax1, b1->m_mRot, m_vAxis1);
    if (b2)
    {
        float off[3];
        RotMul(off, b2->m_mRot, m_vOffset);
        for (int i = 0; i < 3; ++i)
            d[i] = b1->m_vPos[i] - off[i] - b2->m_vPos[i];
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            d[i] = b1->m_vPos[i] - m_vOffset[i];
    }
    return Dot3(ax1, d);
}

bool cPhysJointLinear::HasAxis() const
{
    // SetAxis always leaves a unit axis; a slider never given one has none.
    return Dot3(m_vAxis1, m_vAxis1) > 0.5f;
}

void cPhysJointLinear::GetInfo(tPhysJointInfo* info)
{
    // A zero axis would make PlaneSpace divide by zero in GetExtInfo, so the joint gives no rows
    // until it has one.
    if (!GetBody(0) || !HasAxis())
    {
        *info = {0, 0};
        return;
    }
    info->nub = 5;
    info->m = m_pLimit->m_fMaxForce > 0.0f ? 6 : 5;
    cPhysJointLimit& limit = *m_pLimit;
    // Cleared first because the test below sets a state only at a stop; an old one would otherwise
    // add a row that is not counted.
    limit.SetLimitState(0);
    if ((limit.m_fLoStop > -PHYS_INFINITY || limit.m_fHiStop < PHYS_INFINITY) &&
        limit.m_fLoStop < limit.m_fHiStop)
    {
        const float x = GetPosition();
        if (x <= limit.m_fLoStop)
        {
            limit.SetLimitState(1);
            limit.SetLimitError(x - limit.m_fLoStop);
            // Set to 6 rather than increased, as motor and stop share the one row.
            info->m = 6;
        }
        else if (x >= limit.m_fHiStop)
        {
            limit.SetLimitState(2);
            limit.SetLimitError(x - limit.m_fHiStop);
            info->m = 6;
        }
    }
}

void cPhysJointLinear::GetExtInfo(tPhysJointInfoExt* info)
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    const int s = info->rowskip;
    const float k = info->fps * info->erp;
    for (int i = 0; i < 3; ++i)
    {
        // One row for each world axis, asking for equal turning speeds of the two bodies.
        info->J1a[i * s + i] = 1.0f;
        if (b2) info->J2a[i * s + i] = -1.0f;
    }

    float ax1[3], p[3], q[3];
    RotMul(ax1, b1->m_mRot, m_vAxis1);
    PlaneSpace(ax1, p, q);
    Copy3(info->J1l + 3 * s, p);
    Copy3(info->J1l + 4 * s, q);
    float w[3];
    if (b2)
    {
        // The moment arm of the rows across the axis is shared by both bodies, which turn
        // together while rows 0 to 2 hold.
        float c[3], cp[3], cq[3];
        for (int i = 0; i < 3; ++i)
            c[i] = b2->m_vPos[i] - b1->m_vPos[i];
        Cross3(cp, c, p);
        Cross3(cq, c, q);
        for (int i = 0; i < 3; ++i)
        {
            // Each body takes half the arm; when they turn at the same rate the halves add up to
            // the full c x p.
            cp[i] *= 0.5f;
            cq[i] *= 0.5f;
        }
        Copy3(info->J1a + 3 * s, cp);
        Copy3(info->J1a + 4 * s, cq);
        Copy3(info->J2a + 3 * s, cp);
        Copy3(info->J2a + 4 * s, cq);
        Negate3(info->J2l + 3 * s, p);
        Negate3(info->J2l + 4 * s, q);
        float off[3];
        RotMul(off, b2->m_mRot, m_vOffset);
        for (int i = 0; i < 3; ++i)
            w[i] = c[i] + off[i];
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            w[i] = m_vOffset[i] - b1->m_vPos[i];
    }

    float e[4];
    if (b2)
    {
        float rel[4];
        QuatMulConjA(rel, b1->m_qRotation, b2->m_qRotation);
        QuatMulConjB(e, rel, m_qRelRot);
    }
    else
        QuatMulConjAB(e, b1->m_qRotation, m_qRelRot);
    // A quaternion and its negative are the same rotation; a positive scalar part picks the
    // shorter way back.
    if (e[0] < 0.0f) Negate3(e + 1, e + 1);
    float v[3];
    // The error is in body 1's frame, while rows 0 to 2 use world axes.
    RotMul(v, b1->m_mRot, e + 1);
    // Twice the vector part is close to the angle when it is small: 0.1 rad gives 2 x 0.04998 =
    // 0.09996.
    for (int i = 0; i < 3; ++i)
        info->c[i] = 2.0f * k * v[i];
    // Only drift across the axis is corrected here; travel along it is left to the limit block.
    info->c[3] = k * Dot3(p, w);
    info->c[4] = k * Dot3(q, w);
    // The last argument 0 makes this a linear row, so the block uses forces and linear speeds.
    m_pLimit->Add(info, 5, ax1, 0);
}

void cPhysJointLinear::LinearFields(cPhysRecordVisitor& record)
{
    JointFields(record);
    record.Floats(m_vAxis1, 3, eValueRule::Finite);
    record.Floats(m_qRelRot, 4, eValueRule::Finite);
    record.Floats(m_vOffset, 3, eValueRule::Finite);
}

int cPhysJointLinear::Load(cByteStream& stream)
{
    // A record whose axis is neither a unit one (SetAxis) nor none at all (a slider never set up,
    // which stays inactive) is refused before anything of this joint changes.
    const uint32_t start = stream.GetCurPos();
    // The record is read into a temporary slider first, so a refusal leaves this one as it was.
    cPhysJointLinear probe;
    if (!LoadRecord(stream, "sliding joint", [&probe](cPhysRecordVisitor& r) { probe.LinearFields(r); }))
        return 0;
    // Goes back so that the second read sees the same record; after a refused axis the stream also
    // stays at this start.
    stream.SetCurPos(start);
    const float length2 = Dot3(probe.m_vAxis1, probe.m_vAxis1);
    // A length of 1.01 squares to 1.0201, which is off by 0.0201 and refused, while rounding
    // errors pass. The negated comparison would refuse a NaN too.
    if (length2 != 0.0f && !(std::fabs(length2 - 1.0f) <= kUnitTolerance))
    {
        cDebugSystem::SendToLog(PHYS_LOG_CHANNEL, "Sliding joint record with an axis of length %g refused\n",
                                double(std::sqrt(length2)));
        return 0;
    }
    return LoadRecord(stream, "sliding joint", [this](cPhysRecordVisitor& r) { LinearFields(r); });
}

int cPhysJointLinear::Save(cByteStream& stream)
{
    return SaveRecord(stream, [this](cPhysRecordVisitor& r) { LinearFields(r); });
}
} // namespace PHYSICS
