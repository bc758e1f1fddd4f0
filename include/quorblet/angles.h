// Angles between directions and per-component interpolation of angle vectors, in degrees.
#pragma once

#include "quorblet/vector.h"

// The angle from direction a to direction b about ref, in [0, 360); -1 when the turn cannot be
// told (a and b parallel, or ref in their plane): callers then try another reference. The flag
// is not used.
float GetAngle(const tVect3& a, const tVect3& b, const tVect3& ref, int flag);

// a + t (b - a) per component, each difference first brought the short way round (once; the
// result is not wrapped into a range).
tVect3 AngLerp(const tVect3& a, const tVect3& b, float t);
