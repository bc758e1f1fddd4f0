// cCarry: a held body follows a holder body. Every step the held body is put at the target plus
// its offset turned by the frame, moves at the holder's speed, does not spin and does not fall,
// until it is released or thrown along the frame's third axis. It uses neither bodyA nor bodyB
// and writes nothing to saves.
#pragma once

#include "quorblet/physics_object_joint.h"

class cCarry : public cConstraint
{
public:
    void ComputeConstraints() override;
    void ApplyConstraints() override;

    virtual void Follow();
    // A new target; angles (degrees: x pitch, y yaw, z roll) give the frame.
    virtual void SetOffset(const tVect3& newTarget, const tVect3& angles, const tVect3& newAim);
    virtual void Grab(cPhysicsObject* newHolder, cPhysicsObject* body, const tVect3& newTarget,
                      const tVect3& angles);
    // The angles of the direction from the target to the held body; always 0.
    virtual int GetAngles(tVect3& out);
    virtual void Attach(cPhysicsObject* body);
    virtual void Release();
    // An impulse of kThrowImpulse along the frame's third axis, then Release.
    virtual void Throw();

    static constexpr float kThrowImpulse = 30.0f;

    cPhysicsObject* held = nullptr;
    cPhysicsObject* holder = nullptr;
    int32_t collidedThisStep = 0;
    tVect3 offset = nullVect;
    tVect3 target = nullVect;
    tVect3 lastAngles = nullVect;
    m3x3 carryFrame = i3x3;
    int32_t collidedBeforeStep = 1;
    tVect3 aim = nullVect;
};
