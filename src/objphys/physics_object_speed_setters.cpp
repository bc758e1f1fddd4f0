// cPhysicsObject: setters of the movement tuning shared by every controlled body. A value
// outside its range, or not a number, is ignored.
#include "quorblet/physics_object.h"

#include <algorithm>

namespace
{
void SetIf(float& field, float v, bool accepted)
{
    if (accepted) field = v;
}
} // namespace

void cPhysicsObject::SetForwardSpeed(float v)
{
    SetIf(speed.forward, v, v > 0.0f);
}

void cPhysicsObject::SetBackwardSpeed(float v)
{
    SetIf(speed.backward, v, v > 0.0f);
}

void cPhysicsObject::SetStrafeSpeed(float v)
{
    SetIf(speed.strafe, v, v > 0.0f);
}

void cPhysicsObject::SetJumpSpeed(float v)
{
    SetIf(speed.jump, v, v > 0.0f);
}

void cPhysicsObject::SetRunCoef(float v)
{
    SetIf(speed.runCoef, v, v > 1.0f);
}

void cPhysicsObject::SetCrouchRunCoef(float v)
{
    SetIf(speed.crouchRunCoef, v, v > speed.crouchCoef && v < 1.0f);
}

void cPhysicsObject::SetStrafeRunCoef(float v)
{
    SetIf(speed.strafeRunCoef, v, v > 1.0f);
}

void cPhysicsObject::SetOnAirCoef(float v)
{
    SetIf(speed.onAirCoef, v, v > 0.0f && v < 0.5f);
}

void cPhysicsObject::SetCrouchCoef(float v)
{
    SetIf(speed.crouchCoef, v, v > 0.0f && v < 1.0f);
}

void cPhysicsObject::SetAcceleration(float v)
{
    if (!(v > 0.0f)) return;
    // A ramp step beyond either walking speed is taken as the larger of the two.
    speed.acceleration =
        v <= speed.forward && v <= speed.backward ? v : std::max(speed.forward, speed.backward);
}

void cPhysicsObject::SetStrafeAcceleration(float v)
{
    SetIf(speed.strafeAcceleration, v, v > 0.0f && v <= speed.strafe);
}
