// Rotation builders from angles, directions and an axis, and the decomposition into angles.
#include "quorblet/matrix.h"

#include <cmath>
#include <emmintrin.h>

namespace
{
// Sines and cosines of up to four angles at once, one per lane.
struct tSinCos4
{
    __m128 s, c;
};

// Below this size the float reduction by quarter turns is exact.
constexpr float kExactReductionLimit = 4194304.0f; // 2^22 degrees

// Larger angles are first taken modulo a whole turn in double, which is exact for every float
// (and fits a float again); infinities and NaN stay as they are.
[[gnu::noinline]] __m128 ReduceToOneTurn(__m128 degrees)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, degrees);
    for (float& lane : lanes)
        if (std::fabs(lane) >= kExactReductionLimit)
            lane = static_cast<float>(std::fmod(double(lane), 360.0));
    return _mm_load_ps(lanes);
}

// The angles are in degrees and reduced by whole quarter turns in degrees, which is exact: quarter
// turns give exact zeros and ones, and the rest is within about one unit in the last place of the
// float result. Kept in registers: a trip through memory costs more than the arithmetic.
[[gnu::always_inline]] inline tSinCos4 SinCosOfDegrees(__m128 degrees)
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), degrees);
    if (_mm_movemask_ps(_mm_cmpge_ps(magnitude, _mm_set1_ps(kExactReductionLimit))))
        degrees = ReduceToOneTurn(degrees);

    // Minimax polynomials of sin and cos on [-pi/4, pi/4].
    constexpr float kSin3 = -1.6666654611e-1f, kSin5 = 8.3321608736e-3f, kSin7 = -1.9515295891e-4f;
    constexpr float kCos4 = 4.166664568298827e-2f, kCos6 = -1.388731625493765e-3f,
                    kCos8 = 2.443315711809948e-5f;
    constexpr float kRadiansPerDegree = 0.017453292519943295f;

    const __m128i quarter = _mm_cvtps_epi32(_mm_mul_ps(degrees, _mm_set1_ps(1.0f / 90.0f)));
    const __m128 rest = _mm_sub_ps(degrees, _mm_mul_ps(_mm_cvtepi32_ps(quarter), _mm_set1_ps(90.0f)));
    const __m128 t = _mm_mul_ps(rest, _mm_set1_ps(kRadiansPerDegree));
    const __m128 t2 = _mm_mul_ps(t, t);

    __m128 sinPoly = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kSin7), t2), _mm_set1_ps(kSin5));
    sinPoly = _mm_add_ps(_mm_mul_ps(sinPoly, t2), _mm_set1_ps(kSin3));
    const __m128 sinT = _mm_add_ps(t, _mm_mul_ps(_mm_mul_ps(sinPoly, t2), t));
    __m128 cosPoly = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kCos8), t2), _mm_set1_ps(kCos6));
    cosPoly = _mm_add_ps(_mm_mul_ps(cosPoly, t2), _mm_set1_ps(kCos4));
    const __m128 cosT =
        _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_mul_ps(cosPoly, t2), t2), _mm_mul_ps(t2, _mm_set1_ps(0.5f))),
                   _mm_set1_ps(1.0f));

    // Quarter turn q: odd q swaps sine and cosine, q = 2, 3 negates the sine, q = 1, 2 the cosine.
    const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2);
    const __m128 swap = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(quarter, one), one));
    const __m128 sinSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(quarter, two), 30));
    const __m128 cosSign =
        _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(_mm_add_epi32(quarter, one), two), 30));
    const __m128 s = _mm_or_ps(_mm_and_ps(swap, cosT), _mm_andnot_ps(swap, sinT));
    const __m128 c = _mm_or_ps(_mm_and_ps(swap, sinT), _mm_andnot_ps(swap, cosT));
    return {_mm_xor_ps(s, sinSign), _mm_xor_ps(c, cosSign)};
}

