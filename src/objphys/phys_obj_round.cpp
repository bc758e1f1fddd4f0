// The upright cylinder and the sphere: their mass properties, steps and contact responses.
#include "quorblet/physics_object_kinds.h"

#include "quorblet/physics_object_world.h"

#include "phys_constants.h"
#include "phys_obj_math.h"

namespace
{
// Gives the upright cylinder and the sphere their mass values, their step and their answers to
// contacts. Integrate stores the step length in lastStep, which the level responses use to turn
// impulses into forces and to see whether friction ends the slide within the step. SolveColisions
// takes a contact without a partner as level and a type 2 partner as a moving surface; other pairs
// are separated here or handed to the partner. The cylinder's level response works on linear
// motion, while the sphere's also acts on spin through the contact point.
constexpr int32_t kWalkerType = 2;
constexpr int32_t kCylinderType = 5;
constexpr int32_t kSphereType = 6;
// A squared speed: 0.25 means 0.5.
constexpr float kRestSpeed2 = 0.25f;
constexpr float kMinSlide2 = 0.0005f;
constexpr float kMinRollSlide = 0.0005f;
constexpr float kSlowRoll2 = 2.25f;
// The inverse inertia of a solid ball is this times its inverse mass over its radius squared.
constexpr float kBallInertiaFactor = 2.5f;
} // namespace

cPhysObjCylinder::cPhysObjCylinder()
{
    cPhysObjCylinder::ComputeMassProperties();
}

cPhysObjCylinder::cPhysObjCylinder(float startMass) : cPhysObj(startMass)
{
    cPhysObjCylinder::ComputeMassProperties();
}

cPhysObjCylinder::cPhysObjCylinder(float startMass, float r, float h)
    : cPhysObj(startMass), radius(r), halfHeight(h)
{
    cPhysObjCylinder::ComputeMassProperties();
}

cPhysObjCylinder::cPhysObjCylinder(float startMass, float r, float h, const tVect3& startPosition)
    : cPhysObj(startMass, startPosition), radius(r), halfHeight(h)
{
    cPhysObjCylinder::ComputeMassProperties();
}

void cPhysObjCylinder::ComputeMassProperties()
{
    // invMass is the source and mass follows it; an immovable body, with invMass 0, keeps its mass
    // value and avoids the division.
    if (invMass != 0.0f) mass = 1.0f / invMass;
    InstallGravity();
    type = kCylinderType;
}

void cPhysObjCylinder::Integrate(float dt)
{
    lastStep = dt;
    // Velocity is updated, damped and clamped before the position, so the move uses the new
    // velocity.
    linVel += invMass * force * dt;
    DampLinearSpeed();
    ClampSpeeds(0, 12.0f, 5.0f);
    position += lastStep * linVel;
    // Taken after the move, so it holds the position at the end of this step.
    lastPosition = position;
    ClearStepForces();
}

void cPhysObjCylinder::SolveWorldColision(_tColision& col, const tVect3& surfaceSpeed)
{
    PushOut(col, nullVect);
    const tVect3 n = col.normal;
    StandOn(n);
    const tVect3 w = linVel - surfaceSpeed;
    // A cylinder that is not approaching keeps its velocity, though the push-out and the support
    // above still stand.
    if (Dot(w, n) >= 0.0f) return;
    const tVect3 slide = linVel - Dot(linVel, n) * n;
    // The normal impulse; an immovable cylinder takes none.
    const tVect3 N = invMass > 0.0f ? -n * (Dot(w, n) * (1.0f + restitution) / invMass) : nullVect;
    // Friction acts only on floor normals, and the step must be positive because the impulses are
    // divided by it.
    if (VectLenSquared(slide) > kMinSlide2 && friction != 0.0f && PhysIsFloor(n.y) && lastStep > 0.0f)
    {
        const tVect3 t = Unit(slide);
        ComputeForcesAndTorques();
        // The normal reaction joins the step's forces, so along becomes the whole acceleration in
        // the slide direction.
        force += N / lastStep;
        const tVect3 frictionImpulse = -VectLen(N) * friction * t;
        const float along = Dot((frictionImpulse / lastStep + force) * invMass, t);
        // With a slide speed of 1 and along at -20, the slide stops after 0.05; in a step of 0.1
        // the sideways velocity is therefore removed, not reversed.
        const float stopTime = along != 0.0f ? -Dot(t, linVel) / along : -1.0f;
        if (stopTime > 0.0f && stopTime < lastStep)
            linVel = Dot(linVel, n) * n;
        else
            linVel += lastStep * along * t;
    }
    // Added after friction, because the branch above keeps the old normal speed that this impulse
    // has to cancel.
    linVel += invMass * N;
    RoundVector(linVel, roundDecimals);
    AfterCollision();
}

