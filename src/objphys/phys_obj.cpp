// cPhysObj: construction, parameters, rounding and activation of a body's physics data.
#include "quorblet/physics_object_data.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/physics_object_world.h"

#include <cmath>

namespace
{
// The steps and floors of DecayLimits.
constexpr float kLimitDecay = 0.0075f;
constexpr float kLimitAFloor = 4.0f;
constexpr float kLimitBFloor = 2.5f;
constexpr float kFloorSpeedLimits[2] = {24.0f, 8.0f};
// Truncation keeps values whose scaled magnitude stays below this (the 32-bit range).
constexpr double kRoundRange = 2147483648.0;
} // namespace

// Cuts towards zero rather than rounding to nearest: with 2 decimals 1.239 becomes about 1.23 and
// -1.239 about -1.23. A count outside 0 to 9 has no table entry and leaves the value as it is.
void RoundValue(float& value, int decimals)
{
    static constexpr double kPowersOfTen[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (decimals < 0 || decimals > 9) return;
    const double scale = kPowersOfTen[decimals];
    const double scaled = static_cast<double>(value) * scale;
    // The negated comparison also catches NaN, so NaN, infinities and large values pass through
    // unchanged. With 5 decimals the cut stops at about 21474.8.
    if (!(std::fabs(scaled) < kRoundRange)) return;
    value = static_cast<float>(std::trunc(scaled) / scale);
}

void RoundVector(tVect3& value, int decimals)
{
    RoundValue(value.x, decimals);
    RoundValue(value.y, decimals);
    RoundValue(value.z, decimals);
}

cPhysObj::cPhysObj() : cPhysObj(1.0f) {}

cPhysObj::cPhysObj(float startMass)
{
    CommonInit(startMass);
    // The qualified name runs this class's version only; a derived constructor such as
    // cPhysObjBox's runs its own version after this one.
    cPhysObj::ComputeMassProperties();
}

cPhysObj::cPhysObj(float startMass, const tVect3& startPosition)
{
    CommonInit(startMass);
    position = startPosition;
    cPhysObj::ComputeMassProperties();
}

cPhysObj::cPhysObj(float startMass, const tVect3& startPosition, const tVect3& startLinVel)
{
    CommonInit(startMass);
    position = startPosition;
    linVel = startLinVel;
    cPhysObj::ComputeMassProperties();
}

// The body owns both snapshots. SwapStates only exchanges the two pointers, so each object is
// still deleted once.
cPhysObj::~cPhysObj()
{
    delete curState;
    delete prevState;
    curState = prevState = nullptr;
}

void cPhysObj::CommonInit(float startMass)
{
    // Mass is held as its inverse, so 4 is stored as 0.25 and zero stands for immovable. A zero
    // mass is taken silently; a negative, infinite or NaN mass is logged and then treated the same
    // way.
    if (std::isfinite(startMass) && startMass > 0.0f)
        invMass = 1.0f / startMass;
    else
    {
        if (startMass != 0.0f)
            cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] bad mass %g: body made immovable\n",
                                    startMass);
        invMass = 0.0f;
    }
    airFriction = savedAirFriction = world.airFriction;
    for (int i = 0; i < PHYS_MAX_PERM_FORCES; ++i)
        permForces[i] = {i, nullVect, nullVect};
    for (int i = 0; i < PHYS_MAX_INST_FORCES; ++i)
        instForces[i] = {i, nullVect, nullVect};
    for (tPhysContact& c : contacts)
        c.depth = 0.0f;
    ResetContactEntries();
    SetSpeedLimits(kFloorSpeedLimits[0], kFloorSpeedLimits[1]);
    // Both snapshots start as the start state, so nothing reads an unwritten snapshot.
    curState = new cPhysObjState();
    prevState = new cPhysObjState();
}

void cPhysObj::SetSpeedLimits(float maxLinear, float maxAngular)
{
    maxLinSpeed = maxLinear;
    maxAngSpeed = maxAngular;
}

// Zeroing the mass is not enough, since IntegrateStep still moves a body by whatever speed it has
// left.
void cPhysObj::MakeStatic()
{
    SetMass(0.0f);
    SetLinearSpeed(nullVect);
    SetAngularSpeed(nullVect);
}

