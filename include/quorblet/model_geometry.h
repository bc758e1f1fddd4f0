// Geometry of the model code: segment against triangle and box, decal polygon clipping, and
// points carried from one triangle to another by barycentric coordinates.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/render_types.h"
#include "quorblet/vector.h"

#include <cstdint>

// The segment p0 -> p1 against the triangle a, b, c seen from the side its normal
// (a - b) x (b - c) points to: p0 strictly in front, p1 on or behind the plane, the crossing inside
// or on an edge. On a hit stores the point and the unnormalised normal where asked.
int RayHitTriangle(const tVect3& p0, const tVect3& p1, const tVect3& a, const tVect3& b, const tVect3& c,
                   tVect3* point, tVect3* normal);
int RayHitTriangle(const tVect3& p0, const tVect3& p1, const tVect3& a, const tVect3& b, const tVect3& c);

// 0 when the segment misses the box; else 1 with the point where it enters (p0 when inside).
int ClipSegmentAABB(tVect3 p0, tVect3 p1, const tAABB* box, tVect3* entry);

// Twice the signed area of the 2D triangle a, b, c.
float SignedArea2D(const tVect2& a, const tVect2& b, const tVect2& c);

// The most vertices a clipped polygon may hold; a polygon of n vertices clipped by k planes can
// reach n + k, so n + k above this is refused.
constexpr int MODEL_CLIP_MAX_VERTICES = 32;

// Clips a convex polygon by the side planes of the convex clip polygon: 1 with the result in out
// (room for MODEL_CLIP_MAX_VERTICES), 0 when nothing is left or the sizes are out of range. The
// second form decides with positions (one per vertex) and interpolates the vertices alongside.
int ModelClipPoly(uint16_t clipCount, const tVect3* clip, uint16_t count, const tVXMesh* poly,
                  uint16_t& outCount, tVXMesh* out);
int ModelClipPoly(uint16_t clipCount, const tVect3* clip, uint16_t count, const tVXMesh* poly,
                  const tVect3* positions, uint16_t& outCount, tVXMesh* out);

// The coordinates of p in the basis of the triangle's vertices, with det = det(tri[0], tri[1],
// tri[2]) from the caller.
int ModelComputeBarycentric(const tVect3* tri, float det, const tVect3& p, tVect3& out);
// The point with p's coordinates relative to from, taken relative to to; 0 for a degenerate from.
int ModelMorphPoint(const tVect3* from, const tVect3* to, const tVect3& p, tVect3& out);

// Inverses; a singular matrix gives the zero matrix.
m4x4 ModelMatInv(const m4x4& matrix);
m3x3 ModelMatInv(const m3x3& matrix);
