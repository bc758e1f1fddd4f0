// cPhysManager: user speeds. Bodies under user or AI control are moved by speeds added to their
// velocity at the start of every step's integration, from the inputs their movement commands
// left on them, bent along the floors they stand on.
#include "quorblet/physics_object_manager.h"

#include "quorblet/physics_object.h"

#include "phys_constants.h"
#include "phys_manager_sets.h"
#include "phys_obj_math.h"

#include <algorithm>

namespace
{
constexpr float kCommandGiven = 0.5f;
constexpr int32_t kLandedSupport = 100;

// The run ramp of one input: built up by the acceleration while running, up to its limit.
float Ramp(float ramp, float command, float runCoef, float acceleration, float speed)
{
    // With runCoef 1.5, a full command and acceleration 0.2, the ramp goes 0.2, 0.3, 0.35 and so
    // on, each step keeping half of the last. At runCoef 1 the limit is 0, so walking builds no
    // ramp.
    const float built = (runCoef - 1.0f) * command * ramp + acceleration * command;
    return std::min(built, speed * (runCoef - 1.0f));
}

// A zero vector comes back unchanged, which avoids dividing by its length.
tVect3 UnitOrZero(const tVect3& v)
{
    return VectLenSquared(v) > 0.0f ? Unit(v) : v;
}
} // namespace

void cPhysManager::AddObject2ActivateByPlayer(cPhysicsObject* body)
{
    // Bodies without the player flag are silently left out.
    if (body && (body->GetPhysData()->flags & PHYS_STATE_PLAYER)) objectsToActivateByPlayer->set->Add(body);
}

void cPhysManager::RemoveObjectFromObject2ActivateByPlayerList(cPhysicsObject* body, int)
{
    if (body) objectsToActivateByPlayer->set->Remove(body);
}

void cPhysManager::AddObject2Move(cPhysicsObject* body)
{
    if (body) movedObjects->set->Add(body);
}

void cPhysManager::RemoveObjectFromMovedList(cPhysicsObject* body)
{
    if (body) movedObjects->set->Remove(body);
}

// Runs at the start of Integrate. A body in both sets receives its command speed and its
// moveVector, which add up in linVel.
void cPhysManager::ApplyUserSpeeds()
{
    for (int32_t slot : PhysSetMembers(objectsToActivateByPlayer))
        ApplyUserSpeeds(slot);
    for (int32_t slot : PhysSetMembers(movedObjects))
    {
        cPhysicsObject* body = objects[slot];
        cPhysObj& data = *body->GetPhysData();
        // controlCoef was set for this step by ActivateUserObjects, so moves in the air are
        // weakened like commands are.
        data.linVel += body->controlCoef * body->moveVector;
        data.flags |= PHYS_STATE_MOVE_APPLIED;
    }
}