// Each call takes one step down and stops at the floor: limitA at 4.3 reaches 4.0 after about 40
// calls. A value already under its floor is lifted to it.
void cPhysObj::DecayLimits()
{
    limitA = std::fmax(limitA - kLimitDecay, kLimitAFloor);
    limitB = std::fmax(limitB - kLimitDecay, kLimitBFloor);
}

void cPhysObj::SetLinearSpeed(const tVect3& v)
{
    linVel = v;
    Wake();
}

void cPhysObj::SetAngularSpeed(const tVect3& v)
{
    angVel = v;
    Wake();
}

void cPhysObj::StopMotion(int zeroSpeeds)
{
    // A jointed body keeps its speeds even when the caller asks for zero. The pending instant
    // forces go in either case, so they can't act once the body is active again.
    if (zeroSpeeds && !(flags & PHYS_STATE_JOINTED))
    {
        linVel = nullVect;
        angVel = nullVect;
    }
    instForceCount = 0;
    force = nullVect;
    torque = nullVect;
    groundSteps = 1;
    lastLinVel = nullVect;
    flags &= ~PHYS_STATE_ACTIVE;
}

// A movable body flagged as on the ground keeps its earlier level; an immovable one is its own
// support at level 0.
void cPhysObj::ResetLevelFromGround()
{
    if (invMass == 0.0f)
        supportLevel = 0;
    else if (!onGround)
        supportLevel = PHYS_SUPPORT_NONE;
}

void cPhysObj::SetSupportLevel(int level)
{
    if (supportLevel >= 0 && supportLevel <= PHYS_SUPPORT_NONE) supportLevel = level;
}

// An inactive body counts as grounded whatever its support level says.
int cPhysObj::IsOnGround() const
{
    if (!(flags & PHYS_STATE_ACTIVE)) return 1;
    return supportLevel < PHYS_SUPPORT_NONE;
}

// Compares the level stored by the latest SaveState with the present one, so it holds only between
// a landing and the next save.
int cPhysObj::FalledOnGround() const
{
    return curState->supportLevel > 100 && supportLevel == 0;
}

void cPhysObj::AccumulateDamage(const float& impulse, int asForce, int)
{
    constexpr float kDamageThreshold = 7.75f;
    if (!(flags & PHYS_STATE_TAKES_DAMAGE) || asForce) return;
    // The impulse becomes a speed change. With mass 2, an impulse of 20 gives 10 and is added in
    // full, while 15 gives 7.5, under the threshold, and adds nothing.
    const float x = invMass * impulse;
    if (x >= kDamageThreshold) receivedImpulse += x;
}

void cPhysObj::ClampComponent(float& value, float limit)
{
    if (value < -limit)
        value = -limit;
    else if (value > limit)
        value = limit;
}

// Limits each axis by itself, which can turn the vector: (10, 1, 0) with limit 5 becomes (5, 1,
// 0). ClampLength in the motion code keeps the direction instead.
void cPhysObj::ClampVector(tVect3& value, float limit)
{
    ClampComponent(value.x, limit);
    ClampComponent(value.y, limit);
    ClampComponent(value.z, limit);
}

void cPhysObj::AfterCollision()
{
    ClampSpeeds(0, 12.0f, 5.0f);
    flags |= PHYS_STATE_HIT;
}

// The limits are squares, for speeds of 0.5 and 1.5. A slow immovable body may stop at once; a
// movable one must also spin slowly and have its centre over its support points.
int cPhysObj::TestStop()
{
    constexpr float kStopLinSpeed2 = 0.25f;
    constexpr float kStopAngSpeed2 = 2.25f;
    if (!(flags & (PHYS_STATE_ACTIVE | PHYS_STATE_COLLIDED))) return 1;
    const tVect3 v = linVel + speedIncrement;
    if (!(VectLenSquared(v) < kStopLinSpeed2)) return 0;
    if (invMass == 0.0f) return 1;
    return VectLenSquared(angVel) < kStopAngSpeed2 && supportLevel < PHYS_SUPPORT_NONE && IsSupported();
}
