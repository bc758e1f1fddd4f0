// Which side of a plane an axis-aligned box lies on.
#include "quorblet/collision_shapes.h"

namespace
{
constexpr int kFront = 1;
constexpr int kBehind = 2;
constexpr int kStraddles = 3;

bool IsAxial(const _tPlane& plane)
{
    return plane.axis < 3;
}

// The box corner with the smallest (which 0) or the largest (which 1) dot product with the
// plane's normal. Planes come from data streams, so only the three octant bits pick the row.
tVect3 OctantCorner(const tAABB& box, const _tPlane& plane, int which)
{
    const int* pick = tAABB::octLUT[plane.octant & 7][which];
    return tVect3(box.v(pick[0]), box.v(pick[1]), box.v(pick[2]));
}

tVect3 NearCorner(const tAABB& box, const _tPlane& plane)
{
    return OctantCorner(box, plane, 0);
}

tVect3 FarCorner(const tAABB& box, const _tPlane& plane)
{
    return OctantCorner(box, plane, 1);
}

int SideByCorners(const tAABB& box, const _tPlane& plane)
{
    if (Dot(plane.normal, NearCorner(box, plane)) - plane.d >= 0.0f) return kFront;
    if (Dot(plane.normal, FarCorner(box, plane)) - plane.d <= 0.0f) return kBehind;
    return kStraddles;
}
} // namespace

int BoxSide(const tAABB& box, const _tPlane& plane)
{
    if (!IsAxial(plane)) return SideByCorners(box, plane);
    const int k = plane.axis;
    const float low = box.min[k];
    const float high = box.max[k];
    if (plane.normal[k] > 0.0f)
    {
        if (low >= plane.d) return kFront;
        return high <= plane.d ? kBehind : kStraddles;
    }
    // The normal points down the axis: the plane sits at -d and its front is below it.
    const float at = -plane.d;
    if (at <= low) return kBehind;
    return at >= high ? kFront : kStraddles;
}

int BoxSide2(const tAABB& box, const _tPlane& plane)
{
    return SideByCorners(box, plane);
}

int BoxSide3(const tAABB& box, const _tPlane& plane, float margin)
{
    float near;
    float far;
    if (IsAxial(plane) && plane.normal[plane.axis] > 0.0f)
    {
        near = box.min[plane.axis] - plane.d;
        far = box.max[plane.axis] - plane.d;
    }
    else
    {
        near = Dot(plane.normal, NearCorner(box, plane)) - plane.d;
        far = Dot(plane.normal, FarCorner(box, plane)) - plane.d;
    }
    return (near < -margin ? 2 : 0) + (far > margin ? 1 : 0);
}
