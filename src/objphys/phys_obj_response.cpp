// cPhysObj: contact response: push-out, separation of two bodies, support handed along stacks,
// collision and friction impulses, spin damping, and the crush test.
#include "quorblet/physics_object_data.h"

#include "quorblet/physics_object_world.h"

#include "phys_constants.h"
#include "phys_obj_math.h"

#include <cmath>

namespace
{
// Moves bodies out of the level and out of each other, then changes their velocities to answer the
// hit. SolveColisions sends a contact without a partner to SolveWorldColision; for a pair,
// SeparateBodies first corrects the positions and reports which body is blocked. A blocked pair
// goes to PropagateSupport, which answers the carried body as if it had met level, while a free
// pair takes opposite impulses. A pair's normal points from this body to the other, a level normal
// towards the body. The level response needs contactOffset set before its impulse and friction are
// worked out.
constexpr float kMinTangentImpulse = 0.001f;
// This limit and the next are compared with squared lengths: 0.5 means a spin of about 0.71.
constexpr float kSlowSpin2 = 0.5f;
constexpr float kSlowFriction2 = 1.0f;
constexpr float kWorldDamping = 0.98f;
constexpr float kBodyDamping = 0.95f;

// The shares of a push between two bodies whose corrections are still nearly opposite: by their
// speeds along n.
void OpposedShares(float speedA, float speedB, float& a, float& b)
{
    // The caller weights the first body by b and the second by a, so the faster one moves more:
    // speeds 3 and -1 give a = 1, b = 3 and weights 1.5 and 0.5.
    if (speedA * speedB < 0.0f)
    {
        a = std::fabs(speedB);
        b = std::fabs(speedA);
        return;
    }
    // Moving the same way, the faster body takes the whole correction. Equal speeds, two zeros
    // included, give 1 and 1, so the caller's a + b stays above zero.
    const float fastA = std::fabs(speedA), fastB = std::fabs(speedB);
    a = fastA > fastB ? 0.0f : 1.0f;
    b = fastB > fastA ? 0.0f : 1.0f;
}
} // namespace

void cPhysObj::PushOut(_tColision& col, tVect3 surfaceSpeed)
{
    const tVect3& n = col.normal;
    // Recorded before depth is cleared below.
    AddContact(nullptr, n, surfaceSpeed, col.depth, col.point.x, col.point.y, col.point.z);
    // Replaces only the component along n: with n = (0, 1, 0), x and z stay as they were.
    position = position - Dot(position, n) * n + (Dot(GetSurfacePoint(col), n) + col.depth) * n;
    col.depth = 0.0f;
}

void cPhysObj::DampSpin(const tVect3& n, int transfer)
{
    const tVect3 old = angVel;
    tVect3 normalSpin = Dot(angVel, n) * n;
    tVect3 tangentSpin = angVel - normalSpin;
    if (VectLenSquared(normalSpin) < kSlowSpin2) normalSpin /= spinDampNormalDiv;
    if (VectLenSquared(tangentSpin) < kSlowSpin2) tangentSpin /= spinDampTangentDiv;
    angVel = normalSpin * spinDampNormal + tangentSpin * spinDampTangent;
    // Linear velocity gains what the lost spin gave the contact point, so the velocity at
    // contactOffset stays the same.
    if (transfer) linVel += Cross(old - angVel, contactOffset);
}

m3x3 cPhysObj::CollisionMatrix(const tVect3& r) const
{
    // The result maps an impulse at r to the velocity change of that point, which is why the
    // matrices of two bodies can be added.
    const m3x3 cross = CrossMatrix(r);
    return Diagonal(invMass) - cross * invInertia * cross;
}

tVect3 cPhysObj::ImpulseFor(const m3x3& k, const tVect3& wanted, float translationalInvMass)
{
    m3x3 inverse;
    if (Invert(k, inverse)) return Apply(inverse, wanted);
    // A singular matrix: the contact is answered without the turning part.
    return translationalInvMass > 0.0f ? wanted / translationalInvMass : nullVect;
}

void cPhysObj::StandOn(const tVect3& n)
{
    if (!PhysIsFloor(n.y)) return;
    // PropagateSupport overwrites this 0 when the floor is really another body.
    supportLevel = 0;
    onGround = 1;
}

