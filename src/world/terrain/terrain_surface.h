// The surface's triangles: every cell is split along one diagonal, alternating like a chessboard
// with the parity of its global coordinates. Vertex codes: bit 0 is +1 in x, bit 1 is +1 in z.
#pragma once

#include "quorblet/vector.h"

#include <cmath>

// The two triangles of a cell of parity p, in the order their normals point up.
constexpr int kSquareTriVerts[2][2][3] = {{{0, 2, 3}, {3, 1, 0}}, {{1, 0, 2}, {2, 3, 1}}};

// The triangle of a cell of parity p holding the point at fractions (gx, gz) of the cell.
constexpr int TriangleSide(int parity, float gx, float gz)
{
    return parity == 0 ? (gz < gx) : (1.0f - gz < gx);
}

// The unnormalised upward normal of triangle a, b, c.
constexpr tVect3 TriangleNormal(const tVect3& a, const tVect3& b, const tVect3& c)
{
    return Cross(a - b, b - c);
}

inline bool IsFinite(const tVect3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
