// Spheres, boxes and cylinders against a plane taken as a half-space.
#include "quorblet/collision.h"

#include "physics/collision/collision_constants.h"
#include "physics/collision/finite_shapes.h"
#include "physics/collision/horizontal.h"

#include <algorithm>
#include <cmath>

namespace
{
// How far p lies behind the plane.
float DistanceBehind(const _tPlane& plane, const tVect3& p)
{
    // Positive behind the plane and negative in front; it is a true distance only while the normal
    // has unit length.
    return plane.d - Dot(plane.normal, p);
}
} // namespace

int SphereVsPlane(const _tSphere& sphere, const _tPlane& plane, _tColision& out)
{
    if (!collision::IsFinite(sphere) || !collision::IsFinite(plane)) return 0;
    const float behind = DistanceBehind(plane, sphere.centre);
    // The comparison is strict, so a sphere that just touches the plane still returns 1, with
    // depth 0. With radius 2 and the centre 1.5 in front, behind is -1.5 and the depth 0.5.
    if (behind < -sphere.radius) return 0;
    out.normal = plane.normal;
    out.depth = behind + sphere.radius;
    out.point = sphere.centre - sphere.radius * plane.normal;
    return 1;
}

int BoxVsPlane(_tBox& box, const _tPlane& plane, _tColision& out, int update)
{
    if (!collision::IsFinite(box) || !collision::IsFinite(plane)) return 0;
    // The test below reads only the stored corners, so a caller that passes 0 must have refreshed
    // them since the box last moved.
    if (update) TransformBox(box);
    out.depth = 0.0f;
    for (int i = 0; i < 8; ++i)
        out.points[i] = nullVect;

    float penetration[8];
    int count = 0;
    for (int i = 0; i < 8; ++i)
    {
        penetration[i] = DistanceBehind(plane, box.corner[i]);
        if (penetration[i] > 0.0f)
        {
            // Points are packed in corner order, while penetration stays indexed by corner number
            // for the second pass.
            out.points[count++] = box.corner[i];
            out.depth = std::max(out.depth, penetration[i]);
        }
        else
            penetration[i] = -1.0f;
    }
    out.edgeContact = 0;
    out.faceContact = 0;
    if (count == 0) return 0;

    out.numPoints = static_cast<uint8_t>(count);
    // The contact point is the middle of the corners that share the deepest penetration.
    tVect3 sum = nullVect;
    int deepest = 0;
    for (int i = 0; i < 8; ++i)
    {
        // Corners not behind the plane hold -1 and the depth is positive here, so they cannot
        // match. The deepest corner matches itself, which keeps the divisor below at 1 or more.
        if (std::fabs(penetration[i] - out.depth) < collision::kMinDepth)
        {
            sum += box.corner[i];
            ++deepest;
        }
    }
    out.point = sum / static_cast<float>(deepest);
    out.edgeContact = deepest == 2 ? 1 : 0;
    out.faceContact = deepest == 3 || deepest == 4 ? 1 : 0;
    out.normal = plane.normal;
    return 1;
}

int CylinderVsPlane(const _tCylinder& cylinder, const _tPlane& plane, _tColision& out)
{
    if (!collision::IsFinite(cylinder) || !collision::IsFinite(plane)) return 0;
    const tVect3& c = cylinder.center;
    const float r = cylinder.radius;
    const float h = cylinder.halfHeight;
    const tVect3& n = plane.normal;

    // The normal is nearly vertical, so its horizontal part is too short to give a rim direction.
    if (std::fabs(n.x) < collision::kParallel && std::fabs(n.z) < collision::kParallel)
    {
        // Floor or ceiling: the middle of the end face that faces the plane.
        if (Dot(n, c) - plane.d >= h) return 0;
        out.point = tVect3(c.x, n.y > 0.0f ? c.y - h : c.y + h, c.z);
        out.normal = n;
        // The chosen end lies behind the plane, so its signed distance is negative. With n.y 1, d
        // 0, c.y 0.5 and h 1, the point is at y -0.5 and the depth is 0.5.
        out.depth = std::fabs(Dot(n, out.point) - plane.d);
        return out.depth > collision::kMinDepth ? 1 : 0;
    }

    // The rim points deepest behind a sloped plane lie opposite its normal.
    const tVect3 w = collision::HorizontalUnit(-n);
    const tVect3 top(c.x + r * w.x, c.y + h, c.z + r * w.z);
    const tVect3 bottom(c.x + r * w.x, c.y - h, c.z + r * w.z);
    const float topDepth = DistanceBehind(plane, top);
    const float bottomDepth = DistanceBehind(plane, bottom);
    if (topDepth <= collision::kMinDepth && bottomDepth <= collision::kMinDepth) return 0;
    out.normal = n;
    if (topDepth > bottomDepth)
    {
        out.point = top;
        out.depth = topDepth;
    }
    else
    {
        // Both ends are equally deep when the normal has no y part, as at a wall; the contact then
        // sits at mid-height instead of favouring one end.
        out.point = topDepth == bottomDepth ? (top + bottom) * 0.5f : bottom;
        out.depth = bottomDepth;
    }
    return out.depth > collision::kMinDepth ? 1 : 0;
}
