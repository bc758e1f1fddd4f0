// Boxes and their corners: conversions, transformation and debug drawing.
#include "quorblet/model_box.h"

#include "quorblet/render.h"

#include <algorithm>
#include <utility>

// Orders a box's minimum and maximum on each axis separately, as the drawing functions need before
// they make corners. AABB2OOBB expands a box to eight corners and OOBB2AABB reduces corners to a
// box; the order of the corners is a contract shared with DrawBox. TransformAABB avoids the
// corners and projects the box on the matrix's columns instead.
void NormalizeAABB(tAABB& box)
{
    if (box.min.x > box.max.x) std::swap(box.min.x, box.max.x);
    if (box.min.y > box.max.y) std::swap(box.min.y, box.max.y);
    if (box.min.z > box.max.z) std::swap(box.min.z, box.max.z);
}

void AABB2OOBB(const tAABB& box, tVect3 (&corners)[8])
{
    // Read together, xs and zs walk round the rectangle, so neighbouring corners share an edge.
    // Corners 0 to 3 lie at max.y, and corner i + 4 is straight below corner i.
    const float xs[4] = {box.max.x, box.min.x, box.min.x, box.max.x};
    const float zs[4] = {box.max.z, box.max.z, box.min.z, box.min.z};
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = tVect3(xs[i], box.max.y, zs[i]);
        corners[i + 4] = tVect3(xs[i], box.min.y, zs[i]);
    }
}

void AABB2OOBB(const tAABB& box, tVect3 (&corners)[8], const m4x4& matrix)
{
    AABB2OOBB(box, corners);
    for (tVect3& corner : corners)
        corner *= matrix;
}

void OOBB2AABB(const tVect3 (&corners)[8], tAABB& box)
{
    // Starting from a real corner means no artificial empty box can leak into the result.
    box = tAABB(corners[0], corners[0]);
    for (const tVect3& p : corners)
    {
        box.min = tVect3(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
        box.max = tVect3(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
    }
}

void OOBB2AABB(const tVect3 (&corners)[8], tAABB& box, const m4x4& matrix)
{
    tVect3 moved[8];
    for (int i = 0; i < 8; ++i)
        moved[i] = corners[i] * matrix;
    OOBB2AABB(moved, box);
}

void ProjectAABBOnAxis(const tAABB& box, const tVect3& axis, float& min, float& max)
{
    // The sign of each axis component picks the end that gives the larger product. For the box
    // from 0 to 1 and axis (1, -2, 0), high is (1, 0, 0) and low is (0, 1, 1), giving the range -2
    // to 1.
    const tVect3 high(axis.x > 0 ? box.max.x : box.min.x, axis.y > 0 ? box.max.y : box.min.y,
                      axis.z > 0 ? box.max.z : box.min.z);
    const tVect3 low(axis.x > 0 ? box.min.x : box.max.x, axis.y > 0 ? box.min.y : box.max.y,
                     axis.z > 0 ? box.min.z : box.max.z);
    min = Dot(axis, low);
    max = Dot(axis, high);
}

void TransformAABB(const tAABB& box, const m4x4& matrix, tAABB& out)
{
    float lows[3], highs[3];
    for (int column = 0; column < 3; ++column)
    {
        // Points are row vectors, so a column holds what x, y and z add to one output coordinate,
        // and row 3 holds the translation. For x from 0 to 2, column (-1, 0, 0) and translation 5,
        // the projection is -2 to 0 and the result 3 to 5.
        const tVect3 axis(matrix.m[0][column], matrix.m[1][column], matrix.m[2][column]);
        ProjectAABBOnAxis(box, axis, lows[column], highs[column]);
        lows[column] += matrix.m[3][column];
        highs[column] += matrix.m[3][column];
    }
    out = tAABB(lows[0], lows[1], lows[2], highs[0], highs[1], highs[2]);
}

void DrawBox(const tVect3 (&corners)[8], unsigned colour)
{
    if (!render) return;
    for (int i = 0; i < 4; ++i)
    {
        // The step wraps from 3 back to 0 to close both rings; three lines a turn make the 12
        // edges.
        const int next = (i + 1) % 4;
        render->DrawLine3D(corners[i], corners[next], colour);
        render->DrawLine3D(corners[i + 4], corners[next + 4], colour);
        render->DrawLine3D(corners[i], corners[i + 4], colour);
    }
}

void DrawBox(const tAABB& box, unsigned colour)
{
    tAABB normalized = box;
    NormalizeAABB(normalized);
    tVect3 corners[8];
    AABB2OOBB(normalized, corners);
    DrawBox(corners, colour);
}

void DrawBox(const tAABB& box, const m4x4& matrix, unsigned colour)
{
    tAABB normalized = box;
    NormalizeAABB(normalized);
    tVect3 corners[8];
    AABB2OOBB(normalized, corners, matrix);
    DrawBox(corners, colour);
}
