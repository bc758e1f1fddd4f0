// cPhysObj: gravity and mass, force and torque sums, the semi-implicit Euler step, rotation,
// impulses, speed limits and the state snapshots.
#include "quorblet/physics_object_data.h"

#include "quorblet/phys_math.h"
#include "quorblet/physics_object_world.h"

#include "phys_constants.h"

#include <cmath>

namespace
{
// Moves a body through one step: Update sums the instant, permanent and user forces and their
// torques, then integration turns them into speed, position and orientation and clears what was
// used up. The forces must therefore be summed before each integration. An inverse mass of zero
// marks an immovable body throughout, with no gravity and no response to force. SaveState and
// RestoreState work beside the step on two snapshots that trade places.
void QuantiseVector(tVect3& v)
{
    v.x = PhysQuantise(v.x);
    v.y = PhysQuantise(v.y);
    v.z = PhysQuantise(v.z);
}

// 1 / d for a positive finite d whose reciprocal is finite too.
bool Reciprocal(float d, float& out)
{
    // The negated test also rejects NaN. A tiny positive value can still overflow to infinity,
    // which the last check catches.
    if (!(d > 0.0f) || !std::isfinite(d)) return false;
    out = 1.0f / d;
    return std::isfinite(out);
}

// Shortens the vector but keeps its direction: (30, 40, 0) with limit 24 is scaled by 0.48 to
// (14.4, 19.2, 0).
void ClampLength(tVect3& v, float limit)
{
    if (!(VectLenSquared(v) > limit * limit)) return;
    const float length = VectLen(v);
    if (length > limit) v *= limit / length;
}
} // namespace

void cPhysObj::InstallGravity()
{
    const tVect3 gravity = invMass != 0.0f ? tVect3(0.0f, mass * world.gravity, 0.0f) : nullVect;
    // The first call reserves two slots and later calls reuse them, so base and derived
    // constructors can both come through here without filling the list.
    if (gravityForceId == -1)
        gravityForceId = AddPermForce(gravity);
    else
        ModifyPermForce(gravityForceId, gravity);
    if (secondForceId == -1)
        secondForceId = AddPermForce(nullVect);
    else
        ModifyPermForce(secondForceId, nullVect);
}

void cPhysObj::ComputeMassProperties()
{
    if (invMass != 0.0f) mass = 1.0f / invMass;
    InstallGravity();
}

void cPhysObj::Update(float dt)
{
    ComputeForcesAndTorques();
    Integrate(dt);
}

void cPhysObj::ComputeForcesAndTorques()
{
    // A frozen body keeps the sums of its last computation, and Integrate skips it as well.
    if (flags & PHYS_STATE_FROZEN) return;
    ComputeForces();
    ComputeTorques();
}

void cPhysObj::SumPermForces()
{
    permForceSum = nullVect;
    for (int i = 0; i < permForceCount; ++i)
        permForceSum += permForces[i].force;
}

void cPhysObj::SumInstForces()
{
    instForceSum = nullVect;
    for (int i = 0; i < instForceCount; ++i)
        instForceSum += instForces[i].force;
}

void cPhysObj::SumPermTorques(const tVect3& centre)
{
    permTorqueSum = nullVect;
    for (int i = 0; i < permForceCount; ++i)
        permTorqueSum += Cross(permForces[i].point - centre, permForces[i].force);
}

void cPhysObj::SumInstTorques(const tVect3& centre)
{
    instTorqueSum = nullVect;
    for (int i = 0; i < instForceCount; ++i)
        instTorqueSum += Cross(instForces[i].point - centre, instForces[i].force);
}

// User callbacks run on each call, and GetLinearAcceleration and ComputeForceCentre also come
// through here, so a callback may run more than once in a step. It is given the fixed
// PHYS_DELTA_TIME, not the step's own length.
void cPhysObj::ComputeForces()
{
    SumInstForces();
    SumPermForces();
    force = instForceSum + permForceSum;
    for (int i = 0; i < userForceCount; ++i)
    {
        tVect3 userForce = nullVect;
        tVect3 second = nullVect;
        userForces[i].callback(this, PHYS_DELTA_TIME, userForce, second, userForces[i].data);
        force += userForce;
    }
}

void cPhysObj::ComputeTorques()
{
    SumInstTorques(nullVect);
    SumPermTorques(nullVect);
    torque = instTorqueSum + permTorqueSum;
}

void cPhysObj::GetLinearAcceleration(tVect3& out)
{
    ComputeForces();
    out = invMass * force;
}

void cPhysObj::GetAngularAcceleration(tVect3& out)
{
    ComputeTorques();
    out = torque * invInertia;
}

void cPhysObj::ComputeForceCentre()
{
    forceCentre = nullVect;
    for (int i = 0; i < permForceCount; ++i)
        forceCentre += VectLen(permForces[i].force) * permForces[i].point;
    for (int i = 0; i < instForceCount; ++i)
        forceCentre += VectLen(instForces[i].force) * instForces[i].point;
    ComputeForces();
    const float length = VectLen(force);
    if (length > 0.0f) forceCentre /= length;
}

void cPhysObj::Integrate(float dt)
{
    if (flags & PHYS_STATE_FROZEN) return;
    IntegrateStep(dt);
}

