// cPhysicsObject: pose, speeds, mass and friction given by the game.
#include "quorblet/physics_object.h"

#include "phys_constants.h"
#include "physics_object_input.h"

namespace
{
// Below this inverse mass a body counts as too heavy to take more.
constexpr float kHeavyInvMass = 0.0001f;

// Writes the pose, speeds, mass and friction given by the game into physData once they have passed
// the finite checks; a refused value changes nothing. The first placement of a body also fills
// prevState, so that it has no false motion from its starting pose. A null position or an exact
// identity orientation is taken as the sign of a body not yet placed. Pose, speed and mass changes
// wake the body, while friction changes do not.
bool IsIdentity(const m3x3& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (m[r][c] != i3x3[r][c]) return false;
    return true;
}
} // namespace

void cPhysicsObject::SetLinearSpeed(const tVect3& v)
{
    if (!PhysAcceptsVector(v, "SetLinearSpeed")) return;
    physData->SetLinearSpeed(v);
    ForceActivate();
}

void cPhysicsObject::SetAngularSpeed(const tVect3& v)
{
    if (!PhysAcceptsVector(v, "SetAngularSpeed")) return;
    physData->SetAngularSpeed(v);
    ForceActivate();
}

void cPhysicsObject::SetPosition(const tVect3& v)
{
    if (!PhysAcceptsVector(v, "SetPosition")) return;
    // A body never placed starts its history here.
    if (physData->position == nullVect) physData->prevState->position = physData->curState->position = v;
    physData->position = v;
    ForceActivate();
}

void cPhysicsObject::SetOrientation(const tVect3& rotationVector)
{
    if (!PhysAcceptsVector(rotationVector, "SetOrientation")) return;
    // Has to be read before the next line resets the orientation to identity.
    const bool wasIdentity = IsIdentity(physData->orientation);
    physData->orientation = i3x3;
    // Walkers and cylinders ignore the rotation vector and end up at identity; the matrix overload
    // has no such exception.
    if (type != PHYS_OBJ_WALKER && type != PHYS_OBJ_CYLINDER) physData->Rotate(rotationVector);
    physData->refOrientation = physData->orientation;
    if (wasIdentity)
        physData->prevState->orientation = physData->prevState->refOrientation = physData->orientation;
    ForceActivate();
}

void cPhysicsObject::SetOrientation(const m3x3& m)
{
    if (!PhysAcceptsMatrix(m, "SetOrientation")) return;
    // Tests the old orientation, so it must run before m is stored.
    if (IsIdentity(physData->orientation))
        physData->prevState->orientation = physData->prevState->refOrientation = m;
    physData->orientation = physData->refOrientation = m;
    ForceActivate();
}

void cPhysicsObject::SetMass(float m)
{
    if (!PhysAcceptsNumber(m, "SetMass")) return;
    physData->SetMass(kPhysUserToData * m);
    ForceActivate();
}

void cPhysicsObject::AddSupplMass(float m)
{
    // An inverse mass of 0.0001 or less, a mass of 10000 or more in the data's units, takes no
    // extra mass. This also keeps a zero inverse mass out of the division below.
    if (!PhysAcceptsNumber(m, "AddSupplMass") || !(physData->invMass > kHeavyInvMass)) return;
    SetMass(kPhysDataToUser / physData->invMass + kPhysUserToData * m);
}

void cPhysicsObject::SetFrictionCoef(float f)
{
    if (PhysAcceptsNumber(f, "SetFrictionCoef")) physData->friction = f;
}

void cPhysicsObject::SetBodyFrictionCoef(float f)
{
    if (PhysAcceptsNumber(f, "SetBodyFrictionCoef")) physData->friction = f;
}
