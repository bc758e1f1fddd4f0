// Vector and matrix helpers the physics models share with object physics, bones and brush models.
#pragma once

#include "quorblet/matrix.h"

#include <cmath>

// Whether all three components are finite numbers.
inline bool IsFinite(const tVect3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The rotation by angle (degrees) about the axis (any length), counter-clockwise seen from the
// axis's tip, for row vectors (v' = v * out). A zero axis gives the identity.
m3x3& AxisAngleToMat3x3(const tVect3& axis, m3x3& out, float angle);

// Every element times the scalar.
m3x3 operator*(const m3x3& m, float scale);
