// Cutting a convex polygon by a plane.
#pragma once

#include "quorblet/plane.h"
#include "quorblet/vector.h"

// Keeps the part of the polygon in[0..count) on or behind the plane (normal . v - d <= 0), in the
// input's winding, and returns its vertex count. At most capacity vertices are written: a convex
// polygon gains at most one vertex, but rounding can break convexity, so the output stops at
// capacity. A count below 1 gives 0.
int ClipPolyByPlane(const tVect3* in, int count, const _tPlane& plane, tVect3* out, int capacity);
