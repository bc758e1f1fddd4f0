// cPlanar: keeps body A on a plane through its position.
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_constraints.h"

// Removes the force, offset and speed of body A along a plane's normal; SetBody must precede
// SetPlane, which runs the plane through the body's current position.
void cPlanar::SetBody(cPhysicsObject* a)
{
    bodyA = a;
    bodyB = nullptr;
}

void cPlanar::SetPlane(const float plane[4])
{
    normal = Unit(tVect3(plane[0], plane[1], plane[2]));
    planeOffset = bodyA ? -Dot(normal, Data(bodyA)->position) : 0.0f;
}

void cPlanar::ComputeConstraints()
{
    if (!bodyA) return;
    // Kept so that ApplyConstraints can subtract it later.
    normalForce = normal * Dot(Data(bodyA)->force, normal);
}

void cPlanar::ApplyConstraints()
{
    if (!bodyA) return;
    cPhysObj& A = *Data(bodyA);
    A.force -= normalForce;
    A.position -= normal * (Dot(normal, A.position) + planeOffset);
    A.linVel -= normal * Dot(normal, A.linVel);
}
