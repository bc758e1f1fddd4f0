// The movement commands as free functions: a null body is ignored.
#include "quorblet/physics_object_commands.h"

#include "quorblet/physics_object.h"

// Lets callers drive a body through free functions that pass each command on to a cPhysicsObject
// method. They keep no state and do nothing for a null body, so a caller need not test for one.
// From USER_WALK_FORWARD on they share one signature, so a single function pointer type can hold
// any of them.
void USER_STOP(cPhysicsObject* body)
{
    if (body) body->UserStop();
}

void USER_FORCE_STOP(cPhysicsObject* body)
{
    if (body) body->ForceStop();
}

void USER_MOVE(cPhysicsObject* body, const tVect3& v)
{
    if (body) body->Move(v);
}

// The unnamed float is accepted for the common signature and has no effect.
void USER_WALK_FORWARD(cPhysicsObject* body, const tVect3& dir, float)
{
    if (body) body->WalkForward(dir);
}

void USER_WALK_BACKWARD(cPhysicsObject* body, const tVect3& dir, float)
{
    if (body) body->WalkBackward(dir);
}

void USER_WALK_STRAFE_LEFT(cPhysicsObject* body, const tVect3& dir, float)
{
    if (body) body->WalkStrafeLeft(dir);
}

void USER_WALK_STRAFE_RIGHT(cPhysicsObject* body, const tVect3& dir, float)
{
    if (body) body->WalkStrafeRight(dir);
}

void USER_RUN_FORWARD(cPhysicsObject* body, const tVect3& dir, float)
{
    if (body) body->RunForward(dir);
}

void USER_RUN_BACKWARD(cPhysicsObject* body, const tVect3& dir, float)
{
    if (body) body->RunBackward(dir);
}

void USER_RUN_STRAFE_LEFT(cPhysicsObject* body, const tVect3& dir, float)
{
    if (body) body->RunStrafeLeft(dir);
}

void USER_RUN_STRAFE_RIGHT(cPhysicsObject* body, const tVect3& dir, float)
{
    if (body) body->RunStrafeRight(dir);
}

void USER_JUMP(cPhysicsObject* body, const tVect3& dir, float)
{
    if (body) body->Jump(dir);
}

// Crouching, standing up and idling need no direction, so both the vector and the float are
// ignored.
void USER_CROUCH(cPhysicsObject* body, const tVect3&, float)
{
    if (body) body->Crouch();
}

void USER_STAND_UP(cPhysicsObject* body, const tVect3&, float)
{
    if (body) body->StandUp();
}

void USER_IDLE(cPhysicsObject* body, const tVect3&, float)
{
    if (body) body->Idle();
}
