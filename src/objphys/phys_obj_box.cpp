// cPhysObjBox: the box kind's mass properties and step.
#include "quorblet/physics_object_box.h"

#include "phys_constants.h"

namespace
{
// Gives a body the inertia of a solid box and runs its step through the force, torque and
// integration code of cPhysObj. ComputeMassProperties reads the side lengths, so every constructor
// calls it once they are set, after the base constructor has run its own version.
constexpr int32_t kBoxType = 4;
} // namespace

cPhysObjBox::cPhysObjBox() : cPhysObj()
{
    cPhysObjBox::ComputeMassProperties();
}

cPhysObjBox::cPhysObjBox(float startMass) : cPhysObj(startMass)
{
    cPhysObjBox::ComputeMassProperties();
}

cPhysObjBox::cPhysObjBox(float startMass, float x, float y, float z)
    : cPhysObj(startMass), dimX(x), dimY(y), dimZ(z)
{
    cPhysObjBox::ComputeMassProperties();
}

cPhysObjBox::cPhysObjBox(float startMass, float x, float y, float z, const tVect3& startPosition)
    : cPhysObj(startMass, startPosition), dimX(x), dimY(y), dimZ(z)
{
    cPhysObjBox::ComputeMassProperties();
}

// Stores the sides only; the inertia follows when ComputeMassProperties next runs.
void cPhysObjBox::SetDimensions(float x, float y, float z)
{
    dimX = x;
    dimY = y;
    dimZ = z;
}

void cPhysObjBox::ComputeMassProperties()
{
    bodyInertia = kZero3x3;
    invInertia = kZero3x3;
    mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;
    // An immovable box keeps the zero matrices set above, so no torque can turn it.
    if (invMass != 0.0f)
    {
        const float m = mass * kPhysTwelfth;
        bodyInertia[0][0] = m * (dimY * dimY + dimZ * dimZ);
        bodyInertia[1][1] = m * (dimX * dimX + dimZ * dimZ);
        bodyInertia[2][2] = m * (dimX * dimX + dimY * dimY);
        UpdateWorldInertia();
    }
    // Needs the mass computed above, because the gravity force is mass times the world's gravity.
    InstallGravity();
    type = kBoxType;
}

void cPhysObjBox::ComputeForcesAndTorques()
{
    ComputeForces();
    ComputeTorques();
}

void cPhysObjBox::Integrate(float dt)
{
    IntegrateStep(dt);
}
