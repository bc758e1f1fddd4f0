// Whether a shape is made of finite numbers only. The contact tests give no contact for any other:
// their searches and sorts assume ordered values and would otherwise report nonsense or worse.
#pragma once

#include "quorblet/collision_shapes.h"
#include "quorblet/geometry.h"
#include "quorblet/phys_math.h"

#include <cmath>

namespace collision
{
using ::IsFinite;

inline bool IsFinite(const _tSphere& sphere)
{
    return IsFinite(sphere.centre) && std::isfinite(sphere.radius);
}

inline bool IsFinite(const _tPlane& plane)
{
    return IsFinite(plane.normal) && std::isfinite(plane.d);
}

inline bool IsFinite(const _tCylinder& cylinder)
{
    return IsFinite(cylinder.center) && std::isfinite(cylinder.radius) && std::isfinite(cylinder.halfHeight);
}

// The box's frame; corners and faces are derived from it.
inline bool IsFinite(const _tBox& box)
{
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(box.halfSize[k]) || !IsFinite(box.axis[k])) return false;
    return IsFinite(box.center);
}
} // namespace collision
