// cPhysicsObject: dimensions, collision shape, volume and the walker's box inertia.
#include "quorblet/physics_object.h"

#include "quorblet/physics_object_box.h"

#include "phys_constants.h"
#include "physics_object_input.h"

namespace
{
constexpr float kMinBBoxLength2 = 0.001f;
// 8, 8 pi and 32 pi / 3: volumes of a box, cylinder and sphere from half sizes and radius.
constexpr float kBoxVolume = 8.0f;
constexpr float kCylinderVolume = 25.132742f;
constexpr float kSphereVolume = 33.510323f;

// The shape a walker's sizes give: a sphere without height, a cylinder without depth, else a box.
int32_t ShapeFromSizes(const tVect3& v)
{
    if (v.y == 0.0f) return PHYS_GEOM_SPHERE;
    if (v.z == 0.0f) return PHYS_GEOM_CYLINDER;
    return PHYS_GEOM_BOX;
}
} // namespace

void cPhysicsObject::SetDimensions(float x, float y, float z)
{
    SetDimensions(tVect3(x, y, z));
    ForceActivate();
}

void cPhysicsObject::SetDimensions(const tVect3& v)
{
    if (!PhysAcceptsVector(v, "SetDimensions") || v == nullVect) return;
    dimensions = v;
    switch (type)
    {
    case PHYS_OBJ_WALKER:
    case PHYS_OBJ_SOFT_HUMAN:
    case PHYS_OBJ_UNBUILT_8:
        geometricType = ShapeFromSizes(v);
        break;
    case PHYS_OBJ_BOX:
        static_cast<cPhysObjBox*>(physData)->SetDimensions(v.x, v.y, v.z);
        physData->ComputeMassProperties();
        geometricType = PHYS_GEOM_BOX;
        break;
    default:
        break;
    }
    ModifyBBox(dimensions);
}

tVect3 cPhysicsObject::GetBBox() const
{
    const auto* box = dynamic_cast<const cPhysObjBox*>(physData);
    if (geometricType == PHYS_GEOM_BOX && box) return {box->dimX, box->dimY, box->dimZ};
    return nullVect;
}

void cPhysicsObject::ModifyBBox(const tVect3& v)
{
    if (VectLenSquared(v) < kMinBBoxLength2) return;
    switch (geometricType)
    {
    case PHYS_GEOM_BOX:
        volume = kBoxVolume * v.x * v.y * v.z;
        break;
    case PHYS_GEOM_CYLINDER:
        volume = kCylinderVolume * v.x * v.x * v.y;
        break;
    case PHYS_GEOM_SPHERE:
        volume = kSphereVolume * v.x * v.x * v.x;
        break;
    default:
        volume = 1.0f;
        break;
    }
}

void cPhysicsObject::SetInertia()
{
    if (type != PHYS_OBJ_WALKER || geometricType != PHYS_GEOM_BOX || physData->invMass == 0.0f) return;
    const float m = 1.0f / physData->invMass;
    const tVect3 d = dimensions;
    const float inertia[3] = {m * (d.y * d.y + d.z * d.z) * kPhysTwelfth,
                              m * (d.x * d.x + d.z * d.z) * kPhysTwelfth,
                              m * (d.x * d.x + d.y * d.y) * kPhysTwelfth};
    physData->bodyInertia = kZero3x3;
    physData->invInertia = kZero3x3;
    for (int i = 0; i < 3; ++i)
    {
        physData->bodyInertia[i][i] = inertia[i];
        // An axis without inertia leaves the walker unable to turn about it.
        physData->invInertia[i][i] = inertia[i] > 0.0f ? 1.0f / inertia[i] : 0.0f;
    }
}
