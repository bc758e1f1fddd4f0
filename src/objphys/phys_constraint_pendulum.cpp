// cPendulum: body A hangs from a world point at a fixed length and turns along the rope.
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_constraints.h"

void cPendulum::Set(const tVect3& p, tVect3 a)
{
    pivot = p;
    anchor = a;
    bodyB = nullptr;
    if (!bodyA) return;
    length = VectLen(Data(bodyA)->position - pivot);
    isSet = 1;
}

void cPendulum::ComputeConstraints()
{
    if (!bodyA || !isSet) return;
    const cPhysObj& A = *Data(bodyA);
    worldAnchor = anchor * A.refOrientation;
    const tVect3 u = Unit(pivot - (A.position + worldAnchor));
    force = -u * Dot(u, A.force);
    torque = u * Dot(u, A.torque);
}

void cPendulum::ApplyConstraints()
{
    if (!bodyA || !isSet) return;
    cPhysObj& A = *Data(bodyA);
    A.AddInstForce(force, worldAnchor);
    A.torque = nullVect;
    tVect3 u = A.position - pivot;
    // A on the pivot has no rope direction: it hangs straight down.
    if (!VectNor(u)) u = tVect3(0.0f, -1.0f, 0.0f);
    A.position = pivot - worldAnchor + u * length;
    A.linVel -= u * Dot(u, A.linVel);
    A.angVel = nullVect;
    const tVect3 w = -u;
    tVect3 s = Cross(w, tVect3(1.0f, 0.0f, 0.0f));
    if (!VectNor(s)) s = Unit(Cross(w, tVect3(0.0f, 0.0f, 1.0f)));
    A.refOrientation.SetRow(0, Cross(w, s));
    A.refOrientation.SetRow(1, w);
    A.refOrientation.SetRow(2, s);
}
