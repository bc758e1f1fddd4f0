// Sutherland-Hodgman clipping of the collision meshes' convex polygons.
#include "mesh_coll_clip.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_log.h"

#include <cmath>

namespace
{
// Appends a point; past the limit the point is dropped and the cut reported.
void MeshCollAppendClipped(tMeshCollPoly& out, const tVect3& point, bool& cut)
{
    // The flag is set but not cleared here, so one flag gathers the cuts of several planes.
    if (out.count < MESH_COLL_POLY_MAX)
        out.points[out.count++] = point;
    else
        cut = true;
}

// One plane: the part of the polygon on its inner side.
void MeshCollClipByPlane(const tMeshCollPoly& in, const _tPlane& plane, tMeshCollPoly& out, bool& cut)
{
    out.count = 0;
    // Starting from the last point makes the closing edge the first one handled. The polygon must
    // not be empty.
    tVect3 previous = in.points[in.count - 1];
    float previousSide = Dot(plane.normal, previous) - plane.d;
    for (int i = 0; i < in.count; ++i)
    {
        const tVect3& current = in.points[i];
        const float side = Dot(plane.normal, current) - plane.d;
        // Both tests are strict, so a corner on the plane is kept once and adds no crossing point.
        // Distances of 3 and -1 put the crossing at 3 / 4 of the edge.
        if ((previousSide < 0 && side > 0) || (previousSide > 0 && side < 0))
            MeshCollAppendClipped(
                out, previous + (current - previous) * (previousSide / (previousSide - side)), cut);
        if (side >= 0) MeshCollAppendClipped(out, current, cut);
        previous = current;
        previousSide = side;
    }
}
} // namespace

int MeshCollClipPoly(tMeshCollPoly& poly, const _tPlane* planes, int count, int skip)
{
    tMeshCollPoly scratch;
    bool cut = false;
    for (int i = 0; i < count && poly.count >= 3; ++i)
    {
        if (i == skip) continue;
        // Clipping reads one polygon while writing another, so the result goes through scratch.
        MeshCollClipByPlane(poly, planes[i], scratch, cut);
        poly.count = scratch.count;
        for (int p = 0; p < scratch.count; ++p)
            poly.points[p] = scratch.points[p];
    }
    if (cut)
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Clipped collision polygon cut off at %d points\n",
                                MESH_COLL_POLY_MAX);
    if (poly.count < 3) poly.count = 0;
    return poly.count;
}

tMeshCollPlaneFrame::tMeshCollPlaneFrame(const _tPlane& plane, const tVect3& centre)
{
    const tVect3& n = plane.normal;
    // Switching axes keeps the two vectors well away from parallel, where the cross product would
    // be too short to normalise.
    u = Unit(Cross(n, std::fabs(n.y) >= 0.75f ? zAxis : yAxis));
    // With a unit normal this has unit length already.
    v = Cross(n, u);
    // Moves centre along the normal by its distance from the plane: height 5 over a plane at 2
    // moves down 3.
    origin = centre - n * (Dot(n, centre) - plane.d);
}

void tMeshCollPlaneFrame::Square(float half, tMeshCollPoly& out) const
{
    // The corners run around the square, since clipping takes neighbouring points as edges.
    out.count = 4;
    out.points[0] = origin + u * half + v * half;
    out.points[1] = origin - u * half + v * half;
    out.points[2] = origin - u * half - v * half;
    out.points[3] = origin + u * half - v * half;
}