void cPhysObjCylinder::SolveColisions(cPhysObj* other, _tColision& col, const tVect3& surfaceSpeed)
{
    if (!other)
    {
        SolveWorldColision(col, surfaceSpeed);
        return;
    }
    // Only this cylinder's motion is answered here; the partner's velocity is just read. The
    // normal is turned because a level normal points towards the answering body.
    if (other->type == kWalkerType)
    {
        // A walker is met as a surface moving with it.
        col.normal = -col.normal;
        SetSurfacePoint(col, position);
        SolveWorldColision(col, other->linVel);
        return;
    }
    int blockedThis = 0, blockedOther = 0;
    SeparateBodies(col, other, blockedThis, blockedOther);
    if (blockedThis || blockedOther)
    {
        PropagateSupport(blockedThis, blockedOther, other, col);
        return;
    }
    tVect3 J;
    ComputeBodyImpulse(col.normal, col.point, J, other);
    // The arms are measured after separation, matching those inside ComputeBodyImpulse.
    const tVect3 rA = col.point - position;
    const tVect3 rB = col.point - other->position;
    linVel += invMass * J;
    angVel += Cross(rA, J) * invInertia;
    other->linVel -= other->invMass * J;
    other->angVel -= Cross(rB, J) * other->invInertia;
    for (cPhysObj* body : {static_cast<cPhysObj*>(this), other})
    {
        body->flags |= PHYS_STATE_HIT;
        RoundVector(body->linVel, 5);
        RoundVector(body->angVel, 5);
    }
    AfterCollision();
    other->AfterCollision();
}

int cPhysObjCylinder::TestStop()
{
    if (!(flags & (PHYS_STATE_ACTIVE | PHYS_STATE_COLLIDED))) return 1;
    // On the level itself, speedIncrement counts as motion, so a body being pushed does not come
    // to rest.
    if (VectLenSquared(linVel + speedIncrement) < kRestSpeed2 && supportLevel == 0) return 1;
    // Higher in a stack, speedIncrement is left out, but at least one contact is required.
    return VectLenSquared(linVel) < kRestSpeed2 && supportLevel < PHYS_SUPPORT_NONE && contactCount > 0;
}

cPhysObjSphere::cPhysObjSphere()
{
    cPhysObjSphere::ComputeMassProperties();
}

cPhysObjSphere::cPhysObjSphere(float startMass) : cPhysObj(startMass)
{
    cPhysObjSphere::ComputeMassProperties();
}

cPhysObjSphere::cPhysObjSphere(float startMass, float r) : cPhysObj(startMass), radius(r)
{
    // The radius must be set before this call, since the inertia is worked out from it.
    cPhysObjSphere::ComputeMassProperties();
}

cPhysObjSphere::cPhysObjSphere(float startMass, float r, const tVect3& startPosition)
    : cPhysObj(startMass, startPosition), radius(r)
{
    cPhysObjSphere::ComputeMassProperties();
}

void cPhysObjSphere::ComputeMassProperties()
{
    if (invMass != 0.0f)
    {
        mass = 1.0f / invMass;
        // A ball without a usable radius does not turn.
        const float c = radius > 0.0f ? kBallInertiaFactor * invMass / (radius * radius) : 0.0f;
        // Rejects values that overflow in either direction, for instance from a tiny radius. With
        // inverse mass 0.5 and radius 1, c is 1.25 and the body inertia 0.8.
        const bool turns = c > 0.0f && std::isfinite(c) && std::isfinite(1.0f / c);
        invInertia = turns ? Diagonal(c) : kZero3x3;
        bodyInertia = turns ? Diagonal(1.0f / c) : kZero3x3;
    }
    InstallGravity();
    type = kSphereType;
}

void cPhysObjSphere::ComputeForcesAndTorques()
{
    ComputeForces();
    ComputeTorques();
}

void cPhysObjSphere::Integrate(float dt)
{
    lastStep = dt;
    linVel += invMass * force * dt;
    angVel += (torque * invInertia) * dt;
    DampLinearSpeed();
    DampAngularSpeed();
    // Rounding comes after damping and before the clamp, and both the move and the rotation use
    // the rounded values.
    RoundVector(linVel, roundDecimals);
    RoundVector(angVel, roundDecimals);
    ClampSpeeds(0, 12.0f, 5.0f);
    position += lastStep * linVel;
    lastPosition = position;
    Rotate(lastStep * angVel);
    ClearStepForces();
}

