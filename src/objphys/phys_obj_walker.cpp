// cPhysObjWalker: mass and forces, the linear step, damage, stopping, and the walker's ways out
// of the level and of other bodies.
#include "quorblet/physics_object_walker.h"

#include "quorblet/physics_object_world.h"

#include "phys_constants.h"
#include "phys_obj_math.h"

namespace
{
// Compared after the strength is multiplied by invMass, so this is a change of speed; with record
// 0 the factor of 3 comes first and a change of about 2.6 is enough.
constexpr float kHitDamageThreshold = 7.75f;
constexpr float kDirectHitFactor = 3.0f;
constexpr float kAirDragFactor = 61.3f;
constexpr float kMaxWalkerSpeed = 12.0f;
constexpr float kMaxWalkerSpin = 5.0f;
// The three stop limits are squared speeds: 0.1, 0.5 and 0.25.
constexpr float kCarriedStop2 = 0.01f;
constexpr float kHeldStop2 = 0.25f;
constexpr float kStop2 = 0.0625f;

void Quantise(tVect3& v)
{
    v = {PhysQuantise(v.x), PhysQuantise(v.y), PhysQuantise(v.z)};
}
} // namespace

cPhysObjWalker::cPhysObjWalker() : cPhysObj()
{
    WalkerInit();
}

cPhysObjWalker::cPhysObjWalker(float mass) : cPhysObj(mass)
{
    WalkerInit();
}

cPhysObjWalker::cPhysObjWalker(float mass, const tVect3& startPosition) : cPhysObj(mass, startPosition)
{
    WalkerInit();
}

cPhysObjWalker::cPhysObjWalker(float mass, const tVect3& startPosition, const tVect3& startLinVel)
    : cPhysObj(mass, startPosition, startLinVel)
{
    WalkerInit();
}

void cPhysObjWalker::WalkerInit()
{
    cPhysObjWalker::ComputeMassProperties();
}

void cPhysObjWalker::ComputeMassProperties()
{
    cPhysObj::ComputeMassProperties();
    // -1 marks a slot not taken yet; later calls clear the same force instead of adding another at
    // each recomputation.
    if (thirdForceId == -1)
        thirdForceId = AddPermForce(nullVect);
    else
        ModifyPermForce(thirdForceId, nullVect);
    // Contacts never turn a walker.
    bodyInertia = kZero3x3;
    invInertia = kZero3x3;
    // SolveColisions reads this value to decide that a body may be cast to cPhysObjWalker.
    type = 2;
}

void cPhysObjWalker::Update(float dt)
{
    ComputeForcesAndTorques();
    Integrate(dt);
}

void cPhysObjWalker::SetMass(float m)
{
    // Written as a negation so that a not-a-number mass also makes the walker immovable.
    if (!(m > 0.0f))
    {
        invMass = 0.0f;
        mass = 0.0f;
        ModifyPermForce(gravityForceId, nullVect);
        supportLevel = 0;
        return;
    }
    // An immovable walker has no gravity to rescale: it gets the gravity of its new mass.
    const tVect3 gravity =
        invMass > 0.0f ? GetPermForce(gravityForceId) * (m * invMass) : tVect3(0.0f, m * world.gravity, 0.0f);
    ModifyPermForce(gravityForceId, gravity);
    // Replaced only after the gravity was scaled by the old inverse: from 80 to 100 the force
    // grows by 100 / 80 = 1.25.
    invMass = 1.0f / m;
    mass = m;
}

void cPhysObjWalker::Integrate(float dt)
{
    // Stored first, because DampLinearSpeed reads it below and AddImpulse divides by it until the
    // next step.
    lastStep = dt;
    linVel += invMass * force * dt;
    DampLinearSpeed();
    // Added after the damping, so it counts in full, but before the clamp, so the speed limits
    // cover it too.
    linVel += speedIncrement;
    Quantise(linVel);
    ClampSpeeds(0, kMaxWalkerSpeed, kMaxWalkerSpin);
    lastPosition = position;
    lastLinVel = linVel;
    position += dt * linVel;
    // Instant forces and the increment act for one step only.
    instForceCount = 0;
    speedIncrement = nullVect;
}

