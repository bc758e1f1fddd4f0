// cPhysicsObject: movement commands. Each leaves inputs on the body and registers it with its
// manager, which turns them into speed every step; stops take it out again.
#include "quorblet/physics_object.h"

#include "physics_object_input.h"
#include "physics_object_move_types.h"

namespace
{

// Accepts one direction, or forward or backward combined with left or right. Opposite pairs and an
// empty value are refused.
bool IsAcceptedMoveType(int t)
{
    switch (t)
    {
    case kMoveForward:
    case kMoveBackward:
    case kMoveLeft:
    case kMoveRight:
    case kMoveForward | kMoveLeft:
    case kMoveBackward | kMoveLeft:
    case kMoveForward | kMoveRight:
    case kMoveBackward | kMoveRight:
        return true;
    default:
        return false;
    }
}
} // namespace

// Shared by the walk and run commands. The caller passes the input to set and its opposite, so one
// body cannot be sent both ways along an axis.
void cPhysicsObject::GiveDirection(float& chosen, float& opposite, float run, const tVect3& dir,
                                   int32_t typeBit)
{
    if (!IsWalkerKind() || !PhysAcceptsVector(dir, "movement command")) return;
    // An axis already in use keeps its first command: RunForward after WalkForward changes nothing
    // until the inputs are cleared.
    if (chosen + opposite != 0.0f) return;
    opposite = 0.0f;
    // There is one run input for all directions, so the last accepted command decides it for both
    // axes.
    cmdRun = run;
    chosen = 1.0f;
    moveDir = dir;
    // Marks the input as not yet turned into speed. Idle and UserStop test this flag, so they do
    // not discard a command that is still waiting.
    physData->flags &= ~PHYS_STATE_SPEED_APPLIED;
    // Bits add up here, so forward followed by left gives the diagonal; SetMoveType replaces them
    // instead.
    moveType |= typeBit;
    if (physManager) physManager->AddObject2ActivateByPlayer(this);
}

void cPhysicsObject::WalkForward(const tVect3& dir)
{
    GiveDirection(cmdForward, cmdBackward, 0.0f, dir, kMoveForward);
}

void cPhysicsObject::WalkBackward(const tVect3& dir)
{
    GiveDirection(cmdBackward, cmdForward, 0.0f, dir, kMoveBackward);
}

void cPhysicsObject::WalkStrafeLeft(const tVect3& dir)
{
    GiveDirection(cmdStrafeLeft, cmdStrafeRight, 0.0f, dir, kMoveLeft);
}

void cPhysicsObject::WalkStrafeRight(const tVect3& dir)
{
    GiveDirection(cmdStrafeRight, cmdStrafeLeft, 0.0f, dir, kMoveRight);
}

void cPhysicsObject::RunForward(const tVect3& dir)
{
    GiveDirection(cmdForward, cmdBackward, 1.0f, dir, kMoveForward);
}

void cPhysicsObject::RunBackward(const tVect3& dir)
{
    GiveDirection(cmdBackward, cmdForward, 1.0f, dir, kMoveBackward);
}

void cPhysicsObject::RunStrafeLeft(const tVect3& dir)
{
    GiveDirection(cmdStrafeLeft, cmdStrafeRight, 1.0f, dir, kMoveLeft);
}

void cPhysicsObject::RunStrafeRight(const tVect3& dir)
{
    GiveDirection(cmdStrafeRight, cmdStrafeLeft, 1.0f, dir, kMoveRight);
}

void cPhysicsObject::Jump(const tVect3& dir)
{
    // A second jump is refused while the first is still held in cmdJump. An accepted one replaces
    // moveDir, also for a walk in progress.
    if (!IsWalkerKind() || !PhysAcceptsVector(dir, "Jump") || cmdJump != 0.0f) return;
    cmdJump = 1.0f;
    moveDir = dir;
    physData->flags &= ~PHYS_STATE_SPEED_APPLIED;
    if (physManager) physManager->AddObject2ActivateByPlayer(this);
}

void cPhysicsObject::Crouch()
{
    // Acts from the standing value of exactly 1, so repeated calls do nothing. The coefficient
    // comes from the speed table shared by all bodies.
    if (!IsWalkerKind() || crouchCoef != 1.0f) return;
    crouchCoef = speed.crouchCoef;
    physData->flags &= ~PHYS_STATE_SPEED_APPLIED;
    if (physManager) physManager->AddObject2ActivateByPlayer(this);
}

