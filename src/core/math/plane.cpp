// Plane builders and the rotation of a plane.
#include "quorblet/plane.h"

// Builds planes as a normal and d, where Dot(normal, x) equals d for each point x on the plane,
// and rotates them about the origin.
void MakePlane(const tVect3& p1, const tVect3& p2, const tVect3& p3, _tPlane& plane)
{
    plane.normal = Cross(p2 - p1, p3 - p1);
    VectNor(plane.normal);
    plane.d = Dot(plane.normal, p1);
}

void MakePlane(const _tRay& ray, const tVect3& p, _tPlane& plane)
{
    plane.normal = Cross(p - ray.origin, ray.dir);
    VectNor(plane.normal);
    plane.d = Dot(plane.normal, p);
}

void MakePlane(const tVect3& normal, const tVect3& point, _tPlane& plane)
{
    // The normal is used at its given length, so d is a distance only for a unit normal.
    plane.normal = normal;
    plane.d = Dot(normal, point);
}

void PlaneTransform(const _tPlane& plane, const m3x3& m, _tPlane& out)
{
    const tVect3 normal = plane.normal * m;
    out.normal = normal;
    // Turning about the origin keeps the plane's distance from it.
    out.d = plane.d;
    out.axis = PLANE_ANY_AXIS;
    out.SetOct();
}
