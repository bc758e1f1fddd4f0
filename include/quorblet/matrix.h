// m3x3, m4x4: float matrices stored row by row. Vectors are rows multiplied from the left
// (v' = v * M), so the rows of a rotation are the images of the axes, the translation of an m4x4
// is its fourth row and a * b applies a first. Every m4x4 the library builds has the fourth column
// (0, 0, 0, 1); the affine operations ignore what their inputs hold there. The rotation builders
// take degrees. Nothing here allocates, fails or logs.
#pragma once

#include "quorblet/vector.h"

#include <emmintrin.h>

struct m3x3
{
    float m[3][3];

    m3x3() = default;
    constexpr m3x3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                   float m22)
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
    {
    }

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }
    tVect3 Row(int row) const { return {m[row][0], m[row][1], m[row][2]}; }
    void SetRow(int row, const tVect3& v)
    {
        m[row][0] = v.x;
        m[row][1] = v.y;
        m[row][2] = v.z;
    }

    // The row vector v times this matrix (v * m), for callers that hold the matrix first.
    tVect3 operator*(const tVect3& v) const;

    // Rz(angle): x turns toward y.
    m3x3& RotZToMat3x3(float angle);
    // Rz(a) * Rx(b) * Ry(c). An angle vector (x pitch, y yaw, z roll) is passed as (z, x, y).
    m3x3& AnglesToMat3x3(float a, float b, float c);
};

struct m4x4
{
    float m[4][4];

    m4x4() = default;
    constexpr m4x4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                   float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
    {
    }

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }
    // The first three columns of a row; row 3 is the translation.
    tVect3 Row(int row) const { return {m[row][0], m[row][1], m[row][2]}; }
    void SetRow(int row, const tVect3& v)
    {
        m[row][0] = v.x;
        m[row][1] = v.y;
        m[row][2] = v.z;
    }

    m4x4& RotZToMat4x4(float angle);
    m4x4& AnglesToMat4x4(float a, float b, float c);
};

