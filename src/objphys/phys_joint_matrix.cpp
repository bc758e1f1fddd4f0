// The matrix helpers of the constraint code.
#include "quorblet/physics_object_joint.h"

#include <cmath>

// Provides small matrix operations for constraints: the determinant and the inverse built on it,
// in-place multiplication, and a rotation about a point. The inverse divides cofactors by the
// determinant and falls back to o3x3 when an element is not finite.
float Det(const m3x3& m)
{
    return m[0][0] * m[1][1] * m[2][2] + m[0][1] * m[1][2] * m[2][0] + m[0][2] * m[1][0] * m[2][1] -
           m[0][2] * m[1][1] * m[2][0] - m[0][0] * m[1][2] * m[2][1] - m[0][1] * m[1][0] * m[2][2];
}

m3x3 InvMat(const m3x3& m)
{
    const float s = 1.0f / Det(m);
    const m3x3 inverse{
        (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * s, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * s,
        (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * s, (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * s,
        (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * s, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * s,
        (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * s, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * s,
        (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * s};
    // A singular matrix would spread infinities into every body that uses the result.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(inverse[r][c])) return o3x3;
    return inverse;
}

m3x3& operator*=(m3x3& a, const m3x3& b)
{
    // b multiplies from the right, so the order of successive calls matters.
    return a = a * b;
}

void AxisAngleAboutPointToMat4x4(const tVect3& point, const tVect3& axis, float degrees, m4x4& out)
{
    AxisAngleToMat4x4(axis, out, degrees);
    tVect3 turned;
    VectRot4x4(point, out, turned);
    // The translation brings the point back to itself: half a turn about Z takes (1, 0, 0) to (-1,
    // 0, 0), so row 3 is (2, 0, 0).
    out.SetRow(3, point - turned);
}
