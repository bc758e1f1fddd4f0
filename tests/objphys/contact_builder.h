// Contact records as the collision step hands them to the responses.
#pragma once

#include "quorblet/collision_shapes.h"

namespace test
{
// A contact at point p along n with depth d, carrying the surface point the responses push out to
// (for a level contact the manager hands on, the body's position).
inline _tColision Contact(const tVect3& p, const tVect3& n, float depth, const tVect3& surface)
{
    _tColision col{};
    col.point = p;
    col.normal = n;
    col.depth = depth;
    col.reserved0[0] = surface.x;
    col.reserved0[1] = surface.y;
    col.reserved0[2] = surface.z;
    return col;
}
} // namespace test
