// cPartHumanLegs: the legs follow the torso. Walking diagonally sets a yaw offset between them;
// a torso turned past the follow limit starts a turning clip, during which the legs swing under it
// at the follow speed and jump whenever it is past the force limit.
#include "quorblet/part_human_legs.h"

#include "quorblet/body_command.h"
#include "quorblet/model_part_machine.h"

#include "part_human_angles.h"

#include <algorithm>
#include <cstring>

namespace
{
// Shares the facing between legs and torso, whose yaw is relative to the legs. Update picks a
// strafe direction, moves the yaw offset towards it, starts or continues a turn and lets
// UpdatePhysics run last, on the new angles. Yaw passes between the parts in equal and opposite
// amounts, so the view stays put: legs at 100 and torso at 30 become 110 and 20 after a step of
// 10. With m_bAlignWithTorso off, the legs take the commanded yaw directly instead.
bool HumanLegsStateBegins(const cBodyStateMachine& machine, const char* prefix)
{
    const char* state = machine.GetCurrentState();
    return state && std::strncmp(state, prefix, std::strlen(prefix)) == 0;
}

bool HumanLegsStateIsSet(const cBodyStateMachine& machine)
{
    const char* state = machine.GetCurrentState();
    return state && *state;
}

bool HumanLegsStateIs(const cBodyStateMachine& machine, const char* name)
{
    const char* state = machine.GetCurrentState();
    return state && std::strcmp(state, name) == 0;
}
void HumanLegsSetYaw(cModelPart& part, float yaw)
{
    tVect3 angles = part.GetRotAngles();
    angles.y = yaw;
    part.SetRotAngles(angles);
}

// Reads and writes through the part's virtual-looking accessors, which for the legs means the
// owner's angle; the sum is not wrapped.
void HumanLegsAddYaw(cModelPart& part, float delta)
{
    HumanLegsSetYaw(part, part.GetRotAngles().y + delta);
}
} // namespace

// Compares only the start of the state name, so TurnLeft and TurnRight both count.
int cPartHumanLegs::AmITurning() const
{
    return m_pMachine && HumanLegsStateBegins(*m_pMachine, "Turn");
}

// A state whose name begins with Crouch leads to the crouching idle, so a turn that ends does not
// make the body stand up.
void cPartHumanLegs::GotoIdle()
{
    if (!m_pMachine) return;
    if (!HumanLegsStateBegins(*m_pMachine, "Crouch"))
    {
        m_pMachine->GotoState("Idle");
        return;
    }
    // Scripts name the crouching idle either way.
    if (!m_pMachine->GotoState("CrouchIdle")) m_pMachine->GotoState("IdleCrouch");
}

// Forward with left gives -1 and forward with right gives 1; moving backward swaps them. Strafing
// without forward or backward gives 0, and holding left and right together while walking keeps the
// current direction.
void cPartHumanLegs::UpdateStrafeDirection(uint32_t command)
{
    const bool forward = command & BODYCMD_FORWARD;
    const bool backward = command & BODYCMD_BACKWARD;
    const bool left = command & BODYCMD_STRAFELEFT;
    const bool right = command & BODYCMD_STRAFERIGHT;
    int direction = m_nStrafeDirection;
    // Walking backwards the legs turn the other way round.
    if (direction != -1 && forward && left && !right)
        direction = -1;
    else if (direction != 1 && forward && right && !left)
        direction = 1;
    else if (direction != 1 && backward && left && !right)
        direction = 1;
    else if (direction != -1 && backward && right && !left)
        direction = -1;
    else if ((direction != 0 && !left && !right) || (!forward && !backward))
        direction = 0;
    else
        return;
    m_nStrafeDirection = direction;
    // The transition clock starts again here; the branch that keeps the direction has already
    // returned.
    m_fTransitionTime = 0.0f;
}

// Moves the offset towards its target at a steady rate. With dt 0.05 the step is 0.05 / 0.25 =
// 0.2, or 9 of 45 degrees, so a full swing takes five such updates. The min and max stop it at the
// target.
void cPartHumanLegs::UpdateYawOffset(float dt)
{
    const float target = static_cast<float>(m_nStrafeDirection) * g_fYawAdjust;
    if (m_fYawOffset == target) return;
    m_fTransitionTime += dt;
    m_fTransitionStep = dt / g_fYawTransition;
    const float move = m_fTransitionStep * g_fYawAdjust;
    float offset = m_fYawOffset;
    if (m_nStrafeDirection < 0)
        offset = std::max(offset - move, target);
    else if (m_nStrafeDirection > 0)
        offset = std::min(offset + move, target);
    else
        offset = offset > 0.0f ? std::max(offset - move, 0.0f) : std::min(offset + move, 0.0f);
    // The change left after clamping, so legs and torso turn by exactly what the offset gained.
    // Needs m_pTorso, which Update checks beforehand.
    const float delta = offset - m_fYawOffset;
    m_fYawOffset = offset;
    if (delta == 0.0f) return;
    // The upper body keeps its facing while the legs turn.
    HumanLegsAddYaw(*this, delta);
    HumanLegsAddYaw(*m_pTorso, -delta);
}

