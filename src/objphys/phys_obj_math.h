// Matrix helpers of the physics data's motion and contact response, and the surface point of a
// contact record.
#pragma once

#include "quorblet/collision_shapes.h"
#include "quorblet/phys_math.h"

#include <cmath>

inline m3x3 operator+(const m3x3& a, const m3x3& b)
{
    m3x3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = a[r][c] + b[r][c];
    return out;
}

inline m3x3 operator-(const m3x3& a, const m3x3& b)
{
    return a + b * -1.0f;
}

inline m3x3 Diagonal(float s)
{
    return {s, 0, 0, 0, s, 0, 0, 0, s};
}

// The matrix whose product with a column vector is the cross product with v.
inline m3x3 CrossMatrix(const tVect3& v)
{
    return {0, -v.z, v.y, v.z, 0, -v.x, -v.y, v.x, 0};
}

// The inverse of m; false, with out untouched, when m is singular or the inverse is not finite.
inline bool Invert(const m3x3& m, m3x3& out)
{
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!(std::fabs(det) > 1e-12f)) return false;
    const float s = 1.0f / det;
    const m3x3 inverse{
        c00 * s, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * s, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * s,
        c01 * s, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * s, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * s,
        c02 * s, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * s, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * s};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(inverse[r][c])) return false;
    out = inverse;
    return true;
}

// The column product m v.
inline tVect3 Apply(const m3x3& m, const tVect3& v)
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// The point of the touched surface a contact record carries.
inline tVect3 GetSurfacePoint(const _tColision& col)
{
    return {col.reserved0[0], col.reserved0[1], col.reserved0[2]};
}

inline void SetSurfacePoint(_tColision& col, const tVect3& p)
{
    col.reserved0[0] = p.x;
    col.reserved0[1] = p.y;
    col.reserved0[2] = p.z;
}
