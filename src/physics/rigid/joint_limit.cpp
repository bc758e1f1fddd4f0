// The limit-and-motor block: parameters, the stop test and the row it adds to its joint.
#include "quorblet/phys_joint.h"

#include "physics/rigid/phys_record.h"
#include "quorblet/phys_rigid_math.h"

#include <cmath>

namespace PHYSICS
{
// One block serves as both a stop and a motor on a single axis of its parent joint. The joint
// first has the limit state set, by TestRotLimit or directly, and then calls Add, which turns the
// state and the parameters into at most one row. When a stop holds that row, the motor acts as a
// force or torque on the bodies instead. Stops, state and error are saved together, so a loaded
// block continues where it was.
void cPhysJointLimit::SetParam(int parameter, float value)
{
    // Values that would break the order of the stops or leave their range are ignored; NaN
    // everywhere, and infinity everywhere but at the stops and the force bound.
    if (std::isnan(value)) return;
    const bool finite = std::isfinite(value);
    switch (parameter)
    {
    case PHYS_PARAM_LO_STOP:
        // The stops may meet but not cross, so the order of calls matters: to go from -1..1 to
        // 2..3, set the high stop first, as a low stop of 2 would be ignored while the high one is
        // 1.
        if (value <= m_fHiStop) m_fLoStop = value;
        break;
    case PHYS_PARAM_HI_STOP:
        if (value >= m_fLoStop) m_fHiStop = value;
        break;
    case PHYS_PARAM_VEL:
        if (finite) m_fVelocity = value;
        break;
    case PHYS_PARAM_FMAX:
        if (value >= 0.0f) m_fMaxForce = value;
        break;
    case PHYS_PARAM_FUDGE:
        // The factor scales the motor force at a stop, so it stays within 0 to 1.
        if (value >= 0.0f && value <= 1.0f) m_fFudge = value;
        break;
    case PHYS_PARAM_BOUNCE:
        if (finite) m_fBounce = value;
        break;
    case PHYS_PARAM_STOP_ERP:
        if (finite) m_fStopErp = value;
        break;
    case PHYS_PARAM_STOP_CFM:
        if (finite) m_fStopCfm = value;
        break;
    default:
        break;
    }
}

float cPhysJointLimit::GetParam(int parameter) const
{
    switch (parameter)
    {
    case PHYS_PARAM_LO_STOP:
        return m_fLoStop;
    case PHYS_PARAM_HI_STOP:
        return m_fHiStop;
    case PHYS_PARAM_VEL:
        return m_fVelocity;
    case PHYS_PARAM_FMAX:
        return m_fMaxForce;
    case PHYS_PARAM_FUDGE:
        return m_fFudge;
    case PHYS_PARAM_BOUNCE:
        return m_fBounce;
    case PHYS_PARAM_STOP_ERP:
        return m_fStopErp;
    case PHYS_PARAM_STOP_CFM:
        return m_fStopCfm;
    default:
        // An unknown parameter reads as 0, the same as a parameter whose value is 0.
        return 0.0f;
    }
}

int cPhysJointLimit::TestRotLimit(float angle)
{
    // The error is zero or negative at the low stop and zero or positive at the high one. The low
    // stop is tested first, so it wins when the stops are equal and the angle is on them.
    if (angle <= m_fLoStop)
    {
        m_nLimitState = 1;
        m_fLimitError = angle - m_fLoStop;
        return 1;
    }
    if (angle >= m_fHiStop)
    {
        m_nLimitState = 2;
        m_fLimitError = angle - m_fHiStop;
        return 1;
    }
    // The old error stays, but Add reads it only when the state is not 0.
    m_nLimitState = 0;
    return 0;
}

// Returns the number of rows written, 0 or 1, which callers may use to place the next row. The
// state must already be set for this step.
int cPhysJointLimit::Add(tPhysJointInfoExt* info, int row, const float* axis, int rotational)
{
    const bool powered = m_fMaxForce > 0.0f;
    if (!powered && m_nLimitState == 0) return 0;

    cPhysObject* b1 = m_pParent->GetBody(0);
    cPhysObject* b2 = m_pParent->GetBody(1);
    const int s = info->rowskip;
    float* J1 = (rotational ? info->J1a : info->J1l) + row * s;
    float* J2 = (rotational ? info->J2a : info->J2l) + row * s;
    for (int i = 0; i < 3; ++i)
    {
        J1[i] = axis[i];
        if (b2) J2[i] = -axis[i];
    }

    const bool fixed = m_fLoStop == m_fHiStop;
    // Equal stops lock the axis once a state is set, and the motor is then left out.
    if (powered && !(m_nLimitState != 0 && fixed))
    {
        if (m_nLimitState == 0)
        {
            // Free of the stops, the row aims for the motor speed with a force of at most
            // m_fMaxForce either way.
            info->c[row] = m_fVelocity;
            info->lo[row] = -m_fMaxForce;
            info->hi[row] = m_fMaxForce;
        }
        else
        {
            // At a stop the motor pushes as a plain force, weakened when it drives off the stop.
            float f = m_fVelocity > 0.0f ? -m_fMaxForce : m_fMaxForce;
            // At the low stop with speed 2, bound 10 and fudge 0.5, f goes from -10 to -5, so body
            // 1 is pushed by 5 along the axis and body 2 by 5 against it.
            if ((m_nLimitState == 1 && m_fVelocity > 0.0f) || (m_nLimitState == 2 && m_fVelocity < 0.0f))
                f *= m_fFudge;
            const float f1[3] = {-f * axis[0], -f * axis[1], -f * axis[2]};
            const float f2[3] = {f * axis[0], f * axis[1], f * axis[2]};
            if (rotational)
            {
                // This acts on the bodies while the rows are being built, so Add should run once
                // per step for a block.
                if (b1) b1->AddTorque(f1);
                if (b2) b2->AddTorque(f2);
            }
            else
            {
                if (b1) b1->AddForce(f1);
                if (b2) b2->AddForce(f2);
            }
        }
    }
    if (m_nLimitState == 0) return 1;

    // The sign drives back towards the stop: an error of -0.1 with stop erp 0.2 and fps 60 gives
    // +1.2.
    info->c[row] = -(m_fStopErp * info->fps * m_fLimitError);
    if (fixed)
    {
        // A lock has to push both ways, and it skips the stop's cfm and bounce.
        info->lo[row] = -PHYS_INFINITY;
        info->hi[row] = PHYS_INFINITY;
        return 1;
    }
    if (m_nLimitState == 1)
    {
        // A stop pushes only back into the range: upwards at the low stop, downwards at the high
        // one.
        info->lo[row] = 0.0f;
        info->hi[row] = PHYS_INFINITY;
    }
    else
    {
        info->lo[row] = -PHYS_INFINITY;
        info->hi[row] = 0.0f;
    }
    info->cfm[row] = m_fStopCfm;

    if (m_fBounce > 0.0f)
    {
        float speed = 0.0f;
        if (b1) speed = Dot3(rotational ? b1->m_vAngVel : b1->m_vLinVel, axis);
        if (b2) speed -= Dot3(rotational ? b2->m_vAngVel : b2->m_vLinVel, axis);
        // Hitting the low stop at speed -3 with bounce 0.5 gives 1.5, used only if it exceeds the
        // correction already in c.
        const float candidate = -m_fBounce * speed;
        if (m_nLimitState == 1 && speed < 0.0f && candidate > info->c[row]) info->c[row] = candidate;
        if (m_nLimitState == 2 && speed > 0.0f && candidate < info->c[row]) info->c[row] = candidate;
    }
    return 1;
}

void cPhysJointLimit::Fields(cPhysRecordVisitor& record)
{
    // Infinity has to pass, since SetParam accepts it for the stops and the force bound.
    record.Float(m_fVelocity, eValueRule::NotNaN);
    record.Float(m_fMaxForce, eValueRule::NotNaN);
    record.Float(m_fLoStop, eValueRule::NotNaN);
    record.Float(m_fHiStop, eValueRule::NotNaN);
    record.Float(m_fFudge, eValueRule::NotNaN);
    record.Float(m_fStopErp, eValueRule::NotNaN);
    record.Float(m_fStopCfm, eValueRule::NotNaN);
    record.Float(m_fBounce, eValueRule::NotNaN);
    record.Float(m_fLimitError, eValueRule::NotNaN);
    // The state belongs in the record because a joint may keep it without measuring again.
    record.Int(m_nLimitState);
    record.Int(m_nDrawStyle);
}

int cPhysJointLimit::Save(cByteStream& stream)
{
    return SaveRecord(stream, [this](cPhysRecordVisitor& r) { Fields(r); });
}

int cPhysJointLimit::Load(cByteStream& stream)
{
    return LoadRecord(stream, "joint limit", [this](cPhysRecordVisitor& r) { Fields(r); });
}
} // namespace PHYSICS