// From an idle state a turn starts only past the follow limit: with a limit of 60, a yaw of -70
// starts a left turn and 50 starts none. In other named states that do not begin with Turn, the
// legs are aligned at once.
void cPartHumanLegs::StartTurn(float torsoYaw)
{
    if (HumanLegsStateIs(*m_pMachine, "Idle"))
    {
        if (torsoYaw < -m_fFollowLimit)
            m_pMachine->GotoState("TurnLeft");
        else if (torsoYaw > m_fFollowLimit)
            m_pMachine->GotoState("TurnRight");
    }
    else if (HumanLegsStateIs(*m_pMachine, "IdleCrouch"))
    {
        if (torsoYaw < -m_fFollowLimit)
            m_pMachine->GotoState("CrouchTurnLeft");
        else if (torsoYaw > m_fFollowLimit)
            m_pMachine->GotoState("CrouchTurnRight");
    }
    else if (HumanLegsStateIsSet(*m_pMachine) && !HumanLegsStateBegins(*m_pMachine, "Turn"))
        ForceAlign();
}

void cPartHumanLegs::Turn(float torsoYaw, float dt)
{
    if (torsoYaw == 0.0f)
    {
        GotoIdle();
        return;
    }
    // Beyond the force limit the legs jump so that the torso stands exactly at it.
    const float sign = torsoYaw < 0.0f ? -1.0f : 1.0f;
    // The distance without its sign, so left and right share the arithmetic below. With a force
    // limit of 90 and a yaw of -100 the step is 10: the torso goes to -90 and the legs turn by
    // -10.
    const float away = sign * torsoYaw;
    float step = 0.0f;
    if (away > m_fForceLimit)
        step = away - m_fForceLimit;
    else
    {
        // Once started, the turn runs on to zero, not just back to the follow limit. At speed 180
        // and dt 0.1 the step is 18; with only 12 degrees left it is cut to 12 and the legs go
        // idle.
        step = dt * m_fFollowSpeed;
        if (away - step < 0.0f)
        {
            step = away;
            GotoIdle();
        }
    }
    HumanLegsSetYaw(*m_pTorso, torsoYaw - sign * step);
    HumanLegsAddYaw(*this, sign * step);
}

void cPartHumanLegs::Update(float dt)
{
    cModelPart::Update(dt);
    if (!m_pTorso || !m_pTorso->GetBodyStateMachine() || !m_pMachine) return;
    if (!m_bAlignWithTorso)
    {
        m_pMachine->SetRotation(nullVect);
        UpdatePhysics();
        return;
    }
    UpdateStrafeDirection(m_pMachine->GetCommand());
    UpdateYawOffset(dt);
    // Read after UpdateYawOffset, which may just have changed the torso's yaw.
    const float torsoYaw = WrapHumanAngle(m_pTorso->GetRotAngles().y);
    StartTurn(torsoYaw);
    // StartTurn may have entered the turning state just now, so the first step falls in the same
    // update.
    if (AmITurning()) Turn(torsoYaw, dt);
    UpdatePhysics();
}

int cPartHumanLegs::SetCommand(tBodyCommand& command)
{
    cModelPart::SetCommand(command);
    if (!m_pTorso || !m_pMachine) return 1;
    if (!m_bAlignWithTorso)
    {
        // The legs turn with the view alone; the machine's yaw is used up here.
        HumanLegsSetYaw(*this, WrapHumanAngle(WrapHumanAngle(GetRotAngles().y) + command.m_vRotation.y));
        tVect3 rotation = m_pMachine->GetRotation();
        rotation.y = 0.0f;
        m_pMachine->SetRotation(rotation);
    }
    else
        StartTurn(WrapHumanAngle(m_pTorso->GetRotAngles().y));
    // Physics runs here as well as in Update, so a new command moves the body without waiting for
    // the next frame.
    UpdatePhysics();
    return 1;
}

// Aligns in one jump while the strafe offset stays between the parts. With legs at 10, torso at 50
// and offset 45, yaw is 95: the torso goes to -45 and the legs to 105, and the sum stays 60.
void cPartHumanLegs::ForceAlign()
{
    if (!m_pTorso || !m_bAlignWithTorso) return;
    const float yaw = WrapHumanAngle(m_pTorso->GetRotAngles().y + m_fYawOffset);
    if (yaw != 0.0f)
    {
        HumanLegsSetYaw(*m_pTorso, -m_fYawOffset);
        HumanLegsAddYaw(*this, yaw);
    }
    if (AmITurning()) GotoIdle();
}