void cPhysManager::ApplyUserSpeeds(int32_t slot)
{
    cPhysicsObject* body = BodyAt(slot);
    if (!body) return;
    const tSpeeds& tuning = cPhysicsObject::speed;
    cPhysicsObject& b = *body;
    b.UpdateMovement();
    b.userVelocity = nullVect;
    // Opposite inputs are added here, not subtracted: forward and backward both at 1 give 2 and
    // pass the threshold, and the difference of their speeds is taken further down.
    const float forwardInput = b.cmdForward + b.cmdBackward;
    const float sideInput = b.cmdStrafeLeft + b.cmdStrafeRight;
    float crouch = b.crouchCoef, runForward = 1.0f, runSide = 1.0f;
    // Running is judged on both axes together, movement on each alone: 0.3 forward and 0.3
    // sideways select the run factors, yet neither axis passes 0.5, so nothing moves.
    if (forwardInput + sideInput > kCommandGiven && b.cmdRun != 0.0f)
    {
        runForward = tuning.runCoef;
        runSide = tuning.strafeRunCoef;
        // A crouching body that runs takes crouchRunCoef in place of its own factor.
        if (crouch < 1.0f) crouch = tuning.crouchRunCoef;
    }
    const float control = b.controlCoef * crouch;
    tVect3 wanted = nullVect;
    if (forwardInput > kCommandGiven)
    {
        b.rampForward = Ramp(b.rampForward, b.cmdForward, runForward, tuning.acceleration, tuning.forward);
        b.rampBackward =
            Ramp(b.rampBackward, b.cmdBackward, runForward, tuning.acceleration, tuning.backward);
        const float v =
            tuning.forward * b.cmdForward - tuning.backward * b.cmdBackward + b.rampForward - b.rampBackward;
        // The direction is brought to unit length so that the speed depends on the commands alone.
        wanted += UnitOrZero(b.moveDir) * (v * control);
    }
    else
        b.rampForward = b.rampBackward = 0.0f;
    // Falling to the threshold or below clears both ramps of the axis, so the next run builds up
    // from zero.
    if (sideInput > kCommandGiven)
    {
        b.rampLeft = Ramp(b.rampLeft, b.cmdStrafeLeft, runSide, tuning.strafeAcceleration, tuning.strafe);
        b.rampRight = Ramp(b.rampRight, b.cmdStrafeRight, runSide, tuning.strafeAcceleration, tuning.strafe);
        const float v =
            tuning.strafe * b.cmdStrafeLeft - tuning.strafe * b.cmdStrafeRight + b.rampLeft - b.rampRight;
        // The cross product with yAxis is horizontal, so strafing stays level even when moveDir
        // points up or down. Left counts as positive along it.
        wanted += UnitOrZero(Cross(b.moveDir, yAxis)) * (v * control);
    }
    else
        b.rampLeft = b.rampRight = 0.0f;
    b.userVelocity = wanted;
    // Bending comes before the steepness test, which must judge the direction along the floor: a
    // level request gains its climb only here.
    AdjustMoveDir(body, wanted);

    cPhysObj& data = *b.GetPhysData();
    // Nothing steeper than 45 degrees is walked up.
    if (UnitOrZero(wanted).y > PHYS_FLOOR_NORMAL_Y && !(data.flags & PHYS_STATE_FLYING)) wanted = nullVect;
    // The command is cleared once used, so one command gives one jump. Any upward part of the
    // walking speed is cut so that it does not add to the jump, while a downward part stays.
    if (data.IsOnGround() && b.cmdJump > kCommandGiven)
    {
        data.linVel += yAxis * tuning.jump;
        b.cmdJump = 0.0f;
        wanted.y = std::min(wanted.y, 0.0f);
    }
    data.linVel += wanted;
    data.flags |= PHYS_STATE_SPEED_APPLIED;
}

void cPhysManager::AdjustMoveDir(cPhysicsObject* body, tVect3& w)
{
    const cPhysObj& data = *body->GetPhysData();
    if (data.flags & PHYS_STATE_FLYING) return;
    // Each case starts from this copy of the request, so the bend for a second floor replaces the
    // first one instead of adding to it. A third floor changes nothing; a fourth stops the body.
    const tVect3 wanted = w;
    int floors = 0;
    tVect3 first = nullVect;
    for (int i = 0; i < data.contactCount; ++i)
    {
        const tPhysContact& c = data.contacts[i];
        // Only contacts with the level that are flat enough to stand on count; other bodies and
        // walls do not bend the move.
        if (c.otherIndex != -1 || c.normal.y < PHYS_FLOOR_NORMAL_Y) continue;
        ++floors;
        if (floors == 1)
        {
            first = c.normal;
            // Takes out the part of the speed along the normal. On a floor with normal (-0.6, 0.8,
            // 0), a request of (1, 0, 0) becomes (0.64, 0.48, 0), which runs up the slope at speed
            // 0.8.
            w = wanted - first * Dot(first, wanted);
        }
        else if (floors == 2)
        {
            // Along the crease of the two floors.
            const tVect3 crease = UnitOrZero(Cross(first, c.normal));
            w = crease * Dot(crease, wanted);
        }
        else if (floors >= 4)
            w = nullVect;
    }
}

void cPhysManager::UnApplyUserSpeeds()
{
    for (int32_t slot : PhysSetMembers(objectsToActivateByPlayer))
    {
        cPhysicsObject* body = objects[slot];
        cPhysObj& data = *body->GetPhysData();
        // Bodies on the ground, or with supportLevel at kLandedSupport or above, keep the speed.
        if (!data.IsOnGround() && data.curState->supportLevel < kLandedSupport)
            data.linVel -= body->userVelocity;
    }
}
