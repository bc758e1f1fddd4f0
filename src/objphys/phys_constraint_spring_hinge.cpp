// cSpringHinge: a spring and a hinge on the same bodies, both stepped with the joint.
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_constraints.h"
#include "quorblet/physics_object_hinge.h"

// Owns one spring and one hinge, hands both the same bodies and runs the spring before the hinge
// in each phase.
cSpringHinge::cSpringHinge() : spring(new cSpring()), hinge(new cHinge()) {}

cSpringHinge::~cSpringHinge()
{
    delete spring;
    delete hinge;
}

void cSpringHinge::SetBodies(cPhysicsObject* a, cPhysicsObject* b)
{
    cConstraint::SetBodies(a, b);
    spring->SetBodies(a, b);
    hinge->SetBodies(a, b);
}

void cSpringHinge::Set(const tVect3& p, const tVect3& v)
{
    point = p;
    vector = v;
    // Needs SetBodies first: the rest length is the present distance from the point to body B.
    if (bodyB) spring->restLength = VectLen(point - Data(bodyB)->position);
}

void cSpringHinge::ComputeConstraints()
{
    spring->ComputeConstraints();
    hinge->ComputeConstraints();
}

void cSpringHinge::ApplyConstraints()
{
    spring->ApplyConstraints();
    hinge->ApplyConstraints();
}