void cPhysicsObject::StandUp()
{
    // The counterpart of Crouch: it needs a coefficient below 1 and puts back exactly 1, which
    // Crouch tests for.
    if (!IsWalkerKind() || !(crouchCoef < 1.0f)) return;
    crouchCoef = 1.0f;
    physData->flags &= ~PHYS_STATE_SPEED_APPLIED;
    if (physManager) physManager->AddObject2ActivateByPlayer(this);
}

void cPhysicsObject::Idle()
{
    // Waits until the last input has become speed and no points are left; before that the call has
    // no effect.
    if (!(physData->flags & PHYS_STATE_SPEED_APPLIED) || pointCount != 0) return;
    rampForward = rampBackward = rampLeft = rampRight = 0.0f;
    physData->flags |= PHYS_STATE_AT_DESTINATION;
    if (physManager) physManager->RemoveObjectFromObject2ActivateByPlayerList(this, 0);
}

void cPhysicsObject::UserStop()
{
    if (physData->flags & PHYS_STATE_MOVE_APPLIED)
    {
        moveVector = nullVect;
        if (physManager) physManager->RemoveObjectFromMovedList(this);
        return;
    }
    // Inputs not yet turned into speed, or points still to reach, keep the body going.
    if (!(physData->flags & PHYS_STATE_SPEED_APPLIED) || pointCount != 0) return;
    ClearCommands(1);
    pointCount = 0;
    physData->flags |= PHYS_STATE_AT_DESTINATION;
    if (physManager) physManager->RemoveObjectFromObject2ActivateByPlayerList(this, 0);
}

// Unlike UserStop this drops everything at once. pointCount must be zeroed before Idle, which
// returns early while points remain. The flags are set even without a manager.
void cPhysicsObject::ForceStop()
{
    ClearCommands(1);
    pointCount = 0;
    Idle();
    physData->flags |= PHYS_STATE_AT_DESTINATION | PHYS_STATE_MOVE_APPLIED;
    if (!physManager) return;
    physManager->RemoveObjectFromMovedList(this);
    physManager->RemoveObjectFromObject2ActivateByPlayerList(this, 0);
}

void cPhysicsObject::Move(const tVect3& v)
{
    // One move at a time: until the pending one is applied, further moves are ignored.
    if (!(physData->flags & PHYS_STATE_MOVE_APPLIED) || !PhysAcceptsVector(v, "Move")) return;
    physData->flags &= ~PHYS_STATE_MOVE_APPLIED;
    tVect3 along = v;
    if (physData->flags & PHYS_STATE_SLIDE_ON_CONTACTS)
        for (int i = 0; i < physData->contactCount; ++i)
        {
            const tPhysContact& c = physData->contacts[i];
            // For contacts without another body, the part along the normal is taken out so that
            // the move slides: (1, -2, 0) against normal (0, 1, 0) becomes (1, 0, 0). Contacts are
            // handled in turn, each on the result of the last.
            if (c.otherIndex == -1) along -= Dot(along, c.normal) * c.normal;
        }
    // A move leaves the jump request alone: only a jump sets it.
    moveVector = along;
    if (physManager) physManager->AddObject2Move(this);
}

void cPhysicsObject::SetMoveType(int t)
{
    // A combination that is not accepted becomes 0, which makes SetCommand clear all direction
    // inputs.
    moveType = IsAcceptedMoveType(t) ? t : 0;
    SetCommand();
}

void cPhysicsObject::SetCommand()
{
    // The run input survives, so a change of direction keeps running, but a waiting jump is
    // dropped.
    ClearCommands(0);
    if (moveType & kMoveForward) cmdForward = 1.0f;
    if (moveType & kMoveBackward) cmdBackward = 1.0f;
    if (moveType & kMoveLeft) cmdStrafeLeft = 1.0f;
    if (moveType & kMoveRight) cmdStrafeRight = 1.0f;
    ComputeMoveDir();
}

// Leaves moveType alone; it clears the inputs and the direction, and the run input on request.
void cPhysicsObject::ClearCommands(int withRun)
{
    cmdForward = cmdBackward = cmdStrafeLeft = cmdStrafeRight = cmdJump = 0.0f;
    moveDir = nullVect;
    if (withRun) cmdRun = 0.0f;
}