void cPhysObj::SolveWorldColision(_tColision& col, const tVect3& surfaceSpeed)
{
    MeetWorldSurface(col);
    // With restitution 0.5 the factor is 1.5: an approach of -2 asks for a change of 3, aiming at
    // 1 along the normal.
    StrikeWorldSurface(col.normal, surfaceSpeed, 1.0f + restitution);
}

void cPhysObj::MeetWorldSurface(_tColision& col)
{
    PushOut(col, nullVect);
    StandOn(col.normal);
    // Must follow PushOut, as the arm is measured from the corrected position.
    contactOffset = col.point - position;
    contactOffset = {PhysQuantise(contactOffset.x), PhysQuantise(contactOffset.y),
                     PhysQuantise(contactOffset.z)};
    DampSpin(col.normal, 0);
    linVel *= kWorldDamping;
}

bool cPhysObj::StrikeWorldSurface(const tVect3& n, const tVect3& surfaceSpeed, float bounce)
{
    const tVect3 r = contactOffset;
    const tVect3 vc = linVel + Cross(angVel, r) - surfaceSpeed;
    const float approach = Dot(vc, n);
    // A point that is not approaching takes no impulse; false lets the vehicle body skip its speed
    // losses.
    if (approach >= 0.0f) return false;
    // The wanted change lies along n, but with r off the normal J can need a sideways part to keep
    // the point's sideways velocity unchanged. That part, Jt, drives the friction.
    const tVect3 J = ImpulseFor(CollisionMatrix(r), -bounce * approach * n, invMass);
    AddImpulse(J, 0, r, 1);
    const tVect3 Jt = J - Dot(J, n) * n;
    if (VectLen(Jt) > kMinTangentImpulse && friction > 0.0f)
    {
        int stick = 0;
        tVect3 frictionImpulse;
        ComputeFrictionImpulse(J, lastStep, frictionImpulse, Unit(Jt), Jt, stick);
        AddImpulse(frictionImpulse, 1, r, 1);
        return true;
    }
    linVel -= Dot(linVel, n) * n;
    DampSpin(n, 1);
    return true;
}

void cPhysObj::ComputeFrictionImpulse(const tVect3& J, float dt, tVect3& out, const tVect3& t,
                                      const tVect3& Jt, int& stick)
{
    // Lets a kind of body change the coefficient alone: the vehicle body scales friction, then
    // calls the same FrictionImpulseWith.
    FrictionImpulseWith(friction, J, dt, out, t, Jt, stick);
}

void cPhysObj::FrictionImpulseWith(float coefficient, const tVect3& J, float dt, tVect3& out, const tVect3& t,
                                   const tVect3& Jt, int& stick)
{
    stick = 0;
    out = nullVect;
    // Guards the division by dt; written as a negation, it also catches NaN.
    if (!(dt > 0.0f)) return;
    const float mu = VectLenSquared(Jt) < kSlowFriction2 ? coefficient * slowFrictionFactor : coefficient;
    // Spreads J over the step as a force: mu 0.5, |J| 4 and dt 0.1 give 20 against t, an impulse
    // of 2 over the full step.
    const tVect3 coulomb = -mu * (VectLen(J) / dt) * t;
    SumInstForces();
    SumInstTorques(nullVect);
    const tVect3 r = contactOffset;
    const tVect3 x = invMass * (instForceSum + coulomb) + Cross(Cross(r, coulomb) * invInertia, r) +
                     Cross(permTorqueSum * invInertia, r);
    const float along = Dot(t, x);
    // The time at which the rate along cancels the part of Jt along t; -1 means there is none and
    // falls through to sliding.
    const float lambda = along != 0.0f ? -Dot(t, Jt) / along : -1.0f;
    if (lambda >= 0.0f && lambda < dt)
    {
        stick = 1;
        out = lambda * coulomb;
        return;
    }
    // Sliding on: the Coulomb force over the whole step.
    out = dt * coulomb;
}

