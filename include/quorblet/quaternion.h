// tQuat: a rotation quaternion, x, y, z then w (the rotation by t about the unit axis u is
// (u sin(t/2), cos(t/2))). q1 * q2 is the Hamilton product and, as rotations, applies q2 first:
// the matrix of q1 * q2 is the matrix of q2 times the matrix of q1. ConvertToMatrix gives the
// row-vector matrix M with v * M = v rotated. tPackedQuat stores the four components in 16 bits
// each for animation keys. Nothing here allocates, fails or logs.
#pragma once

#include "quorblet/matrix.h"

#include <cmath>
#include <cstdint>

struct tPackedQuat;

struct tQuat
{
    float x, y, z, w;

    tQuat() = default;
    constexpr tQuat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // (-x, -y, -z, w) divided by the length: the inverse rotation, always of length 1.
    tQuat& Invert();
    tQuat& Conjugate()
    {
        x = -x;
        y = -y;
        z = -z;
        return *this;
    }
    // Negates q when it lies on the other side of the hypersphere from p (same rotation).
    tQuat& MakeClosest(const tQuat& p);

    // angle in radians; the axis is used as given, not normalised.
    tQuat& ConvertFromAngleAxis(const tVect3& axis, float angle);
    // Radians. Undefined for w outside [-1, 1]; Axis divides by zero for w = +-1.
    float Angle() const;
    tVect3 Axis() const;

    // The images of the x, y and z axes: the rows of the rotation matrix.
    tVect3 XDir() const { return {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)}; }
    tVect3 YDir() const { return {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)}; }
    tVect3 ZDir() const { return {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}; }

    // The quaternion is not normalised first; the m4x4 form has zero translation.
    void ConvertToMatrix(m3x3& m) const;
    void ConvertToMatrix(m4x4& m) const;
    tQuat& ConvertFromMatrix(const m3x3& m);
    tQuat& ConvertFromMatrix(const m4x4& m);

    tQuat& operator=(const m3x3& m) { return ConvertFromMatrix(m); }
    tQuat& operator=(const m4x4& m) { return ConvertFromMatrix(m); }
    tQuat& operator=(const tPackedQuat& packed);
};

inline constexpr tQuat nullQuat{0, 0, 0, 1};
inline constexpr tQuat zeroQuat{0, 0, 0, 0};
inline constexpr tQuat xUnitQuat{1, 0, 0, 0};
inline constexpr tQuat yUnitQuat{0, 1, 0, 0};
inline constexpr tQuat zUnitQuat{0, 0, 1, 0};
inline constexpr tQuat wUnitQuat{0, 0, 0, 1};

// Value n stands for n / 32767 - 1: 0 is -1, 32767 is 0, 65534 is 1.
struct tPackedQuat
{
    uint16_t x, y, z, w;

    static tQuat& Unpack(const tPackedQuat& packed, tQuat& out);
    // Each component rounded to the nearest step, clamped to the 16-bit range.
    static tPackedQuat& Pack(const tQuat& q, tPackedQuat& out);
};

inline tQuat& tQuat::operator=(const tPackedQuat& packed)
{
    return tPackedQuat::Unpack(packed, *this);
}

constexpr tQuat operator*(const tQuat& a, const tQuat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
constexpr tQuat Cross(const tQuat& a, const tQuat& b)
{
    return a * b;
}
constexpr tQuat& operator*=(tQuat& a, const tQuat& b)
{
    return a = a * b;
}

constexpr float Dot(const tQuat& a, const tQuat& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
constexpr float operator|(const tQuat& a, const tQuat& b)
{
    return Dot(a, b);
}

constexpr tQuat operator*(const tQuat& q, float s)
{
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}
constexpr tQuat operator*(float s, const tQuat& q)
{
    return q * s;
}
constexpr tQuat operator+(const tQuat& a, const tQuat& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
constexpr tQuat operator-(const tQuat& a, const tQuat& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
constexpr tQuat operator-(const tQuat& q)
{
    return {-q.x, -q.y, -q.z, -q.w};
}
constexpr tQuat& operator+=(tQuat& a, const tQuat& b)
{
    return a = a + b;
}
constexpr tQuat& operator-=(tQuat& a, const tQuat& b)
{
    return a = a - b;
}
constexpr tQuat& operator*=(tQuat& q, float s)
{
    return q = q * s;
}
constexpr tQuat& operator/=(tQuat& q, float s)
{
    return q = q * (1.0f / s);
}

// Equal when every component differs by at most 0.00001 (!= is the rewritten negation).
constexpr float QUAT_EQUAL_EPSILON = 0.00001f;
inline bool operator==(const tQuat& a, const tQuat& b)
{
    return std::fabs(a.x - b.x) <= QUAT_EQUAL_EPSILON && std::fabs(a.y - b.y) <= QUAT_EQUAL_EPSILON &&
           std::fabs(a.z - b.z) <= QUAT_EQUAL_EPSILON && std::fabs(a.w - b.w) <= QUAT_EQUAL_EPSILON;
}

constexpr float QuatLenSquared(const tQuat& q)
{
    return Dot(q, q);
}
namespace quorblet_detail
{
// Summed in double, as for vectors, so that very small and very large quaternions keep their
// length.
inline double QuatLength(const tQuat& q)
{
    return std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
}

inline tQuat Scaled(const tQuat& q, double scale)
{
    return {static_cast<float>(q.x * scale), static_cast<float>(q.y * scale), static_cast<float>(q.z * scale),
            static_cast<float>(q.w * scale)};
}
} // namespace quorblet_detail

inline float QuatLen(const tQuat& q)
{
    return static_cast<float>(quorblet_detail::QuatLength(q));
}
// Divides by the length and returns 1; a quaternion of length exactly 0 is left as it is and
// gives 0.
inline int QuatNor(tQuat& q)
{
    const double length = quorblet_detail::QuatLength(q);
    if (length == 0.0) return 0;
    q = quorblet_detail::Scaled(q, 1.0 / length);
    return 1;
}

inline tQuat& tQuat::Invert()
{
    const double scale = 1.0 / quorblet_detail::QuatLength(*this);
    Conjugate();
    return *this = quorblet_detail::Scaled(*this, scale);
}

inline tQuat& tQuat::MakeClosest(const tQuat& p)
{
    if (Dot(*this, p) < 0.0f) *this = -*this;
    return *this;
}
