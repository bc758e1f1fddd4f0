// cPhysObjBox: the physics data of a box body (kind 4): the base motion with the inertia of a
// solid box of its full edge lengths. It integrates even while FROZEN.
#pragma once

#include "quorblet/physics_object_data.h"

class cPhysObjBox : public cPhysObj
{
public:
    cPhysObjBox();
    explicit cPhysObjBox(float mass);
    cPhysObjBox(float mass, float x, float y, float z);
    cPhysObjBox(float mass, float x, float y, float z, const tVect3& startPosition);

    // Solid-box inertia (zero for an immovable box, or when an axis has none: the box then
    // does not turn), gravity, and kind 4.
    void ComputeMassProperties() override;
    void ComputeForcesAndTorques() override;
    void Integrate(float dt) override;
    void SetDimensions(float x, float y, float z);

    // Full edge lengths.
    float dimX = 2.0f;
    float dimY = 2.0f;
    float dimZ = 2.0f;
};
