// The horizontal part of vectors, for the tests that work in the cross-section of an upright
// cylinder.
#pragma once

#include "quorblet/math.h"

namespace collision
{
// The x and z components, with y set to 0.
inline tVect3 Horizontal(const tVect3& v)
{
    return tVect3(v.x, 0.0f, v.z);
}

// The horizontal part of v normalised (left zero when it has no length).
inline tVect3 HorizontalUnit(const tVect3& v)
{
    tVect3 h = Horizontal(v);
    VectNor(h);
    return h;
}
} // namespace collision
