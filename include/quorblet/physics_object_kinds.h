// The physics data kinds besides the box: the static body (kind 0: immovable, moves only by the
// speeds it is given and carries what rests on it), the pusher (kind 1: never moves, pushes what
// touches it along the speed it was given), the upright cylinder (kind 5: never turns) and the
// sphere (kind 6: rolls and spins).
#pragma once

#include "quorblet/physics_object_data.h"

class cPhysObjStatic : public cPhysObj
{
public:
    cPhysObjStatic();

    void ComputeMassProperties() override;
    void ComputeForcesAndTorques() override {}
    void Integrate(float dt) override;
    void SolveColisions(cPhysObj* other, _tColision& col, const tVect3& surfaceSpeed) override;
    void SetMass(float) override {}
    int TestStop() override;
    void ResetLevelFromGround() override { supportLevel = 0; }
    int GetSupportLevel() const override { return 0; }
    void SetSupportLevel(int) override {}
    void StopMotion(int) override { flags &= ~PHYS_STATE_ACTIVE; }
};

class cPhysObjPusher : public cPhysObjStatic
{
public:
    cPhysObjPusher();

    void ComputeMassProperties() override;
    void Integrate(float) override {}
    // Also keeps the push: the speed's direction and length.
    void SetLinearSpeed(const tVect3& v) override;
    void SolveColisions(cPhysObj* other, _tColision& col, const tVect3& surfaceSpeed) override;
    int TestStop() override { return !(flags & PHYS_STATE_COLLIDED); }

    tVect3 pushDir = nullVect;
    tVect3 pushDirHorizontal = nullVect; // stored for the host
    float pushSpeed = 0.0f;
};

class cPhysObjCylinder : public cPhysObj
{
public:
    cPhysObjCylinder();
    explicit cPhysObjCylinder(float mass);
    cPhysObjCylinder(float mass, float r, float h);
    cPhysObjCylinder(float mass, float r, float h, const tVect3& startPosition);

    void ComputeMassProperties() override;
    void ComputeForcesAndTorques() override { ComputeForces(); }
    // Linear only, also while FROZEN.
    void Integrate(float dt) override;
    void SolveColisions(cPhysObj* other, _tColision& col, const tVect3& surfaceSpeed) override;
    void SolveWorldColision(_tColision& col, const tVect3& surfaceSpeed) override;
    int TestStop() override;

    float radius = 1.0f;
    float halfHeight = 2.0f;
};

class cPhysObjSphere : public cPhysObj
{
public:
    cPhysObjSphere();
    explicit cPhysObjSphere(float mass);
    cPhysObjSphere(float mass, float r);
    cPhysObjSphere(float mass, float r, const tVect3& startPosition);

    void ComputeMassProperties() override;
    void ComputeForcesAndTorques() override;
    // Also while FROZEN.
    void Integrate(float dt) override;
    void SolveColisions(cPhysObj* other, _tColision& col, const tVect3& surfaceSpeed) override;
    void SolveWorldColision(_tColision& col, const tVect3& surfaceSpeed) override;
    int TestStop() override;

    float radius = 1.0f;
};