void cPhysObj::SolveColisions(cPhysObj* other, _tColision& col, const tVect3& surfaceSpeed)
{
    flags |= PHYS_STATE_HIT;
    if (!other)
    {
        SolveWorldColision(col, surfaceSpeed);
        return;
    }
    int blockedThis = 0, blockedOther = 0;
    SeparateBodies(col, other, blockedThis, blockedOther);
    const tVect3 n = col.normal;
    // Both arms are taken from the separated positions.
    const tVect3 rA = col.point - position;
    const tVect3 rB = col.point - other->position;
    if (Dot(linVel + Cross(angVel, rA), n) < 0.0f && Dot(other->linVel + Cross(other->angVel, rB), n) > 0.0f)
        return;
    if (blockedThis || blockedOther)
    {
        PropagateSupport(blockedThis, blockedOther, other, col);
        return;
    }
    if (other->type == 2)
    {
        // The roles swap, so the normal turns to keep pointing from the answering body to its
        // partner. Depth is already 0, so the second separation moves nothing.
        col.normal = -n;
        other->SolveColisions(this, col, surfaceSpeed);
        return;
    }
    DampSpin(n, 0);
    other->DampSpin(n, 0);
    linVel *= kBodyDamping;
    other->linVel *= kBodyDamping;
    const tVect3 u = (linVel + Cross(angVel, rA)) - (other->linVel + Cross(other->angVel, rB));
    const m3x3 k = CollisionMatrix(rA) + other->CollisionMatrix(rB);
    const tVect3 J = ImpulseFor(k, -Dot(u, n) * n, invMass + other->invMass);
    AddImpulse(J, 0, rA, 0);
    other->AddImpulse(-J, 0, rB, 0);
    const tVect3 across = u - Dot(u, n) * n;
    if (VectLen(across) > kMinTangentImpulse) return;
    DampSpin(n, 1);
    other->DampSpin(n, 1);
}

