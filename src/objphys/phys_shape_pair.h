// Collision parts of bodies: a body's own shape or one brush box of the model it carries, with the
// reference point the box test takes. Each pair of parts is tested by the test of its two kinds,
// the contact's normal pointing from the first part towards the second.
#pragma once

#include "quorblet/box.h"
#include "quorblet/physics_object_manager.h"

#include <vector>

struct tPhysPart
{
    tGeometricObject shape;
    tVect3 reference{0.0f, 0.0f, 0.0f};
};

// 1 on a hit with the contact in out; swapped is set to 1 when the test took b's shape first.
int PhysPartVsPart(const tPhysPart& a, const tPhysPart& b, _tColision& out, int& swapped);
// The shape's world bound (a box's half extents below 0 taken as 0).
tAABB PhysShapeBound(const tGeometricObject& shape);
// The shape as a box: a box as it stands, a cylinder or sphere as its upright bounding box.
_tBox PhysShapeBox(const tGeometricObject& shape);
// Strict overlap on all three axes.
bool PhysBoundsOverlap(const tAABB& a, const tAABB& b);
