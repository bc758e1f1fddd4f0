// Line tests and contact tests between primitive shapes. All are pure functions of their
// arguments apart from the output they fill (and, with the update flag, a box's derived corners
// and faces). Cylinders are upright along world Y. Every test returns 1 or 0.
#pragma once

#include "quorblet/collision_shapes.h"

// --- line tests ---
// A ray stands for the whole line through its origin along its unit direction: crossings behind
// the origin count. Only PlaneVsSegment limits the parameter to its segment.

// 1 when the segment crosses the plane between its ends. The crossing is written whenever it lies
// ahead of the start, also beyond the end.
int PlaneVsSegment(const _tPlane& plane, const _tSegment& segment, tVect3& out);
// 1 unless the line is parallel to the plane; the crossing in either direction.
int PlaneVsRay(const _tPlane& plane, const _tRay& ray, tVect3& out);
// 1 when the line passes strictly inside the sphere (a tangent does not count).
int RayInSphere(const _tRay& ray, const _tSphere& sphere);
// 1 when the line meets the sphere (a tangent counts); the entry point.
int RayInSphere(const _tRay& ray, const _tSphere& sphere, tVect3& out);
int RayInCylinder(const _tRay& ray, const _tCylinder& cylinder);
// The crossing nearest the origin.
int RayInCylinder(const _tRay& ray, const _tCylinder& cylinder, tVect3& out);
// The box needs valid axes; corners and faces are not read.
int RayInBox(const _tRay& ray, const _tBox& box);
// The crossing with the smallest parameter (negative ones included).
int RayInBox(const _tRay& ray, const _tBox& box, tVect3& out);

// --- contact tests ---
// A plane is a half-space: its normal points to the free side. Each test states which of the
// record's fields it writes on a 0 return.

// 1 when the sphere reaches the plane or lies behind it; the record is untouched on 0.
int SphereVsPlane(const _tSphere& sphere, const _tPlane& plane, _tColision& out);
// 1 when some corner lies strictly behind the plane; fills the corner list and contact flags.
// `update` nonzero refreshes the box's corners first.
int BoxVsPlane(_tBox& box, const _tPlane& plane, _tColision& out, int update);
int CylinderVsPlane(const _tCylinder& cylinder, const _tPlane& plane, _tColision& out);
// The three round pairs return 1 only for a depth above 0.001.
int SphereVsSphere(const _tSphere& a, const _tSphere& b, _tColision& out);
int SphereVsCylinder(const _tSphere& sphere, const _tCylinder& cylinder, _tColision& out);
int CylinderVsCylinder(const _tCylinder& a, const _tCylinder& b, _tColision& out);

// Sphere against box by the region of the centre in the box frame; `point` lies on the sphere.
int SphereVsBox(const _tSphere& sphere, _tBox& box, _tColision& out, int update);
// Cylinder against box face by face; reads the box's corners and faces, so with `update` 0 the
// caller guarantees they are current. Overlapping shapes for which no face gives a candidate meet
// along the axis of least overlap of the box's face normals and the cylinder's axis.
int CylinderVsBox(const _tCylinder& cylinder, _tBox& box, _tColision& out, int update);
// Separating-axis test of two boxes; reads centres, half-sizes and axes only. The motion vectors
// and the flag are accepted for the callers' sake and not used.
int BoxVsBox(const _tBox& a, const _tBox& b, tVect3 motionA, tVect3 motionB, _tColision& out, int flag);
