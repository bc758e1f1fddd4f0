// Primitive collision shapes (oriented box, upright cylinder, segment), the contact record the
// pair tests fill, and the free functions that build and move boxes, classify points and boxes
// and convert points between world space and a box's frame. Plain records; nothing allocates.
#pragma once

#include "quorblet/math.h"

#include <cstdint>

// Oriented box. `corner` and `face` are derived: they agree with `center`, `halfSize` and `axis`
// only after TransformBox, which every operation that changes a box ends with. Code that edits
// the frame directly must call TransformBox before reading corners or faces. `boundRadius` is
// set by MakeBox only; TransformBox leaves it alone.
//
// Corners, with ai = halfSize[i] * axis[i]: 0 = c+a0+a1+a2, 1 = c+a0+a1-a2, 2 = c+a0-a1-a2,
// 3 = c+a0-a1+a2, 4 = c-a0+a1+a2, 5 = c-a0+a1-a2, 6 = c-a0-a1-a2, 7 = c-a0-a1+a2.
// Faces (outward, only normal and d set): 0 +axis0, 1 -axis0, 2 +axis1, 3 -axis1, 4 +axis2, 5 -axis2.
struct _tBox
{
    tVect3 center;
    float halfSize[3];
    tVect3 axis[3]; // unit world directions of the local axes: the rows of the box's rotation
    float boundRadius;
    tVect3 corner[8];
    _tPlane face[6];
};

// Cylinder. Every test treats it as upright: its axis is world Y through `center`, whatever
// `axis` holds.
struct _tCylinder
{
    tVect3 center;
    tVect3 axis;
    float radius;
    float halfHeight;
    float boundRadius;
};

struct _tSegment
{
    tVect3 start;
    tVect3 end;
};

// One contact. `normal` points from the first shape of a test towards the second (for a plane
// test it is the plane's normal); `depth` > 0 means overlap. Only BoxVsPlane fills `points`,
// `numPoints` and the two flags; the tests never read or write the reserved fields nor the two
// words a body's owner writes for its own response (`surfaceFlag`, `recordIndex`).
struct _tColision
{
    tVect3 point;
    float reserved0[3];
    tVect3 normal;
    float depth;
    tVect3 points[15];
    uint8_t numPoints;
    int32_t edgeContact; // exactly two box corners share the deepest penetration
    int32_t faceContact; // three or four box corners share it
    // What a vehicle's body met: 0 the level under a box, 1 the same with a wheel gone, 2 a bump stop.
    int32_t surfaceFlag;
    int32_t recordIndex; // the manager's collision record that holds the contact
    float reserved1;
};

// --- building and moving boxes and cylinders ---

// A box at the origin with world axes; sets boundRadius.
void MakeBox(float hx, float hy, float hz, _tBox& box);
// Upright cylinder at the origin.
void MakeCylinder(float radius, float halfHeight, _tCylinder& cylinder);

// Recomputes corners and faces from the centre, half-sizes and axes.
void TransformBox(_tBox& box);
// Turns the axes by m (row vector times m); the centre stays.
void TransformBox(_tBox& box, const m3x3& m);
void TransformBoxRel(_tBox& box, const m3x3& m);
// Turns the axes by the rotation part of m and adds its translation to the centre.
void TransformBox(_tBox& box, const m4x4& m);
void TransformBoxRel(_tBox& box, const m4x4& m);
// The rows of m become the axes.
void TransformBoxAbs(_tBox& box, const m3x3& m);
// Corners and faces as if the axes were turned by m; the stored axes stay as they are.
void TransformBoxWMAxis(_tBox& box, const m3x3& m);

// --- classification ---

// Box against plane: 1 wholly in front (or touching from the front), 2 wholly behind (or touching
// from behind), 3 straddling. BoxSide takes the single-axis shortcut for axial planes.
int BoxSide(const tAABB& box, const _tPlane& plane);
int BoxSide2(const tAABB& box, const _tPlane& plane);
// Two-bit mask: 2 when part of the box lies more than the margin behind, 1 when part lies more
// than the margin in front; 0 when the whole box is within the margin of the plane.
int BoxSide3(const tAABB& box, const _tPlane& plane, float margin);

// Outside codes of a point already in the box's frame: 1/2 beyond +x/-x, 4/8 +y/-y, 16/32 +z/-z;
// 0 inside or on the box. The comparisons are strict.
char PointRelBox(const tVect3& p, const _tBox& box);
char PointRelBoxEps(const tVect3& p, const _tBox& box);
char PointRelBoxMargins(const tVect3& p, const _tBox& box, float mx, float my, float mz);
// The same bits for a world point against an axis-aligned box with a margin.
char PointRelAABB(const tVect3& p, const tAABB& box, float margin);
// Pass the code through unchanged.
inline char PointRelFace(const tVect3&, tVect3, char code)
{
    return code;
}
inline char PointRelFace(const tVect3&, tVect3, char code, float, float, float)
{
    return code;
}

int PointInBox(const tVect3& p, const _tBox& box);
int PointInCylinder(const tVect3& p, const _tCylinder& cylinder);
// Moves p onto the faces it lies beyond (by more than the margin); 1 when it moved.
int ClosestPointOnAABB(const tAABB& box, const tVect3& p, tVect3& out, float margin);
// Distance from p to the box over the axes it lies beyond; -1 when it lies within the margin.
float DistanceToAABB(const tAABB& box, const tVect3& p, float margin);

// --- frame conversions ---
// `axes` points at three consecutive directions, normally a box's `axis`; with null every
// conversion returns at once and leaves `out` as it was. An axis id k orders box-local
// coordinates cyclically from axis k: (xk, xk+1, xk+2); ids are taken modulo 3.

void Local2World(const tVect3& p, const tVect3& origin, const tVect3* axes, tVect3& out);
void Local2WorldDir(const tVect3& p, const tVect3* axes, tVect3& out);
void Local2World(const tVect3& p, const tVect3& origin, const tVect3* axes, char axisId, tVect3& out);
void World2Local(const tVect3& p, const tVect3& origin, const tVect3* axes, tVect3& out);
void World2Local(const tVect3& v, const tVect3* axes, tVect3& out);
void World2Local(const tVect3& p, const tVect3& origin, const tVect3* axes, char axisId, tVect3& out);
