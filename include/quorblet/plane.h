// _tPlane: the points p with normal . p = d; a point is in front when normal . p > d.
// `axis` (0, 1, 2: the normal lies along x, y or z; 3 or more: any other plane) comes with the
// plane's data and lets box-side tests use one axis; the math library carries it along but never
// computes it. `octant` picks the box corner for the other tests and is not kept up to date:
// whoever changes the normal calls SetOct before the plane meets a box.
#pragma once

#include "quorblet/geometry.h"
#include "quorblet/matrix.h"

#include <cstdint>

// Marks a plane whose normal does not lie along one axis.
constexpr uint16_t PLANE_ANY_AXIS = 3;

struct _tPlane
{
    tVect3 normal;
    float d;
    uint16_t axis;
    uint16_t octant;

    void SetOct() { octant = static_cast<uint16_t>(VectOct(normal)); }
};

// None of the three forms sets `octant` or `axis`.
// Through three points: normal = the normalised (p2 - p1) x (p3 - p1); collinear points give the
// zero normal and d = 0.
void MakePlane(const tVect3& p1, const tVect3& p2, const tVect3& p3, _tPlane& plane);
// Containing the ray and the point p.
void MakePlane(const _tRay& ray, const tVect3& p, _tPlane& plane);
// The normal as given (not normalised) through the point.
void MakePlane(const tVect3& normal, const tVect3& point, _tPlane& plane);

// out = plane with its normal rotated by m (a rotation about the origin), d kept, the octant
// recomputed and the axial type cleared to PLANE_ANY_AXIS. out may be plane.
void PlaneTransform(const _tPlane& plane, const m3x3& m, _tPlane& out);
