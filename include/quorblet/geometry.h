// _tRay and _tSphere with their builders, and the line-of-sight crossing test seen from above.
#pragma once

#include "quorblet/vector.h"

// origin, then dir: unit length when built by MakeRay.
struct _tRay
{
    tVect3 origin;
    tVect3 dir;
};

struct _tSphere
{
    tVect3 centre;
    float radius;
};

// origin = p1, dir = the normalised p2 - p1 (zero when the points are equal).
void MakeRay(const tVect3& p1, const tVect3& p2, _tRay& ray);
// A sphere of the radius at the origin.
void MakeSphere(float radius, _tSphere& sphere);

// 1 when, seen from above (x-z plane), the segment p1-p2 crosses the line of sight from origin in
// the heading of angles (x pitch, y yaw, z roll, degrees) ahead of the origin; else 0. An end
// exactly on the line of sight counts as a side of its own, so touching the line is crossing it.
int RaySeparated(const tVect3& origin, const tVect3& angles, const tVect3& p1, const tVect3& p2);