// Speed is updated before position, so the move uses the new speed: from rest, with acceleration
// -10 and dt 0.02, speed becomes -0.2 and position changes by -0.004. speedIncrement is already a
// speed and is not scaled by dt.
void cPhysObj::IntegrateStep(float dt)
{
    lastStep = dt;
    linVel += invMass * force * dt;
    angVel += (torque * invInertia) * dt;
    linVel += speedIncrement;
    QuantiseVector(linVel);
    QuantiseVector(angVel);
    // Has to come before the move, or one step could carry the body further than its limits allow.
    ClampSpeeds(0, 12.0f, 5.0f);
    position += dt * linVel;
    lastPosition = position;
    lastLinVel = linVel;
    Rotate(dt * angVel);
    ClearStepForces();
}

// Permanent forces stay in their list; only what was meant for a single step is cleared.
void cPhysObj::ClearStepForces()
{
    instForceCount = 0;
    force = nullVect;
    torque = nullVect;
    speedIncrement = nullVect;
}

// The limits come from SetSpeedLimits; the two unnamed arguments have no effect, and a nonzero
// flag turns the clamp off.
void cPhysObj::ClampSpeeds(int flag, float, float)
{
    if (flag != 0) return;
    ClampLength(linVel, maxLinSpeed);
    ClampLength(angVel, maxAngSpeed);
}

// Acts above a speed of 2.5 and takes 2 percent per call, whatever the step length.
void cPhysObj::DampLinearSpeed()
{
    if (VectLenSquared(linVel) > 6.25f) linVel *= 0.98f;
}

void cPhysObj::DampAngularSpeed()
{
    if (VectLenSquared(angVel) > 6.25f) angVel *= 0.97f;
}

void cPhysObj::Rotate(const tVect3& rotationVector)
{
    // Only this stored copy is cut to roundDecimals; the turn below uses the full vector.
    lastRotationVec = rotationVector;
    RoundVector(lastRotationVec, roundDecimals);
    // A zero turn leaves the orientation exactly as it is.
    if (!(rotationVector == nullVect))
    {
        m3x3 turn;
        RotationFromVector(rotationVector, turn);
        orientation = orientation * turn;
    }
    UpdateWorldInertia();
}

void cPhysObj::UpdateWorldInertia()
{
    if (invMass == 0.0f) return;
    float d[3];
    for (int i = 0; i < 3; ++i)
    {
        // Without a usable inertia on every axis the body does not turn.
        if (!Reciprocal(bodyInertia[i][i], d[i]))
        {
            invInertia = kZero3x3;
            return;
        }
    }
    // Rows of the orientation are the body axes: a world torque t turns into body axes as
    // t * R^T, is divided by the inertia there and turns back with R: R^T D R.
    const m3x3& r = orientation;
    // For an unturned body this is just the reciprocals on the diagonal. It must be redone after
    // every change of orientation, since the body's inertia is fixed to its own axes.
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            invInertia[a][b] = r[0][a] * d[0] * r[0][b] + r[1][a] * d[1] * r[1][b] + r[2][a] * d[2] * r[2][b];
}

void cPhysObj::SetMass(float m)
{
    constexpr float kMinMass = 0.00001f;
    // The negated test sends NaN this way too, along with negative and tiny masses.
    if (!(m > kMinMass))
    {
        invMass = 0.0f;
        mass = 0.0f;
        bodyInertia = kZero3x3;
        invInertia = kZero3x3;
        supportLevel = 0;
        ModifyPermForce(gravityForceId, nullVect);
        return;
    }
    // New mass over old, so it must be taken before invMass is overwritten below. Going from 2 to
    // 6 gives 3: inertia and gravity triple, and the inverse inertia falls to a third.
    const float ratio = m * invMass;
    if (invMass > 0.0f)
    {
        bodyInertia = bodyInertia * ratio;
        invInertia = invInertia * (1.0f / ratio);
    }
    // An immovable body has no gravity to rescale: it gets the gravity of its new mass.
    const tVect3 gravity =
        invMass > 0.0f ? GetPermForce(gravityForceId) * ratio : tVect3(0.0f, m * world.gravity, 0.0f);
    ModifyPermForce(gravityForceId, gravity);
    invMass = 1.0f / m;
    mass = m;
}

// The point is an offset from the body's centre, as it goes straight into the cross product.
void cPhysObj::AddImpulse(const tVect3& impulse, int asForce, const tVect3& point, int record)
{
    if (!asForce)
    {
        linVel += invMass * impulse;
        angVel += Cross(point, impulse) * invInertia;
        if (!record) return;
        lastImpulse = VectLen(impulse);
        AccumulateDamage(lastImpulse, 0, 1);
        return;
    }
    // As a force over the last step's length, so that the next integration gives the impulse.
    if (lastStep > 0.0f) AddInstForce(impulse / lastStep, point);
    if (!record) return;
    lastHitStrength = VectLen(impulse);
    // With asForce set, AccumulateDamage returns at once, so this branch records the hit's
    // strength but adds no damage.
    AccumulateDamage(lastHitStrength, 1, 1);
}

void cPhysObj::SwapStates()
{
    cPhysObjState* swap = curState;
    curState = prevState;
    prevState = swap;
}

void cPhysObj::SaveState()
{
    // Swapping first leaves the previous save in prevState and overwrites the older one.
    SwapStates();
    curState->linVel = linVel;
    curState->angVel = angVel;
    curState->position = position;
    curState->orientation = orientation;
    curState->refOrientation = refOrientation;
    curState->invInertia = invInertia;
    curState->supportLevel = supportLevel;
}

// Goes back to the save before the latest: after saving A and then B, it restores A. Only the pose
// returns; speeds and support level stay as they are.
void cPhysObj::RestoreState()
{
    position = prevState->position;
    orientation = prevState->orientation;
    refOrientation = prevState->refOrientation;
}