template <int lane> float Lane(__m128 v)
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(lane, lane, lane, lane)));
}

// The rotation rows go into the top-left 3x3 of an m3x3 or an m4x4; an m4x4 also gets the zero
// translation and the fourth column (0, 0, 0, 1). Written element by element: a temporary
// matrix copied over costs more than building it.
template <int N>
[[gnu::always_inline]] inline void SetRotation(float (&m)[N][N], float m00, float m01, float m02, float m10,
                                               float m11, float m12, float m20, float m21, float m22)
{
    m[0][0] = m00;
    m[0][1] = m01;
    m[0][2] = m02;
    m[1][0] = m10;
    m[1][1] = m11;
    m[1][2] = m12;
    m[2][0] = m20;
    m[2][1] = m21;
    m[2][2] = m22;
    if constexpr (N == 4)
    {
        m[0][3] = m[1][3] = m[2][3] = 0.0f;
        m[3][0] = m[3][1] = m[3][2] = 0.0f;
        m[3][3] = 1.0f;
    }
}

// Rz(angle).
template <int N> void SetRotZ(float (&m)[N][N], float angle)
{
    const tSinCos4 t = SinCosOfDegrees(_mm_set_ss(angle));
    const float s = Lane<0>(t.s), c = Lane<0>(t.c);
    SetRotation(m, c, s, 0, -s, c, 0, 0, 0, 1);
}

// Rz(a) * Rx(b) * Ry(c), written out.
template <int N> void SetRotZXY(float (&m)[N][N], float a, float b, float c)
{
    const tSinCos4 t = SinCosOfDegrees(_mm_setr_ps(a, b, c, 0.0f));
    const float sa = Lane<0>(t.s), sb = Lane<1>(t.s), sc = Lane<2>(t.s);
    const float ca = Lane<0>(t.c), cb = Lane<1>(t.c), cc = Lane<2>(t.c);
    SetRotation(m, sa * sb * sc + ca * cc, sa * cb, sa * sb * cc - ca * sc, //
                ca * sb * sc - sa * cc, ca * cb, ca * sb * cc + sa * sc,    //
                sc * cb, -sb, cc * cb);
}

// Degrees in (-180, 180]: a half turn reached from below (a sine of -0) is 180.
float HalfOpenDegrees(double radians)
{
    const float degrees = static_cast<float>(radians) * RAD2DEG;
    return degrees <= -180.0f ? 180.0f : degrees;
}

m3x3 Transposed(const m3x3& m)
{
    return {m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1],
            m.m[2][1], m.m[0][2], m.m[1][2], m.m[2][2]};
}
} // namespace

m3x3& m3x3::RotZToMat3x3(float angle)
{
    SetRotZ(m, angle);
    return *this;
}

m4x4& m4x4::RotZToMat4x4(float angle)
{
    SetRotZ(m, angle);
    return *this;
}

m3x3& m3x3::AnglesToMat3x3(float a, float b, float c)
{
    SetRotZXY(m, a, b, c);
    return *this;
}

m4x4& m4x4::AnglesToMat4x4(float a, float b, float c)
{
    SetRotZXY(m, a, b, c);
    return *this;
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
    a = HalfOpenDegrees(radA);
    b = static_cast<float>(radB) * RAD2DEG;
    c = HalfOpenDegrees(radC);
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
    const tSinCos4 sinCos = SinCosOfDegrees(_mm_set_ss(angle));
    const float s = Lane<0>(sinCos.s), c = Lane<0>(sinCos.c);
    const float t = 1.0f - c;
    SetRotation(out.m, c + u.x * u.x * t, u.x * u.y * t + u.z * s, u.x * u.z * t - u.y * s, //
                u.y * u.x * t - u.z * s, c + u.y * u.y * t, u.y * u.z * t + u.x * s,        //
                u.z * u.x * t + u.y * s, u.z * u.y * t - u.x * s, c + u.z * u.z * t);
    return out;
}
