// cPhysObjWalker: the physics data of upright walkers (kind 2) and of the player (a walker with
// PLAYER set). Walkers never turn, are lifted straight up out of floors, slide along walls, lose
// speed to the air only while unsupported, collect damage from hard hits and crushing, and push
// each other by simple momentum rules.
#pragma once

#include "quorblet/physics_object_data.h"

class cPhysObjWalker : public cPhysObj
{
public:
    cPhysObjWalker();
    explicit cPhysObjWalker(float mass);
    cPhysObjWalker(float mass, const tVect3& startPosition);
    cPhysObjWalker(float mass, const tVect3& startPosition, const tVect3& startLinVel);

    // Gravity as every body, a zero second and third force, no inertia; the data's type is 2.
    void ComputeMassProperties() override;
    void Update(float dt) override;
    void ComputeForcesAndTorques() override { ComputeForces(); }
    // Linear only; the air drags only an unsupported walker.
    void Integrate(float dt) override;
    // 0 (or less) makes the walker immovable and weightless.
    void SetMass(float m) override;
    int TestStop() override;
    // Always recorded and always counted as damage; impulses of the pair responses (record 0)
    // count three times.
    void AddImpulse(const tVect3& impulse, int asForce, const tVect3& point, int record) override;
    void AccumulateDamage(const float& strength, int indirect, int record) override;
    void DampLinearSpeed() override;
    // Out of walls along n (marking the wall touch); out of floors straight up.
    void PushOut(_tColision& col, tVect3 surfaceSpeed) override;
    void SeparateBodies(_tColision& col, cPhysObj* other, int& blockedThis, int& blockedOther) override;
    void SolveColisions(cPhysObj* other, _tColision& col, const tVect3& surfaceSpeed) override;
    void SolveWorldColision(_tColision& col, const tVect3& surfaceSpeed) override;

    virtual void SolvePlayerWorldColision(_tColision& col, const tVect3& surfaceSpeed);
    virtual void SolvePlayerPlayerColision(_tColision& col, cPhysObj* other);
    virtual void SolveStaticWalkerColision(_tColision& col, cPhysObj* other);
    virtual void SolvePlayerWalkerColision(_tColision& col, cPhysObj* other);
    virtual void SolveWalkerBodyColision(_tColision& col, cPhysObj* other);
    virtual void SolveWalkerWorldColision(_tColision& col, const tVect3& surfaceSpeed);
    virtual void SolveWalkerWalkerColision(_tColision& col, cPhysObj* other);
    virtual void SolveMovingWorldColision(_tColision& col, cPhysObj* other);
    virtual void SolveWalkerObjectColision(_tColision& col, cPhysObj* other);
    // The impulse that stops a speed v of the walker: -v / invMass (zero for an immovable one).
    virtual void GetStopImpulse(const tVect3& v, tVect3& out) const;

private:
    void WalkerInit();
};
