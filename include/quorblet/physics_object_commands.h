// Movement commands as free functions (each forwards to the body's command; the float is not
// used), and the aim at a moving target.
#pragma once

#include "quorblet/matrix.h"

class cPhysicsObject;

void USER_STOP(cPhysicsObject* body);
void USER_FORCE_STOP(cPhysicsObject* body);
void USER_MOVE(cPhysicsObject* body, const tVect3& v);
void USER_WALK_FORWARD(cPhysicsObject* body, const tVect3& dir, float);
void USER_WALK_BACKWARD(cPhysicsObject* body, const tVect3& dir, float);
void USER_WALK_STRAFE_LEFT(cPhysicsObject* body, const tVect3& dir, float);
void USER_WALK_STRAFE_RIGHT(cPhysicsObject* body, const tVect3& dir, float);
void USER_RUN_FORWARD(cPhysicsObject* body, const tVect3& dir, float);
void USER_RUN_BACKWARD(cPhysicsObject* body, const tVect3& dir, float);
void USER_RUN_STRAFE_LEFT(cPhysicsObject* body, const tVect3& dir, float);
void USER_RUN_STRAFE_RIGHT(cPhysicsObject* body, const tVect3& dir, float);
void USER_JUMP(cPhysicsObject* body, const tVect3& dir, float);
void USER_CROUCH(cPhysicsObject* body, const tVect3&, float);
void USER_STAND_UP(cPhysicsObject* body, const tVect3&, float);
void USER_IDLE(cPhysicsObject* body, const tVect3&, float);

// The velocity of length speed that a projectile leaving shooter needs to meet a target at
// target moving with targetVelocity: 0 with aim written, 1 when no such velocity exists (aim
// untouched). A target whose motion cannot be aimed at (its velocity not finite) is aimed at
// where it is now.
int HitMovingTarget(const tVect3& target, const tVect3& shooter, const tVect3& targetVelocity,
                    const float& speed, tVect3& aim);
