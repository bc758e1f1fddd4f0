// cPhysicsObject: forces and impulses in user units, scaled into the data's units.
#include "quorblet/physics_object.h"

#include "phys_constants.h"
#include "physics_object_input.h"

namespace
{
// Shorter instant forces given without a wake flag change nothing.
constexpr float kMinUserForce = 0.02f;
} // namespace

// Passes game forces to physData, or for impulses changes its velocities directly, and then calls
// ForceActivate to wake the body. An instant force goes over once, while a permanent force gets an
// id by which it can later be changed or read. The methods that check their vectors do so before
// they touch physData, so a refused call leaves the body as it was.
void cPhysicsObject::AddInstForceLocal(const tVect3& f)
{
    physData->AddInstForceLocal(kPhysUserToData * f);
    ForceActivate();
}

void cPhysicsObject::AddInstForceLocal(const tVect3& f, const tVect3& p)
{
    physData->AddInstForceLocal(kPhysUserToData * f, p);
    ForceActivate();
}

void cPhysicsObject::AddInstForce(const tVect3& f, int wake)
{
    if (!PhysAcceptsVector(f, "AddInstForce")) return;
    physData->AddInstForce(kPhysUserToData * f, wake);
    // With wake 0 the force is still handed over, but this call does not wake the body.
    if (wake) ForceActivate();
}

void cPhysicsObject::AddInstForce(const tVect3& f)
{
    // The length is compared in user units, before scaling: 0.019 is dropped and 0.02 passes.
    if (!PhysAcceptsVector(f, "AddInstForce") || VectLen(f) < kMinUserForce) return;
    physData->AddInstForce(kPhysUserToData * f);
    ForceActivate();
}

void cPhysicsObject::AddInstForce(const tVect3& f, const tVect3& p, int wake)
{
    if (!PhysAcceptsVector(f, "AddInstForce") || !PhysAcceptsVector(p, "AddInstForce")) return;
    physData->AddInstForce(kPhysUserToData * f, p, wake);
    if (wake) ForceActivate();
}

void cPhysicsObject::AddInstForce(const tVect3& f, const tVect3& p)
{
    // Goes through the wake overload, so the minimum length of the single-vector form does not
    // apply here.
    AddInstForce(f, p, 1);
}

int cPhysicsObject::AddPermForceLocal(const tVect3& f)
{
    const int id = physData->AddPermForceLocal(f);
    ForceActivate();
    return id;
}

int cPhysicsObject::AddPermForceLocal(const tVect3& f, const tVect3& p)
{
    const int id = physData->AddPermForceLocal(f, p);
    ForceActivate();
    return id;
}

int cPhysicsObject::AddPermForce(const tVect3& f)
{
    return AddPermForce(f, nullVect);
}

int cPhysicsObject::AddPermForce(const tVect3& f, const tVect3& p)
{
    // A refused force gets no id; -1 tells the caller that nothing was added.
    if (!PhysAcceptsVector(f, "AddPermForce") || !PhysAcceptsVector(p, "AddPermForce")) return -1;
    const int id = physData->AddPermForce(kPhysUserToData * f, p);
    ForceActivate();
    return id;
}

void cPhysicsObject::ModifyPermForce(int id, const tVect3& f, const tVect3& p)
{
    if (!PhysAcceptsVector(f, "ModifyPermForce") || !PhysAcceptsVector(p, "ModifyPermForce")) return;
    physData->ModifyPermForce(id, f, p);
    ForceActivate();
}

void cPhysicsObject::ModifyPermForce(int id, const tVect3& f)
{
    if (!PhysAcceptsVector(f, "ModifyPermForce")) return;
    physData->ModifyPermForce(id, f);
    ForceActivate();
}

tVect3 cPhysicsObject::GetForce(int i)
{
    return physData->GetPermForce(i);
}

void cPhysicsObject::AddImpulse(float x, float y, float z, const tVect3& p)
{
    AddImpulse(tVect3(x, y, z), p);
}

void cPhysicsObject::AddImpulse(const tVect3& J, const tVect3& p)
{
    if (!PhysAcceptsVector(J, "AddImpulse") || !PhysAcceptsVector(p, "AddImpulse")) return;
    // The velocity changes at once, without waiting for a step. An inverse mass of 0.5 and J = (4,
    // 0, 0) add 2 * kPhysUserToData along x; an inverse mass of zero adds nothing.
    physData->linVel += kPhysUserToData * physData->invMass * J;
    // p is the arm of the impulse, so a zero p, or one parallel to J, gives no spin.
    physData->angVel += kPhysUserToData * (Cross(p, J) * physData->invInertia);
    ForceActivate();
}

void cPhysicsObject::AddUserPerForce(tPhysUserForceFn fn, void* data)
{
    physData->AddUserForce(fn, data);
}
