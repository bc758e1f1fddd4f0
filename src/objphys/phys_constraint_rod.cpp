// cRod: two bodies at a fixed distance, both moved about their midpoint.
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_constraints.h"

void cRod::Init()
{
    if (bodyA && bodyB) halfLength = VectLen(Data(bodyA)->position - Data(bodyB)->position) * 0.5f;
}

void cRod::SetBodies(cPhysicsObject* a, cPhysicsObject* b)
{
    cConstraint::SetBodies(a, b);
    Init();
}

void cRod::ApplyConstraints()
{
    if (!bodyA || !bodyB) return;
    cPhysObj& A = *Data(bodyA);
    cPhysObj& B = *Data(bodyB);
    const tVect3 m = (A.position + B.position) * 0.5f;
    // Two bodies in one place have no direction between them: they are left there.
    const tVect3 u = Unit(A.position - B.position);
    A.position = m + u * halfLength;
    B.position = m - u * halfLength;
    A.refOrientation = A.orientation;
    B.refOrientation = B.orientation;
}
