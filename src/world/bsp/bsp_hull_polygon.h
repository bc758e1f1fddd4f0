// The polygon a plane makes inside a convex hull of planes, for the hull and brush-side debug
// views.
#pragma once

#include "quorblet/box.h"
#include "quorblet/plane.h"
#include "quorblet/vector.h"

#include <vector>

namespace bsp
{
// The face of bound across the plane's dominant axis, moved onto the plane along that axis, then
// cut by each plane of cutters except face itself (keeping the part behind each); points within
// 0.001 on all three axes of an earlier point are dropped. Fewer than 3 points: empty.
std::vector<tVect3> HullPolygon(const _tPlane& face, const tAABB& bound, const std::vector<_tPlane>& cutters,
                                size_t faceIndex);
} // namespace bsp