void cPhysObj::SeparateBodies(_tColision& col, cPhysObj* other, int& blockedThis, int& blockedOther)
{
    blockedThis = blockedOther = 0;
    const tVect3 n = col.normal;
    const float d = col.depth;
    const tVect3& p = col.point;
    const bool thisMoves = invMass != 0.0f, otherMoves = other->invMass != 0.0f;
    if (!thisMoves || !otherMoves)
    {
        // Two immovable bodies get neither contacts nor a blocked flag.
        if (thisMoves == otherMoves)
        {
            col.depth = 0.0f;
            return;
        }
        // The movable body takes the full depth, and the immovable one is reported as blocked so
        // that it acts as level.
        if (otherMoves)
        {
            other->position += d * n;
            blockedThis = 1;
        }
        else
        {
            position -= d * n;
            blockedOther = 1;
        }
        other->AddContact(this, n, nullVect, d, p.x, p.y, p.z);
        AddContact(other, -n, nullVect, d, p.x, p.y, p.z);
        col.depth = 0.0f;
        return;
    }
    tVect3 sumA = nullVect, sumB = nullVect;
    for (int i = 0; i < contactCount; ++i)
    {
        if (contacts[i].otherIndex != -1) continue;
        const float c = Dot(contacts[i].normal, n);
        // Level facing along n stops this body from backing away. Adding its normal shifts the
        // correction to the other: for a normal equal to n, dirA is 0 and dirB is 2n, so a depth
        // of 0.2 moves the other body 0.2.
        if (c > 0.0f) sumA += c * contacts[i].normal;
        if (c > kPhysSameNormal && !blockedThis)
        {
            blockedThis = 1;
            other->AddContact(nullptr, n, nullVect, 0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    for (int i = 0; i < other->contactCount; ++i)
    {
        if (other->contacts[i].otherIndex != -1) continue;
        const float c = Dot(other->contacts[i].normal, n);
        if (c < 0.0f) sumB += c * other->contacts[i].normal;
        if (c < -kPhysSameNormal && !blockedOther)
        {
            blockedOther = 1;
            AddContact(nullptr, -n, nullVect, 0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    const tVect3 dirA = -n + sumA - sumB;
    const tVect3 dirB = n + sumA - sumB;
    float weightA = 1.0f, weightB = 1.0f;
    // The weights add up to 2, which keeps the total at the full depth: at 0.2, weights 1.5 and
    // 0.5 move the bodies 0.15 and 0.05.
    if (std::fabs(Dot(dirA, dirB)) > kPhysSameNormal)
    {
        float a, b;
        OpposedShares(Dot(linVel, n), Dot(other->linVel, n), a, b);
        weightA = 2.0f * b / (a + b);
        weightB = 2.0f * a / (a + b);
    }
    const float h = 0.5f * d;
    const tVect3 moveA = h * weightA * dirA;
    const tVect3 moveB = h * weightB * dirB;
    position += moveA;
    other->position += moveB;
    AddContact(other, Unit(dirA), nullVect, VectLen(moveA), p.x, p.y, p.z);
    other->AddContact(this, Unit(dirB), nullVect, VectLen(moveB), p.x, p.y, p.z);
    col.depth = 0.0f;
}

void cPhysObj::PropagateSupport(int blockedThis, int blockedOther, cPhysObj* other, _tColision& col)
{
    if (!blockedThis && !blockedOther) return;
    // The body the level holds acts as level for the other.
    cPhysObj* held = blockedThis ? this : other;
    cPhysObj* carried = blockedThis ? other : this;
    // Turned to point from the held body to the carried one. If both are blocked, this body counts
    // as held.
    if (!blockedThis) col.normal = -col.normal;
    col.depth = 0.0f;
    SetSurfacePoint(col, carried->position);
    const int before = carried->supportLevel;
    carried->SolveWorldColision(col, nullVect);
    // StandOn has just written 0 for a floor normal, so the level is set again: on a body at level
    // 0 the carried one gets 1. For other normals the old level is put back.
    carried->supportLevel = PhysIsFloor(col.normal.y) ? held->GetSupportLevel() + 1 : before;
}

void cPhysObj::ComputeBodyImpulse(const tVect3& n, const tVect3& p, tVect3& out, cPhysObj* other)
{
    const tVect3 rA = p - position;
    const tVect3 rB = p - other->position;
    const tVect3 relative = (linVel + Cross(angVel, rA)) - (other->linVel + Cross(other->angVel, rB));
    // The change of relative speed along n per unit of impulse. For a central hit at relative
    // speed 4 with both inverse masses 1 and no bounce, the impulse is -4 / 2 = -2 along n.
    const float denominator = invMass + other->invMass + Dot(n, Cross(Cross(rA, n) * invInertia, rA)) +
                              Dot(n, Cross(Cross(rB, n) * other->invInertia, rB));
    out =
        denominator > 0.0f ? (-(1.0f + world.bodyRestitCoef) * Dot(relative, n) / denominator) * n : nullVect;
}

void cPhysObj::ComputeWorldImpulse(tVect3& n, const tVect3& surfaceSpeed)
{
    // n enters as the normal and leaves as the impulse, so callers must keep their own copy;
    // contactOffset must already be set.
    const tVect3 r = contactOffset;
    const tVect3 vc = linVel + Cross(angVel, r) - surfaceSpeed;
    const float denominator = 2.0f * (invMass + Dot(n, Cross(Cross(r, n) * invInertia, r)));
    n = denominator > 0.0f ? (-(1.0f + restitution) * Dot(vc, n) / denominator) * n : nullVect;
}

int cPhysObj::IsCrushed() const
{
    for (int i = 0; i < contactCount; ++i)
    {
        if (contacts[i].otherIndex != -1) continue;
        const tVect3& ni = contacts[i].normal;
        for (int j = i + 1; j < contactCount; ++j)
        {
            if (contacts[j].otherIndex != -1 || !(Dot(ni, contacts[j].normal) < 0.0f)) continue;
            // Cutting to thousandths hides tiny differences: 0.5004 and 0.5001 both become 0.5 and
            // do not count as crushing.
            const float ui = std::trunc(1000.0f * Dot(contacts[i].relVelocity, ni)) * 0.001f;
            const float uj = std::trunc(1000.0f * Dot(contacts[j].relVelocity, ni)) * 0.001f;
            if (ui > uj) return 1;
        }
    }
    return 0;
}

int cPhysObj::IsSlowerAlongNormal(const cPhysObj* other, const _tColision& col) const
{
    const tVect3& n = col.normal;
    // Speeds are compared at the shared contact point, spin included; a tie returns 1.
    const float mine = Dot(linVel + Cross(angVel, col.point - position), n);
    const float theirs = Dot(other->linVel + Cross(other->angVel, col.point - other->position), n);
    return mine <= theirs;
}
