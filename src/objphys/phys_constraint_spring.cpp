// cSpring: a damped spring between an anchor on each body, or on A and a world point.
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_constraints.h"

namespace
{
// The body's frame for its anchor, the identity for the world.
const m3x3& FrameOf(const cPhysObj* data)
{
    return data ? data->refOrientation : i3x3;
}
} // namespace

void cSpring::Set(float k, float d, const tVect3& a, const tVect3& b)
{
    stiffness = k;
    damping = d;
    anchorA = a;
    anchorB = b;
    if (!bodyA) return;
    const tVect3 pB = bodyB ? Data(bodyB)->position + anchorB : anchorB;
    restLength = VectLen(Data(bodyA)->position + anchorA - pB);
}

void cSpring::ComputeConstraints()
{
    if (!bodyA) return;
    cPhysObj& A = *Data(bodyA);
    cPhysObj* B = Data(bodyB);
    A.refOrientation = A.orientation;
    if (B) B->refOrientation = B->orientation;
    const tVect3 rA = anchorA * A.refOrientation;
    const tVect3 rB = anchorB * FrameOf(B);
    const tVect3 pB = B ? B->position + rB : rB;
    const tVect3 d = A.position + rA - pB;
    const tVect3 n = Unit(d);
    const tVect3 uA = A.linVel + Cross(A.angVel, rA);
    const tVect3 uB = B ? B->linVel + Cross(B->angVel, rB) : nullVect;
    force = n * (damping * Dot(uA - uB, n) + stiffness * (VectLen(d) - restLength));
    bodyA->ForceActivate();
    if (bodyB) bodyB->ForceActivate();
}

void cSpring::ApplyConstraints()
{
    if (!bodyA) return;
    bodyA->AddInstForce(-force, anchorA * Data(bodyA)->refOrientation);
    if (bodyB) bodyB->AddInstForce(force, anchorB * Data(bodyB)->refOrientation);
}
