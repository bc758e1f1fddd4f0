// cPartHumanLegs: the current clip's velocity as movement of the owner's physics body: turned by
// the legs' angles (or by the torso's pitch while swimming), blended over a clip change, slowed
// while crouching or wading, and steered along a ladder.
#include "quorblet/part_human_legs.h"

#include "quorblet/body_command.h"
#include "quorblet/bone.h"
#include "quorblet/matrix.h"
#include "quorblet/model.h"
#include "quorblet/model_part_machine.h"
#include "quorblet/physics_object.h"

#include "part_human_angles.h"

#include <algorithm>
#include <cmath>

namespace
{
// Seconds on a ladder after which the body is let go.
constexpr float kPartHumanLegsLadderRelease = 0.1f;
// Degrees the climbing direction leans back from the torso's pitch, and its bounds.
constexpr float kPartHumanLegsLadderLean = 30.0f;
constexpr float kPartHumanLegsLadderPitchMax = 89.0f;
constexpr float kPartHumanLegsLadderPitchMin = 1.0f;
// Squared speed below which the body is stopped.
constexpr float kPartHumanLegsStopSpeedSquared = 0.01f;
// Vertical speed from which the clip counts as a jump or fall.
constexpr float kPartHumanLegsJumpSpeed = 0.01f;
// Steps off the ground after which a swimmer is no longer held by it, and while wading.
constexpr unsigned kPartHumanLegsSwimGroundFrames = 50;
constexpr unsigned kPartHumanLegsWadeGroundFrames = 10;
constexpr float kPartHumanLegsCrouchFactor = 0.75f;
constexpr float kPartHumanLegsDiveFactor = 1.5f;
constexpr float kPartHumanLegsWadeFactor = 0.3f;

// The climbing pitch for a torso pitch: leaned back, never flat, never vertical.
float HumanLegsLadderPitch(float torsoPitch)
{
    const float pitch = std::clamp(WrapHumanAngle(-torsoPitch) - kPartHumanLegsLadderLean,
                                   -kPartHumanLegsLadderPitchMax, kPartHumanLegsLadderPitchMax);
    return std::fabs(pitch) < kPartHumanLegsLadderPitchMin ? kPartHumanLegsLadderPitchMin : pitch;
}
} // namespace

tVect3 cPartHumanLegs::BlendedVelocity()
{
    if (!m_bAlignWithTorso) return m_vVelocity;
    if (GetCurrentAnim() && m_fElapsedTime < g_fStopTransition)
    {
        // The speed and the direction move from the last clip's to this one's.
        const float f = m_fElapsedTime / g_fStopTransition;
        const float previous = VectLen(m_vPrevVelocity);
        const float speed = previous + (VectLen(m_vVelocity) - previous) * f;
        tVect3 blended = Unit(m_vPrevVelocity + (m_vVelocity - m_vPrevVelocity) * f) * speed;
        blended.y = m_vVelocity.y;
        return blended;
    }
    SetVelocity(m_vVelocity);
    return m_vVelocity;
}

void cPartHumanLegs::UpdatePhysics()
{
    cObjEntity* owner = m_pModel ? m_pModel->GetOwner() : nullptr;
    cPhysicsObject* body = owner ? owner->GetPhysicsObject() : nullptr;
    if (!m_pMachine || !body) return;
    const tVect3 torso = m_pTorso ? m_pTorso->GetRotAngles() : nullVect;
    tVect3 angles = GetRotAngles();
    if (owner->IsOnLadder())
    {
        if (owner->GetLadderTime() > kPartHumanLegsLadderRelease)
        {
            body->Fly(0);
            owner->SetOnLadder(0);
        }
        else
        {
            if (!body->TestState(PHYS_STATE_FLYING)) body->Fly(1);
            angles.x = HumanLegsLadderPitch(torso.x);
        }
    }
    else if (body->TestState(PHYS_STATE_FLYING))
        return;

    m3x3 turn;
    turn.AnglesToMat3x3(angles.z, angles.x, angles.y);
    // Past the blend, SetVelocity takes the applied velocity as the previous one.
    m_vAppliedVelocity = m_vVelocity;
    m_vAppliedVelocity = BlendedVelocity();
    if (!body->GetPhysManager()) return;
    if (VectLenSquared(m_vAppliedVelocity) <= kPartHumanLegsStopSpeedSquared)
    {
        body->UserStop();
        return;
    }

    tVect3 v = m_vAppliedVelocity;
    const bool inWater = body->TestState(PHYS_STATE_IN_WATER);
    const bool swimming = inWater && !body->OnGroundState(kPartHumanLegsSwimGroundFrames);
    // A swimmer moves where the torso looks.
    if (swimming) turn.AnglesToMat3x3(torso.z, -torso.x, m_fYawOffset + owner->GetAngle().y + torso.y);
    if (m_pMachine->GetCommand() & BODYCMD_CROUCHTOGGLE) v.y *= kPartHumanLegsCrouchFactor;
    if (std::fabs(m_vAppliedVelocity.y) > kPartHumanLegsJumpSpeed)
    {
        v.y *= g_fJumpUp;
        v.x *= g_fJumpFw;
        v.z *= g_fJumpFw;
    }
    v = v * turn;
    if (swimming && v.y < 0.0f) v.y *= kPartHumanLegsDiveFactor;
    if (inWater && body->OnGroundState(kPartHumanLegsWadeGroundFrames) && m_pBaseBone &&
        m_pBaseBone->GetTM()[3][1] + 1.0f < body->GetWaterLevel())
        v = v * kPartHumanLegsWadeFactor;
    body->Move(v);
}
