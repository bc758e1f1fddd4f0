// tVect2, tVect3: plain float vectors with free operators. Default construction leaves the
// components uninitialised. Nothing here allocates, fails or logs; comparisons are exact.
#pragma once

#include "quorblet/math_util.h"

#include <cmath>
#include <concepts>

struct tVect2
{
    float x, y;

    tVect2() = default;
    constexpr tVect2(float x_, float y_) : x(x_), y(y_) {}
};

struct tVect3
{
    float x, y, z;

    tVect3() = default;
    constexpr tVect3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    // Component by axis number 0, 1, 2 (x, y, z), for code that picks an axis at run time.
    float& operator[](int axis) { return this->*kAxes[axis]; }
    float operator[](int axis) const { return this->*kAxes[axis]; }

private:
    static constexpr float tVect3::*kAxes[3] = {&tVect3::x, &tVect3::y, &tVect3::z};
};

inline constexpr tVect3 nullVect{0.0f, 0.0f, 0.0f};
inline constexpr tVect3 xAxis{1.0f, 0.0f, 0.0f};
inline constexpr tVect3 yAxis{0.0f, 1.0f, 0.0f};
inline constexpr tVect3 zAxis{0.0f, 0.0f, 1.0f};
inline constexpr tVect3 xNegAxis{-1.0f, 0.0f, 0.0f};
inline constexpr tVect3 yNegAxis{0.0f, -1.0f, 0.0f};
inline constexpr tVect3 zNegAxis{0.0f, 0.0f, -1.0f};
inline constexpr tVect3 axisVect[6] = {xAxis, yAxis, zAxis, xNegAxis, yNegAxis, zNegAxis};

// The component-wise building blocks every operator below is written with.
namespace quorblet_detail
{
template <class Op> constexpr tVect2 Zip(const tVect2& a, const tVect2& b, Op op)
{
    return {op(a.x, b.x), op(a.y, b.y)};
}
template <class Op> constexpr tVect3 Zip(const tVect3& a, const tVect3& b, Op op)
{
    return {op(a.x, b.x), op(a.y, b.y), op(a.z, b.z)};
}
template <class Op> constexpr tVect2 Map(const tVect2& a, Op op)
{
    return {op(a.x), op(a.y)};
}
template <class Op> constexpr tVect3 Map(const tVect3& a, Op op)
{
    return {op(a.x), op(a.y), op(a.z)};
}
constexpr double SumOfSquares(const tVect2& a)
{
    return double(a.x) * a.x + double(a.y) * a.y;
}
constexpr double SumOfSquares(const tVect3& a)
{
    return double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z;
}
} // namespace quorblet_detail

template <class V>
concept tVectType = std::same_as<V, tVect2> || std::same_as<V, tVect3>;

template <tVectType V> constexpr V operator+(const V& a, const V& b)
{
    return quorblet_detail::Zip(a, b, [](float p, float q) { return p + q; });
}
template <tVectType V> constexpr V operator-(const V& a, const V& b)
{
    return quorblet_detail::Zip(a, b, [](float p, float q) { return p - q; });
}
template <tVectType V> constexpr V operator-(const V& a)
{
    return quorblet_detail::Map(a, [](float p) { return -p; });
}
template <tVectType V> constexpr V operator*(const V& a, float s)
{
    return quorblet_detail::Map(a, [s](float p) { return p * s; });
}
// Spelled out per type: a template with the scalar first is deduced as V = int for plain integer
// products elsewhere, which clang rejects before it checks the constraint.
constexpr tVect2 operator*(float s, const tVect2& a)
{
    return a * s;
}
constexpr tVect3 operator*(float s, const tVect3& a)
{
    return a * s;
}
template <tVectType V> constexpr V operator/(const V& a, float s)
{
    return a * (1.0f / s);
}
// Component-wise product.
template <tVectType V> constexpr V operator*(const V& a, const V& b)
{
    return quorblet_detail::Zip(a, b, [](float p, float q) { return p * q; });
}

template <tVectType V> constexpr V& operator+=(V& a, const V& b)
{
    return a = a + b;
}
template <tVectType V> constexpr V& operator-=(V& a, const V& b)
{
    return a = a - b;
}
template <tVectType V> constexpr V& operator*=(V& a, const V& b)
{
    return a = a * b;
}
template <tVectType V> constexpr V& operator/=(V& a, const V& b)
{
    return a = quorblet_detail::Zip(a, b, [](float p, float q) { return p / q; });
}
template <tVectType V> constexpr V& operator*=(V& a, float s)
{
    return a = a * s;
}
template <tVectType V> constexpr V& operator/=(V& a, float s)
{
    return a = a / s;
}

// Exact comparison of every component (!= is the rewritten negation).
constexpr bool operator==(const tVect2& a, const tVect2& b)
{
    return a.x == b.x && a.y == b.y;
}
constexpr bool operator==(const tVect3& a, const tVect3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

constexpr float Dot(const tVect2& a, const tVect2& b)
{
    return a.x * b.x + a.y * b.y;
}
constexpr float Dot(const tVect3& a, const tVect3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
template <tVectType V> constexpr float operator|(const V& a, const V& b)
{
    return Dot(a, b);
}

template <tVectType V> constexpr float VectLenSquared(const V& a)
{
    return Dot(a, a);
}
// Summed in double so that very small and very large vectors keep their length.
template <tVectType V> inline float VectLen(const V& a)
{
    return static_cast<float>(std::sqrt(quorblet_detail::SumOfSquares(a)));
}

// Normalises a in place and returns 1; a vector of length exactly 0 is left as it is and
// gives 0. Works in double, so (0, 0, 1e-30) still becomes (0, 0, 1).
template <tVectType V> inline int VectNor(V& a)
{
    const double length = std::sqrt(quorblet_detail::SumOfSquares(a));
    if (length == 0.0) return 0;
    const double scale = 1.0 / length;
    a = quorblet_detail::Map(a, [scale](float p) { return static_cast<float>(p * scale); });
    return 1;
}
// A normalised copy; the zero vector comes back unchanged.
template <tVectType V> inline V Unit(V a)
{
    VectNor(a);
    return a;
}

constexpr tVect3 Cross(const tVect3& a, const tVect3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr tVect3 operator^(const tVect3& a, const tVect3& b)
{
    return Cross(a, b);
}

// Octant index: bit 0 when x < 0, bit 1 when y < 0, bit 2 when z < 0 (-0.0 and NaN count as
// not negative).
constexpr int VectOct(const tVect3& a)
{
    return (a.x < 0.0f) | (a.y < 0.0f) << 1 | (a.z < 0.0f) << 2;
}

// The dot product cut to five decimals (truncated toward zero). The scaled value passes through
// a 64-bit integer of which the low 32 bits are kept, so beyond about +-21474.8 it wraps.
inline float TDot(const tVect3& a, const tVect3& b)
{
    const long long scaled = _mm_cvttss_si64(_mm_set_ss(Dot(a, b) * 100000.0f));
    return static_cast<float>(static_cast<int>(scaled)) / 100000.0f;
}
