// Convex polygons of the collision meshes clipped by planes (keeping n.p - d >= 0), and the
// square frame a plane's face polygon starts from.
#pragma once

#include "quorblet/plane.h"
#include "quorblet/vector.h"

// The most points a clipped polygon keeps; more are cut off with a log line.
constexpr int MESH_COLL_POLY_MAX = 64;

struct tMeshCollPoly
{
    int count = 0;
    tVect3 points[MESH_COLL_POLY_MAX];
};

// Clips the polygon by every plane except the one at index skip (-1: none). 0 when fewer than
// three points are left after some plane, the polygon then emptied.
int MeshCollClipPoly(tMeshCollPoly& poly, const _tPlane* planes, int count, int skip);

// The square of half-size `half` on the plane, around the projection of centre: its first axis
// from the normal's cross product with Y (with Z when |normal.y| >= 0.75).
struct tMeshCollPlaneFrame
{
    tVect3 origin, u, v;
    tMeshCollPlaneFrame(const _tPlane& plane, const tVect3& centre);
    void Square(float half, tMeshCollPoly& out) const;
};