inline constexpr m3x3 i3x3{1, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr m3x3 o3x3{0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr m4x4 i4x4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
inline constexpr m4x4 o4x4{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The rotation part of an m4x4, and an m4x4 made of a rotation with zero translation.
inline m3x3 Mat4x4ToMat3x3(const m4x4& m)
{
    return {m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1],
            m.m[1][2], m.m[2][0], m.m[2][1], m.m[2][2]};
}
inline m4x4 Mat3x3ToMat4x4(const m3x3& r)
{
    return {r.m[0][0], r.m[0][1], r.m[0][2], 0, r.m[1][0], r.m[1][1], r.m[1][2], 0,
            r.m[2][0], r.m[2][1], r.m[2][2], 0, 0,         0,         0,         1};
}

// out = a * b and out = v * m. The library never changes these pointers; every vector-times-3x3
// transform in it goes through VectMul3x33, so a game may install a faster one.
extern m3x3& (*Mul3x31)(const m3x3& a, const m3x3& b, m3x3& out);
extern tVect3& (*VectMul3x33)(const tVect3& v, const m3x3& m, tVect3& out);

// Register arithmetic behind the inline products and transforms.
namespace quorblet_detail
{
template <int lane> __m128 Splat(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(lane, lane, lane, lane));
}
// x * r0 + y * r1 + z * r2 for broadcast x, y and z.
inline __m128 Combine(__m128 x, __m128 y, __m128 z, __m128 r0, __m128 r1, __m128 r2)
{
    return _mm_add_ps(_mm_mul_ps(x, r0), _mm_add_ps(_mm_mul_ps(y, r1), _mm_mul_ps(z, r2)));
}
inline __m128 Combine(const tVect3& v, __m128 r0, __m128 r1, __m128 r2)
{
    return Combine(_mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z), r0, r1, r2);
}
// The first three lanes.
inline tVect3& Store(__m128 v, tVect3& out)
{
    float lanes[4];
    _mm_storeu_ps(lanes, v);
    out = {lanes[0], lanes[1], lanes[2]};
    return out;
}
inline __m128 XYZMask()
{
    return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
}

// The affine product of the matrix whose rows are a0, a1, a2 and (translation) a3 by b, each
// row given as its three broadcast components; with translate false only the 3x3 parts are
// multiplied. Every load of b comes before the first store, so out may be b.
struct tSplatRow
{
    __m128 x, y, z;
};
inline m4x4& MulAffineRows(const tSplatRow (&a)[4], const m4x4& b, m4x4& out, bool translate)
{
    const __m128 b0 = _mm_loadu_ps(b.m[0]), b1 = _mm_loadu_ps(b.m[1]), b2 = _mm_loadu_ps(b.m[2]);
    const __m128 keep = XYZMask();
    const __m128 wOne = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
    const auto row = [&](const tSplatRow& r) { return Combine(r.x, r.y, r.z, b0, b1, b2); };
    const __m128 row0 = _mm_and_ps(row(a[0]), keep);
    const __m128 row1 = _mm_and_ps(row(a[1]), keep);
    const __m128 row2 = _mm_and_ps(row(a[2]), keep);
    __m128 row3 = wOne;
    if (translate) row3 = _mm_or_ps(_mm_and_ps(_mm_add_ps(row(a[3]), _mm_loadu_ps(b.m[3])), keep), wOne);
    _mm_storeu_ps(out.m[0], row0);
    _mm_storeu_ps(out.m[1], row1);
    _mm_storeu_ps(out.m[2], row2);
    _mm_storeu_ps(out.m[3], row3);
    return out;
}
inline tSplatRow SplatRow(__m128 row)
{
    return {Splat<0>(row), Splat<1>(row), Splat<2>(row)};
}
// One float-sized load per component. A row written a float at a time just before is then read
// straight from those stores; the compiler would otherwise widen each load to 16 bytes, which
// must wait until the stores reach the cache.
inline __m128 SplatLoad(const float& value)
{
    return _mm_set1_ps(*static_cast<const volatile float*>(&value));
}
inline tSplatRow SplatRow(const float& x, const float& y, const float& z)
{
    return {SplatLoad(x), SplatLoad(y), SplatLoad(z)};
}

// Affine product; with translate false only the 3x3 parts are multiplied. Every load comes
// before the first store, so out may be a or b.
inline m4x4& Mul4x4(const m4x4& a, const m4x4& b, m4x4& out, bool translate)
{
    const tSplatRow rows[4] = {SplatRow(_mm_loadu_ps(a.m[0])), SplatRow(_mm_loadu_ps(a.m[1])),
                               SplatRow(_mm_loadu_ps(a.m[2])), SplatRow(_mm_loadu_ps(a.m[3]))};
    return MulAffineRows(rows, b, out, translate);
}
} // namespace quorblet_detail

inline m3x3 operator*(const m3x3& a, const m3x3& b)
{
    m3x3 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return out;
}

// The library's own vector-times-3x3, the one VectMul3x33 holds from the start. The rows are
// loaded four floats at a time without reading past the matrix: the last one from m[1][2] on.
inline tVect3& VectMul3x3Default(const tVect3& v, const m3x3& m, tVect3& out)
{
    const __m128 tail = _mm_loadu_ps(&m.m[1][2]);
    const __m128 r2 = _mm_shuffle_ps(tail, tail, _MM_SHUFFLE(3, 3, 2, 1));
    return quorblet_detail::Store(quorblet_detail::Combine(v, _mm_loadu_ps(m.m[0]), _mm_loadu_ps(m.m[1]), r2),
                                  out);
}
// Through VectMul3x33; while it holds the library's own transform, that is computed in line.
inline tVect3 operator*(const tVect3& v, const m3x3& m)
{
    tVect3 out;
    if (VectMul3x33 == VectMul3x3Default) return VectMul3x3Default(v, m, out);
    return VectMul3x33(v, m, out);
}
inline tVect3 m3x3::operator*(const tVect3& v) const
{
    return v * *this;
}
inline tVect3& operator*=(tVect3& v, const m3x3& m)
{
    return v = v * m;
}

