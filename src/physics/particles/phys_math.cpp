// Axis-angle rotations and scaled matrices of the physics models.
#include "quorblet/phys_math.h"

// Builds a rotation matrix from an axis of any length and an angle in degrees; an axis that cannot
// be normalised gives the identity. Rows hold the turned axes: 90 degrees about z gives about
// (0,1,0), (-1,0,0), (0,0,1).
m3x3& AxisAngleToMat3x3(const tVect3& axis, m3x3& out, float angle)
{
    tVect3 u = axis;
    if (!VectNor(u)) return out = i3x3;
    const float radians = angle * DEG2RAD;
    const float s = FastSin(radians), c = FastCos(radians);
    const float t = 1.0f - c;
    out = {c + u.x * u.x * t,       u.x * u.y * t + u.z * s, u.x * u.z * t - u.y * s,
           u.y * u.x * t - u.z * s, c + u.y * u.y * t,       u.y * u.z * t + u.x * s,
           u.z * u.x * t + u.y * s, u.z * u.y * t - u.x * s, c + u.z * u.z * t};
    return out;
}

m3x3 operator*(const m3x3& m, float scale)
{
    m3x3 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = m.m[i][j] * scale;
    return out;
}
