// The fallback of the cylinder-box test for pairs whose face-by-face search examines no candidate
// (a box well inside the cylinder, or the cylinder well inside the box): an exact overlap test and
// a contact along the axis of least overlap.
#pragma once

#include "quorblet/collision_shapes.h"

namespace collision
{
// True when the upright cylinder and the box share a point (touching counts). Reads the box's
// corners, which must be current.
bool CylinderOverlapsBox(const _tCylinder& cylinder, const _tBox& box);

// The overlap along the axis where it is least, of the box's three face normals and then the
// cylinder's axis (world Y); a later axis wins only when strictly smaller. `normal` points
// from the cylinder towards the box; `point` is the cylinder's deepest point into the box for a
// box face normal, the box's deepest point into the cylinder for the cylinder's axis.
void LeastOverlapContact(const _tCylinder& cylinder, const _tBox& box, _tColision& out);
} // namespace collision
