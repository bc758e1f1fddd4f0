// cPartHumanTorso: the view's turns and the lean input pose the yaw and pitch bones.
#include "quorblet/part_human_torso.h"

#include "quorblet/bone.h"
#include "quorblet/model_part_machine.h"

#include "part_human_angles.h"

#include <algorithm>
#include <cmath>

namespace
{
// Seconds-free multiple of the lean speed at which the torso straightens up.
constexpr float kTorsoUprightSpeedFactor = 2.0f;

// The lean input summed by the machine as -1, 0 or 1; anything else is no input or a full one.
int TorsoLeanDirectionOf(float lean)
{
    if (std::isnan(lean)) return 0;
    return static_cast<int>(std::clamp(lean, -1.0f, 1.0f));
}
} // namespace

float cPartHumanTorso::ClampPitch(float pitch) const
{
    return std::min(std::max(pitch, m_fPitchLimitLow), m_fPitchLimitHigh);
}

int cPartHumanTorso::SetCommand(tBodyCommand& command)
{
    cModelPart::SetCommand(command);
    if (!m_pMachine) return 1;
    const tVect3 turn = m_pMachine->GetRotation();
    if (turn == nullVect)
    {
        m_nLeanDirection = 0;
        return 1;
    }
    tVect3 angles = GetRotAngles();
    if (turn.y != 0.0f) angles.y = WrapHumanAngle(angles.y + WrapHumanAngle(turn.y));
    if (turn.x != 0.0f) angles.x = ClampPitch(WrapHumanAngle(angles.x - WrapHumanAngle(turn.x)));
    SetRotAngles(angles);
    m_nLeanDirection = TorsoLeanDirectionOf(turn.z);
    m_pMachine->SetRotation(nullVect);
    return 1;
}

float cPartHumanTorso::NextLean(float lean, float dt) const
{
    if (m_nLeanDirection)
    {
        // A torso leaned all the way stays there while the input is held.
        if (!(lean > -LEAN_LIMIT && lean < LEAN_LIMIT)) return lean;
        return std::clamp(WrapHumanAngle(lean + dt * static_cast<float>(m_nLeanDirection) * LEAN_SPEED),
                          -LEAN_LIMIT, LEAN_LIMIT);
    }
    const float step = dt * kTorsoUprightSpeedFactor * LEAN_SPEED;
    if (lean > 0.0f) return std::max(lean - step, 0.0f);
    if (lean < 0.0f) return std::min(lean + step, 0.0f);
    return lean;
}

void cPartHumanTorso::Update(float dt)
{
    tVect3 angles = GetRotAngles();
    const float lean = NextLean(angles.z, dt);
    if (lean != angles.z)
    {
        angles.z = lean;
        SetRotAngles(angles);
    }
    cModelPart::Update(dt);
}

void cPartHumanTorso::SetRotAngles(const tVect3& angles)
{
    m_vRotAngles = angles;
    if (m_pYawBone) m_pYawBone->SetRotRel(tVect3(0.0f, angles.y, 0.0f));
    // With two pitch bones each takes half the pitch, and the second one the lean.
    float pitch = angles.x;
    if (m_pPitch2Bone)
    {
        pitch = WrapHumanAngle(angles.x) * 0.5f;
        const tVect3 current = m_pPitch2Bone->GetRotRelAngles();
        m_pPitch2Bone->SetRotRel(tVect3(current.x, pitch, angles.z));
    }
    if (m_pPitchBone)
    {
        const tVect3 current = m_pPitchBone->GetRotRelAngles();
        m_pPitchBone->SetRotRel(tVect3(-pitch, current.y, current.z));
    }
}
