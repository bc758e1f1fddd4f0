// Views through zone portals and mirrors: a frustum narrowed to the visible part of a portal, and
// a mirrored inner pass through a portal's plane.
#include "quorblet/bsp_clip.h"
#include "quorblet/bsp_tree.h"

#include "quorblet/render.h"
#include "quorblet/render_camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Narrows a frustum to the part of a portal seen through it, and draws the reflected view of a
// mirror portal. ClipZoner clips the portal's four corners by the planes that cut its box, then
// lays one new plane through the eye and each remaining edge. DrawMirror reflects the camera and
// the frustum about the portal's plane, draws the linked leaves one depth further in and puts the
// old camera back. In ClipZoner a point is outside a plane when its dot product with the normal
// exceeds d.
constexpr int kClipPoints = 64;

// The box corner furthest along n when far is true, the opposite one when it is false. For n = (1,
// -2, 0), far gives max.x, min.y, max.z and near gives min.x, max.y, min.z.
tVect3 Corner(const tAABB& box, bool far, const tVect3& n)
{
    const bool maxX = (n.x >= 0) == far, maxY = (n.y >= 0) == far, maxZ = (n.z >= 0) == far;
    return {maxX ? box.max.x : box.min.x, maxY ? box.max.y : box.min.y, maxZ ? box.max.z : box.min.z};
}
} // namespace

int cBspTree::ClipZoner(const tVect3& eye, const tFrustum& in, const tBspZonerGroup& portal, int flip,
                        tFrustum& out)
{
    const int numPlanes = std::min(in.numPlanes, tFrustum::MAX_PLANES);
    uint32_t cutting = 0;
    for (int i = 0; i < numPlanes; ++i)
    {
        const _tPlane& plane = in.planes[i];
        // If the nearest corner is already outside, the whole box is, and the portal cannot be
        // seen. If only the furthest corner is outside, the plane cuts the box and gets a bit in
        // the mask; planes without a bit need no clipping. The mask has 32 bits, so plane indexes
        // must stay below 32.
        if (Dot(plane.normal, Corner(portal.bound, false, plane.normal)) > plane.d) return 0;
        if (Dot(plane.normal, Corner(portal.bound, true, plane.normal)) > plane.d) cutting |= 1u << i;
    }
    tVect3 buffers[2][kClipPoints];
    int count = 4;
    for (int k = 0; k < 4; ++k)
        buffers[0][k] = portal.corners[k];
    int current = 0;
    for (int i = 0; i < numPlanes; ++i)
    {
        if (!(cutting & (1u << i))) continue;
        // The two buffers swap roles after each clip, so input and output never share an array and
        // current names the latest polygon.
        count = ClipPolyByPlane(buffers[current], count, in.planes[i], buffers[1 - current], kClipPoints);
        current = 1 - current;
        if (count < 3) return 0;
    }
    // One plane an edge; beyond the frustum's capacity the last edges are left open, which only
    // widens the view.
    const tVect3* points = buffers[current];
    out.numPlanes = std::min(count, int(tFrustum::MAX_PLANES));
    for (int i = 0; i < out.numPlanes; ++i)
    {
        // Edge i runs from the point before it to point i, so with four points edge 0 joins points
        // 3 and 0. The cross product of the two eye rays is normal to the plane holding the eye
        // and that edge, and flip reverses it for the opposite winding. The normal is not scaled
        // to unit length.
        const tVect3 a = points[(i + count - 1) % count] - eye, b = points[i] - eye;
        _tPlane& plane = out.planes[i];
        plane.normal = flip ? Cross(b, a) : Cross(a, b);
        plane.d = Dot(plane.normal, eye);
        plane.axis = 3;
        plane.SetOct();
    }
    if (drawZonePortals)
        for (int i = 0; i < count; ++i)
            AddDebugLine(points[(i + count - 1) % count], points[i], 0xFFFFFFFFu);
    return 1;
}

int cBspTree::DrawMirror(const tFrustum& frustum, const tBspZonerGroup& portal, int, int depth, float)
{
    if (depth < 0 || !render || portal.plane < 0 || size_t(portal.plane) >= m_level.planes.size()) return 0;
    const _tPlane& mirror = m_level.planes[size_t(portal.plane)];
    const tVect3 n = mirror.normal;
    const cRenderCamera restore = render->GetCamera();
    cRenderCamera mirrored = restore;
    const m4x4& world = restore.GetInvViewMatrix();
    m4x4 reflected = world;
    for (int r = 0; r < 3; ++r)
    {
        const tVect3 row = world.Row(r);
        // Directions are reflected without the plane's distance and the position with it; both
        // need a unit n. With n = (0, 1, 0) and d = 10, a camera at height 25 moves to 25 - 2 * 15
        // = -5.
        reflected.SetRow(r, row - n * (2.0f * Dot(row, n)));
    }
    const tVect3 p = world.Row(3);
    reflected.SetRow(3, p - n * (2.0f * (Dot(n, p) - mirror.d)));
    mirrored.SetPosRot(reflected);
    render->SetCamera(mirrored);
    tFrustum reflectedFrustum;
    reflectedFrustum.numPlanes = std::min(frustum.numPlanes, int(tFrustum::MAX_PLANES));
    for (int i = 0; i < reflectedFrustum.numPlanes; ++i)
    {
        const _tPlane& plane = frustum.planes[i];
        const float length = std::sqrt(Dot(plane.normal, plane.normal));
        // A zero normal, as ClipZoner makes when the eye is in line with an edge, has no direction
        // to divide by and is copied as it is.
        if (length == 0.0f)
        {
            reflectedFrustum.planes[i] = plane;
            continue;
        }
        // The foot point m * d lies on the plane only if m has unit length, so d is divided too:
        // normal (0, 0, 4) with d 8 becomes (0, 0, 1) with d 2.
        const tVect3 m = plane.normal * (1.0f / length);
        const float d = plane.d / length;
        const tVect3 onPlane = m * d;
        const tVect3 image = onPlane - n * (2.0f * (Dot(n, onPlane) - mirror.d));
        _tPlane& out = reflectedFrustum.planes[i];
        out.normal = m - n * (2.0f * Dot(m, n));
        // The distance is taken again from the reflected foot point. For a mirror at height 10,
        // the plane y = 30 with normal (0, 1, 0) turns into normal (0, -1, 0) with d = 10, which
        // is y = -10.
        out.d = Dot(out.normal, image);
        out.axis = 3;
        out.SetOct();
    }
    std::vector<int> leafs;
    for (int k = 0; k < portal.numZoneLinks; ++k)
    {
        const size_t link = size_t(portal.firstZoneLink) + size_t(k);
        if (link < m_level.zoneLinks.size()) leafs.push_back(m_level.zoneLinks[link].leaf);
    }
    DrawPass(depth + 1, &reflectedFrustum, leafs.data(), int(leafs.size()));
    render->SetCamera(restore);
    return 1;
}
