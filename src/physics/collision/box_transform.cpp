// Building boxes and cylinders, and refreshing a box's corners and faces from its frame.
#include "quorblet/collision_shapes.h"

#include <cmath>

namespace
{
// Corners and faces of `box` for the given axes. The order of the additions fixes the float
// results of the corners, which the renderer and the queries read.
void BuildCornersAndFaces(_tBox& box, const tVect3 axes[3])
{
    const tVect3 a0 = box.halfSize[0] * axes[0];
    const tVect3 a1 = box.halfSize[1] * axes[1];
    const tVect3 a2 = box.halfSize[2] * axes[2];
    tVect3* corner = box.corner;

    corner[0] = corner[2] = box.center + a0;
    corner[4] = corner[6] = box.center - a0;

    corner[0] += a1;
    corner[4] += a1;
    corner[1] = corner[0];
    corner[5] = corner[4];
    corner[2] -= a1;
    corner[6] -= a1;
    corner[3] = corner[2];
    corner[7] = corner[6];

    corner[0] += a2;
    corner[3] += a2;
    corner[4] += a2;
    corner[7] += a2;
    corner[1] -= a2;
    corner[2] -= a2;
    corner[5] -= a2;
    corner[6] -= a2;

    MakePlane(axes[0], corner[0], box.face[0]);
    MakePlane(-axes[0], corner[4], box.face[1]);
    MakePlane(axes[1], corner[0], box.face[2]);
    MakePlane(-axes[1], corner[2], box.face[3]);
    MakePlane(axes[2], corner[0], box.face[4]);
    MakePlane(-axes[2], corner[1], box.face[5]);
}

// VectMul3x33 may be replaced by the game, so it is never asked to work in place.
void TurnAxes(const tVect3 axes[3], const m3x3& m, tVect3 turned[3])
{
    for (int i = 0; i < 3; ++i)
        VectMul3x33(axes[i], m, turned[i]);
}
} // namespace

void MakeBox(float hx, float hy, float hz, _tBox& box)
{
    box.center = nullVect;
    box.axis[0] = xAxis;
    box.axis[1] = yAxis;
    box.axis[2] = zAxis;
    box.halfSize[0] = hx;
    box.halfSize[1] = hy;
    box.halfSize[2] = hz;
    box.boundRadius = std::sqrt(hx * hx + hy * hy + hz * hz);
    TransformBox(box);
}

void MakeCylinder(float radius, float halfHeight, _tCylinder& cylinder)
{
    cylinder.center = nullVect;
    cylinder.axis = yAxis;
    cylinder.radius = radius;
    cylinder.halfHeight = halfHeight;
    cylinder.boundRadius = std::sqrt(radius * radius + halfHeight * halfHeight);
}

void TransformBox(_tBox& box)
{
    BuildCornersAndFaces(box, box.axis);
}

void TransformBox(_tBox& box, const m3x3& m)
{
    tVect3 turned[3];
    TurnAxes(box.axis, m, turned);
    for (int i = 0; i < 3; ++i)
        box.axis[i] = turned[i];
    TransformBox(box);
}

void TransformBoxRel(_tBox& box, const m3x3& m)
{
    TransformBox(box, m);
}

void TransformBox(_tBox& box, const m4x4& m)
{
    for (tVect3& axis : box.axis)
        VectRot4x4(axis, m, axis);
    box.center += m.Row(3);
    TransformBox(box);
}

void TransformBoxRel(_tBox& box, const m4x4& m)
{
    TransformBox(box, m);
}

void TransformBoxAbs(_tBox& box, const m3x3& m)
{
    for (int i = 0; i < 3; ++i)
        box.axis[i] = m.Row(i);
    TransformBox(box);
}

void TransformBoxWMAxis(_tBox& box, const m3x3& m)
{
    tVect3 turned[3];
    TurnAxes(box.axis, m, turned);
    BuildCornersAndFaces(box, turned);
}