void cPhysObjWalker::DampLinearSpeed()
{
    if (supportLevel != PHYS_SUPPORT_NONE || invMass == 0.0f) return;
    linVel -= linVel * (airFriction * kAirDragFactor * invMass * lastStep);
}

void cPhysObjWalker::AddImpulse(const tVect3& impulse, int asForce, const tVect3& point, int record)
{
    const float strength = VectLen(impulse);
    if (!asForce)
    {
        linVel += invMass * impulse;
        lastImpulse = strength;
    }
    else
    {
        // The division gives a force that delivers the whole impulse over a step of the same
        // length: 4 at a step of 0.02 becomes 200. With no step taken there is nothing to divide
        // by, and the impulse adds no force.
        if (lastStep > 0.0f) AddInstForce(impulse / lastStep, point);
        lastHitStrength = strength;
    }
    AccumulateDamage(strength, asForce ? 1 : 0, record);
}

void cPhysObjWalker::AccumulateDamage(const float& strength, int indirect, int record)
{
    float s = record ? strength : strength * kDirectHitFactor;
    if (!(flags & PHYS_STATE_TAKES_DAMAGE)) return;
    s *= invMass;
    // Strength 240 on a mass of 80: with record 0 it is 240 x 3 / 80 = 9 and is added whole; with
    // record set it is 3 and is dropped.
    if (!indirect && s >= kHitDamageThreshold) receivedImpulse += s;
}

int cPhysObjWalker::TestStop()
{
    if (!(flags & (PHYS_STATE_ACTIVE | PHYS_STATE_COLLIDED))) return 1;
    // Includes the increment still waiting for Integrate, so a walker about to be pushed is not
    // put to rest.
    const float next2 = VectLenSquared(linVel + speedIncrement);
    const bool supported = supportLevel < PHYS_SUPPORT_NONE;
    if (invMass == 0.0f)
    {
        if (flags & PHYS_STATE_JOINTED)
        {
            // A jointed walker may stop without support, but only below the lowest of the three
            // limits; otherwise the common test at the end still applies.
            if (next2 < kCarriedStop2) return 1;
        }
        else if (VectLenSquared(linVel) < kHeldStop2 && supported)
            return 1;
    }
    return next2 < kStop2 && supported ? 1 : 0;
}

void cPhysObjWalker::PushOut(_tColision& col, tVect3 surfaceSpeed)
{
    const tVect3 n = col.normal;
    if (n.y < PHYS_FLOOR_NORMAL_Y)
    {
        flags |= PHYS_STATE_WALL_TOUCH;
        cPhysObj::PushOut(col, surfaceSpeed);
        return;
    }
    AddContact(nullptr, n, surfaceSpeed, col.depth, col.point.x, col.point.y, col.point.z);
    // Only the vertical part of the correction: a walker on a slope does not slide down it.
    position.y = GetSurfacePoint(col).y + col.depth * n.y;
    // The depth is used up here, so later work on the same contact does not correct the position
    // twice.
    col.depth = 0.0f;
}

void cPhysObjWalker::SeparateBodies(_tColision& col, cPhysObj* other, int& blockedThis, int& blockedOther)
{
    const float ny = col.normal.y;
    const bool otherIsPlayer = other && (other->flags & PHYS_STATE_PLAYER);
    if (ny < PHYS_FLOOR_NORMAL_Y || (otherIsPlayer && ny > -PHYS_FLOOR_NORMAL_Y))
        flags |= PHYS_STATE_WALL_TOUCH;
    cPhysObj::SeparateBodies(col, other, blockedThis, blockedOther);
}

void cPhysObjWalker::GetStopImpulse(const tVect3& v, tVect3& out) const
{
    // The impulse is -mass x v; an immovable walker gets none instead of a division by zero.
    out = invMass != 0.0f ? -v / invMass : nullVect;
}