void cPhysObjSphere::SolveWorldColision(_tColision& col, const tVect3& surfaceSpeed)
{
    const tVect3 n = col.normal;
    StandOn(n);
    // Taken before PushOut moves the centre, unlike in MeetWorldSurface; ComputeWorldImpulse reads
    // it below.
    contactOffset = col.point - position;
    RoundVector(contactOffset, roundDecimals);
    PushOut(col, nullVect);
    const tVect3 r = contactOffset;
    tVect3 vc = Cross(angVel, r) + linVel - surfaceSpeed;
    if (Dot(vc, n) >= 0.0f) return;
    RoundVector(vc, roundDecimals);
    tVect3 vt = vc - Dot(vc, n) * n;
    RoundVector(vt, roundDecimals);
    // The limit is a squared speed: below 1.5 at the contact point the friction is scaled by
    // slowFrictionFactor.
    const float mu = VectLenSquared(vc) < kSlowRoll2 ? friction * slowFrictionFactor : friction;
    // Passed in as the normal and overwritten with the impulse; n itself is still needed
    // afterwards.
    tVect3 N = n;
    ComputeWorldImpulse(N, surfaceSpeed);
    RoundVector(N, roundDecimals);
    if (VectLen(vt) <= kMinRollSlide || mu <= 0.0f || !(lastStep > 0.0f))
    {
        DampSpin(n, 1);
        // Without friction the impulse is given no arm, so r plays no part in it.
        AddImpulse(N, 0, nullVect, 1);
        return;
    }
    const tVect3 t = Unit(vt);
    tVect3 F = t * (-VectLen(N / lastStep) * mu);
    RoundVector(F, roundDecimals);
    const tVect3 aL = invMass * (F + N / lastStep);
    const tVect3 alphaN = Cross(r, N / lastStep) * invInertia;
    const tVect3 alphaF = Cross(r, F) * invInertia;
    // The acceleration of the contact point along t: the linear part plus the turning caused by
    // the normal force and by friction.
    const float along = Dot(t, aL + Cross(alphaN, r) + Cross(alphaF, r));
    // If the slide ends early, F is scaled to match: a stop at 0.02 in a step of 0.1 leaves a
    // fifth of it.
    const float stopTime = along != 0.0f ? -Dot(t, vc) / along : -1.0f;
    if (stopTime == 0.0f)
    {
        F = nullVect;
        linVel -= vt;
    }
    else if (stopTime > 0.0f && stopTime < lastStep)
        F *= stopTime / lastStep;
    // Comes before the impulses, so the spin that friction adds in this contact is not damped at
    // once.
    DampSpin(n, 0);
    AddImpulse(N, 0, r, 1);
    AddImpulse(lastStep * F, 1, r, 1);
}

void cPhysObjSphere::SolveColisions(cPhysObj* other, _tColision& col, const tVect3& surfaceSpeed)
{
    if (!other)
    {
        SolveWorldColision(col, surfaceSpeed);
        return;
    }
    if (other->type == kWalkerType)
    {
        col.normal = -col.normal;
        SolveWorldColision(col, other->linVel);
        return;
    }
    if (other->type != kSphereType)
    {
        // The partner's kind answers for both, with the normal turned because the roles swap.
        col.normal = -col.normal;
        other->SolveColisions(this, col, nullVect);
        return;
    }
    // These arms are fixed before separation moves the centres.
    tVect3 rA = col.point - position;
    tVect3 rB = col.point - other->position;
    RoundVector(rA, 5);
    RoundVector(rB, 5);
    int blockedThis = 0, blockedOther = 0;
    SeparateBodies(col, other, blockedThis, blockedOther);
    if (blockedThis || blockedOther)
    {
        PropagateSupport(blockedThis, blockedOther, other, col);
        return;
    }
    const tVect3 w = (Cross(angVel, rA) + linVel) - (Cross(other->angVel, rB) + other->linVel);
    // The normal points from this sphere to the other: they close in while w.n is positive.
    const float approach = Dot(w, col.normal);
    if (approach <= 0.0f) return;
    const tVect3 J = -approach * (1.0f + world.bodyRestitCoef) * col.normal;
    AddImpulse(J, 0, rA, 0);
    other->AddImpulse(-J, 0, rB, 0);
}

int cPhysObjSphere::TestStop()
{
    if (!(flags & (PHYS_STATE_ACTIVE | PHYS_STATE_COLLIDED))) return 1;
    // Both the linear speed, with speedIncrement, and the spin must be below 0.5; unlike the
    // cylinder, no support is asked for.
    if (VectLenSquared(linVel + speedIncrement) >= kRestSpeed2) return 0;
    return VectLenSquared(angVel) < kRestSpeed2;
}
