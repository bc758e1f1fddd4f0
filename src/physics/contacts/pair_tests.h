// The pair tests of the contact generator and the two-sphere contact they share. Each writes at
// most `room` contacts (position, normal, depth; the bodies are the caller's) and returns how
// many; a room of 0 or less writes nothing. The normal points into the first argument when the
// two kinds are equal or the second is a plane, into the second otherwise (NormalIntoFirst).
#pragma once

#include "quorblet/coll_geom.h"

namespace COLLISION_BRUTE
{
using PHYSICS::tPhysContactGeomParam;

void SetContact(tPhysContactGeomParam& contact, const tVect3& position, const tVect3& normal, float depth);

// Spheres (p1, r1) and (p2, r2); the normal points from the second into the first. 0 when apart.
int TwoSphereContact(const tVect3& p1, float r1, const tVect3& p2, float r2, tPhysContactGeomParam& out);

int TestSpherePlane(const cCollGeom& sphere, const cCollGeom& plane, tPhysContactGeomParam* out, int room);
int TestSphereSphere(const cCollGeom& a, const cCollGeom& b, tPhysContactGeomParam* out, int room);
int TestSphereBox(const cCollGeom& sphere, const cCollGeom& box, tPhysContactGeomParam* out, int room);
int TestBoxPlane(const cCollGeom& box, const cCollGeom& plane, tPhysContactGeomParam* out, int room);
int TestBoxBox(const cCollGeom& a, const cCollGeom& b, tPhysContactGeomParam* out, int room);
int TestCylPlane(const cCollGeom& cylinder, const cCollGeom& plane, tPhysContactGeomParam* out, int room);
int TestCylSph(const cCollGeom& cylinder, const cCollGeom& sphere, tPhysContactGeomParam* out, int room);
int TestCylBox(const cCollGeom& cylinder, const cCollGeom& box, tPhysContactGeomParam* out, int room);
int TestCylCyl(const cCollGeom& a, const cCollGeom& b, tPhysContactGeomParam* out, int room);

// Closest points of the segment e1-e2 and the solid box (centre, rotation rows R, side lengths).
void SegmentBoxClosest(const tVect3& e1, const tVect3& e2, const tVect3& centre, const float* R,
                       const tVect3& sides, tVect3& onSegment, tVect3& onBox);
} // namespace COLLISION_BRUTE
