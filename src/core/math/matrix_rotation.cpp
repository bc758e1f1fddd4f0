// Rotation builders from angles, directions and an axis, and the decomposition into angles.
#include "quorblet/matrix.h"

#include <cmath>

namespace
{
struct tSinCos
{
    float s, c;
};

tSinCos SinCosOfDegrees(float degrees)
{
    const float radians = degrees * DEG2RAD;
    return {FastSin(radians), FastCos(radians)};
}

m3x3 RotZ(float angle)
{
    const auto [s, c] = SinCosOfDegrees(angle);
    return {c, s, 0, -s, c, 0, 0, 0, 1};
}

// Rz(a) * Rx(b) * Ry(c), written out.
m3x3 RotZXY(float a, float b, float c)
{
    const auto [sa, ca] = SinCosOfDegrees(a);
    const auto [sb, cb] = SinCosOfDegrees(b);
    const auto [sc, cc] = SinCosOfDegrees(c);
    return {sa * sb * sc + ca * cc,
            sa * cb,
            sa * sb * cc - ca * sc, //
            ca * sb * sc - sa * cc,
            ca * cb,
            ca * sb * cc + sa * sc, //
            sc * cb,
            -sb,
            cc * cb};
}

m3x3 Transposed(const m3x3& m)
{
    return {m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1],
            m.m[2][1], m.m[0][2], m.m[1][2], m.m[2][2]};
}
} // namespace

m3x3& m3x3::RotZToMat3x3(float angle)
{
    return *this = RotZ(angle);
}

m4x4& m4x4::RotZToMat4x4(float angle)
{
    return *this = Mat3x3ToMat4x4(RotZ(angle));
}

m3x3& m3x3::AnglesToMat3x3(float a, float b, float c)
{
    return *this = RotZXY(a, b, c);
}

m4x4& m4x4::AnglesToMat4x4(float a, float b, float c)
{
    return *this = Mat3x3ToMat4x4(RotZXY(a, b, c));
}

// For M = Rz(a) Rx(b) Ry(c) the third row is (sin c cos b, -sin b, cos c cos b); undoing c and b
// on the second row leaves (-sin a, cos a, 0).
void MatToAngles(const m3x3& m, float& a, float& b, float& c)
{
    const tVect3 r1 = m.Row(1);
    const tVect3 r2 = m.Row(2);
    const double h = std::sqrt(double(r2.x) * r2.x + double(r2.z) * r2.z);
    const double radC = h == 0.0 ? 0.0 : std::atan2(r2.x, r2.z);
    const double radB = std::atan2(-r2.y, h);
    const double sb = std::sin(radB), cb = std::cos(radB), sc = std::sin(radC), cc = std::cos(radC);
    const double vx = r1.x * cc - r1.z * sc;
    const double vy = r1.x * sb * sc + r1.y * cb + r1.z * sb * cc;
    const double radA = std::atan2(-vx, vy);
    a = static_cast<float>(radA) * RAD2DEG;
    b = static_cast<float>(radB) * RAD2DEG;
    c = static_cast<float>(radC) * RAD2DEG;
}

void Mat2Angles(const m4x4& m, float& a, float& b, float& c)
{
    MatToAngles(Mat4x4ToMat3x3(m), a, b, c);
}

m3x3& DirToMat3x3(const tVect3& direction, m3x3& out)
{
    const float length = VectLen(direction);
    if (length == 0.0f) return out = i3x3;
    const float h = VectLen(tVect2(direction.x, direction.z));
    const float sx = h == 0.0f ? 0.0f : direction.x / h;
    const float cz = h == 0.0f ? 1.0f : direction.z / h;
    const float up = direction.y / length;
    const float across = h / length;
    return out = {cz, 0, -sx, -up * sx, across, -up * cz, across * sx, up, across * cz};
}

m4x4& Dir2Mat(const tVect3& direction, m4x4& out)
{
    m3x3 orientation;
    return out = Mat3x3ToMat4x4(DirToMat3x3(direction, orientation));
}

m4x4& DirToInvMat4x4(const tVect3& direction, m4x4& out)
{
    m3x3 orientation;
    return out = Mat3x3ToMat4x4(Transposed(DirToMat3x3(direction, orientation)));
}

m4x4& AxisAngleToMat4x4(const tVect3& axis, m4x4& out, float angle)
{
    tVect3 u = axis;
    if (!VectNor(u)) return out = i4x4;
    const auto [s, c] = SinCosOfDegrees(angle);
    const float t = 1.0f - c;
    const m3x3 rotation{c + u.x * u.x * t,       u.x * u.y * t + u.z * s, u.x * u.z * t - u.y * s, //
                        u.y * u.x * t - u.z * s, c + u.y * u.y * t,       u.y * u.z * t + u.x * s, //
                        u.z * u.x * t + u.y * s, u.z * u.y * t - u.x * s, c + u.z * u.z * t};
    return out = Mat3x3ToMat4x4(rotation);
}
