// cPhysicsObject: dimensions, collision shape, volume and the walker's box inertia.
#include "quorblet/physics_object.h"

#include "quorblet/physics_object_box.h"
#include "quorblet/physics_object_kinds.h"

#include "phys_constants.h"
#include "physics_object_input.h"

namespace
{
// Stores a body's sizes and carries them into its physics data, its volume and the collision shape
// held by the manager. SetDimensions picks geometricType from the body type, then ModifyBBox uses
// that type to compute the volume and resize the shape. GetBBox reads sizes back from the physics
// data, and GetBoundingBox gives access to the manager's own box. SetInertia derives a box
// walker's inertia from the stored dimensions and mass.
constexpr float kMinBBoxLength2 = 0.001f;
// 8, 8 pi and 32 pi / 3: volumes of a box, cylinder and sphere from half sizes and radius.
constexpr float kBoxVolume = 8.0f;
constexpr float kCylinderVolume = 25.132742f;
constexpr float kSphereVolume = 33.510323f;

// The shape a walker's sizes give: a sphere without height, a cylinder without depth, else a box.
int32_t ShapeFromSizes(const tVect3& v)
{
    // Height is tested first, so (0.5, 0, 0) is a sphere although its depth is zero too, while
    // (0.5, 0.9, 0) is a cylinder.
    if (v.y == 0.0f) return PHYS_GEOM_SPHERE;
    if (v.z == 0.0f) return PHYS_GEOM_CYLINDER;
    return PHYS_GEOM_BOX;
}
} // namespace

void cPhysicsObject::SetDimensions(float x, float y, float z)
{
    // The vector overload does not wake the body itself, so this one does it afterwards.
    SetDimensions(tVect3(x, y, z));
    ForceActivate();
}

void cPhysicsObject::SetDimensions(const tVect3& v)
{
    // A zero vector is ignored without a log line and the earlier sizes stay.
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
        if (auto* box = dynamic_cast<cPhysObjBox*>(physData)) box->SetDimensions(v.x, v.y, v.z);
        // Runs after the new sizes are stored, so that the mass properties are computed from them.
        physData->ComputeMassProperties();
        geometricType = PHYS_GEOM_BOX;
        break;
    case PHYS_OBJ_CYLINDER:
        if (auto* cylinder = dynamic_cast<cPhysObjCylinder*>(physData))
        {
            cylinder->radius = v.x;
            cylinder->halfHeight = v.y;
        }
        physData->ComputeMassProperties();
        geometricType = PHYS_GEOM_CYLINDER;
        break;
    case PHYS_OBJ_SPHERE:
        if (auto* sphere = dynamic_cast<cPhysObjSphere*>(physData)) sphere->radius = v.x;
        physData->ComputeMassProperties();
        geometricType = PHYS_GEOM_SPHERE;
        break;
    default:
        break;
    }
    // Needs geometricType to be settled already, since ModifyBBox chooses its volume formula and
    // shape by it.
    ModifyBBox(dimensions);
}

tVect3 cPhysicsObject::GetBBox() const
{
    // The class of the data and geometricType must agree; if no pair matches, the result is
    // nullVect.
    if (const auto* box = dynamic_cast<const cPhysObjBox*>(physData); box && geometricType == PHYS_GEOM_BOX)
        return {box->dimX, box->dimY, box->dimZ};
    if (const auto* c = dynamic_cast<const cPhysObjCylinder*>(physData);
        c && geometricType == PHYS_GEOM_CYLINDER)
        return {c->radius, c->halfHeight, c->radius};
    if (const auto* b = dynamic_cast<const cPhysObjSphere*>(physData); b && geometricType == PHYS_GEOM_SPHERE)
        return {b->radius, b->radius, b->radius};
    return nullVect;
}

void cPhysicsObject::ModifyBBox(const tVect3& v)
{
    // Compares squared lengths, so sizes with a length below about 0.032 leave the volume and
    // shape as they were.
    if (VectLenSquared(v) < kMinBBoxLength2) return;
    tGeometricObject* shape = physManager ? physManager->GetGeometricObject(GetIndex()) : nullptr;
    switch (geometricType)
    {
    case PHYS_GEOM_BOX:
        // The sizes are half sizes: 1, 2 and 3 give 8 * 6 = 48.
        volume = kBoxVolume * v.x * v.y * v.z;
        // The manager's shape may be absent or of another kind than geometricType. The volume is
        // updated even then, but the shape is written only when the kinds match.
        if (shape && shape->kind == PHYS_GEOM_BOX)
        {
            shape->box.halfSize[0] = v.x;
            shape->box.halfSize[1] = v.y;
            shape->box.halfSize[2] = v.z;
            TransformBox(shape->box);
        }
        break;
    case PHYS_GEOM_CYLINDER:
        volume = kCylinderVolume * v.x * v.x * v.y;
        if (shape && shape->kind == PHYS_GEOM_CYLINDER)
        {
            shape->cylinder.radius = v.x;
            shape->cylinder.halfHeight = v.y;
        }
        break;
    case PHYS_GEOM_SPHERE:
        volume = kSphereVolume * v.x * v.x * v.x;
        if (shape && shape->kind == PHYS_GEOM_SPHERE) shape->sphere.radius = v.x;
        break;
    default:
        volume = 1.0f;
        break;
    }
}

_tBox* cPhysicsObject::GetBoundingBox()
{
    if (!(physData->flags & PHYS_STATE_HAS_GEOMETRY) || !physManager) return nullptr;
    tGeometricObject* shape = physManager->GetGeometricObject(GetIndex());
    // Points into the manager's shape, not to a copy: the caller does not own it, and writing
    // through it changes the collision box.
    return shape && shape->kind == PHYS_GEOM_BOX ? &shape->box : nullptr;
}

void cPhysicsObject::SetInertia()
{
    // A zero inverse mass has no finite mass to divide out, so such a body keeps the inertia it
    // has.
    if (type != PHYS_OBJ_WALKER || geometricType != PHYS_GEOM_BOX || physData->invMass == 0.0f) return;
    const float m = 1.0f / physData->invMass;
    const tVect3 d = dimensions;
    const float inertia[3] = {m * (d.y * d.y + d.z * d.z) * kPhysTwelfth,
                              m * (d.x * d.x + d.z * d.z) * kPhysTwelfth,
                              m * (d.x * d.x + d.y * d.y) * kPhysTwelfth};
    // The loop below writes only the diagonal, so the other elements have to be cleared first.
    physData->bodyInertia = kZero3x3;
    physData->invInertia = kZero3x3;
    for (int i = 0; i < 3; ++i)
    {
        physData->bodyInertia[i][i] = inertia[i];
        // An axis without inertia leaves the walker unable to turn about it.
        physData->invInertia[i][i] = inertia[i] > 0.0f ? 1.0f / inertia[i] : 0.0f;
    }
}