// out = a * b as affine transforms: the 3x3 part a3 * b3, the translation a.t * b3 + b.t and the
// fourth column (0, 0, 0, 1). out may be a or b.
inline m4x4& Mul4x4(const m4x4& a, const m4x4& b, m4x4& out)
{
    return quorblet_detail::Mul4x4(a, b, out, true);
}
// Only the 3x3 parts: out3 = a3 * b3 with zero translation.
inline m4x4& Mul4x4Rot(const m4x4& a, const m4x4& b, m4x4& out)
{
    return quorblet_detail::Mul4x4(a, b, out, false);
}
// Mul4x4 of the affine matrix made of the rotation and the translation by b, without building
// that matrix first (the same products, in the same order).
inline m4x4& Mul4x4(const m3x3& rotation, const tVect3& translation, const m4x4& b, m4x4& out)
{
    using namespace quorblet_detail;
    const auto row = [&](int i) { return SplatRow(rotation.m[i][0], rotation.m[i][1], rotation.m[i][2]); };
    const tSplatRow rows[4] = {row(0), row(1), row(2), SplatRow(translation.x, translation.y, translation.z)};
    return MulAffineRows(rows, b, out, true);
}
inline m4x4 operator*(const m4x4& a, const m4x4& b)
{
    m4x4 out;
    return Mul4x4(a, b, out);
}

// A direction: out = v * m3 (translation ignored). out may be v.
inline tVect3& VectRot4x4(const tVect3& v, const m4x4& m, tVect3& out)
{
    using namespace quorblet_detail;
    return Store(Combine(v, _mm_loadu_ps(m.m[0]), _mm_loadu_ps(m.m[1]), _mm_loadu_ps(m.m[2])), out);
}
// A point: out = v * m3 + translation. out may be v.
inline tVect3& VectMul4x4(const tVect3& v, const m4x4& m, tVect3& out)
{
    using namespace quorblet_detail;
    const __m128 rotated = Combine(v, _mm_loadu_ps(m.m[0]), _mm_loadu_ps(m.m[1]), _mm_loadu_ps(m.m[2]));
    return Store(_mm_add_ps(rotated, _mm_loadu_ps(m.m[3])), out);
}
inline tVect3 operator*(const tVect3& v, const m4x4& m)
{
    tVect3 out;
    return VectMul4x4(v, m, out);
}
inline tVect3& operator*=(tVect3& v, const m4x4& m)
{
    return VectMul4x4(v, m, v);
}

// The general inverse of the whole matrix; a singular matrix gives o4x4.
m4x4 InvMat(const m4x4& m);

// The inverse of AnglesToMat3x3: b in [-90, 90], a and c in (-180, 180]. When the third row is
// vertical c is 0 and a carries the whole turn about it. Mat2Angles reads the rotation part.
void MatToAngles(const m3x3& m, float& a, float& b, float& c);
void Mat2Angles(const m4x4& m, float& a, float& b, float& c);

// The orientation whose third row is the normalised direction and whose first row is horizontal
// (no roll); the zero vector gives the identity. DirToInvMat4x4 gives its transpose.
m3x3& DirToMat3x3(const tVect3& direction, m3x3& out);
m4x4& Dir2Mat(const tVect3& direction, m4x4& out);
m4x4& DirToInvMat4x4(const tVect3& direction, m4x4& out);

// The rotation by angle (degrees) about the normalised axis; a zero axis gives the identity.
m4x4& AxisAngleToMat4x4(const tVect3& axis, m4x4& out, float angle);
