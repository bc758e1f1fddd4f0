// Scalar helpers for inner loops: trigonometry, float-to-integer rounding, a fast inverse square
// root and cutting a float to a number of decimals. Nothing here allocates, fails or logs.
// Angles are in radians here; the matrix builders and angle helpers take degrees.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <xmmintrin.h>

// Degree/radian factors used by the matrix builders and decomposition.
constexpr float DEG2RAD = 0.017453292f;
constexpr float RAD2DEG = 57.295776f;

// Sine, cosine and tangent to float precision (the C library's float forms, which on x86-64
// beat the x87 instructions).
inline float FastSin(float x)
{
    return std::sin(x);
}
inline float FastCos(float x)
{
    return std::cos(x);
}
inline float FastTan(float x)
{
    return std::tan(x);
}
inline float FastAbs(float x)
{
    return std::fabs(x);
}

// Rounds in the processor's rounding mode (to nearest, ties to even); a value outside the
// 32-bit range gives -2147483648.
inline int f2i(float x)
{
    return _mm_cvtss_si32(_mm_set_ss(x));
}

// Truncation toward zero to 32 bits; out of range (or NaN) gives -2147483648.
inline int TruncToInt(float x)
{
    return _mm_cvttss_si32(_mm_set_ss(x));
}

// 1 / sqrt(x) for a positive, normal float: a bit-pattern estimate refined by three
// Newton-Raphson steps in double precision (relative error far below float precision).
inline float InverseSqrt(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const double half = 0.5 * x;
    double y = std::bit_cast<float>((0xBE6EB508u - bits) >> 1);
    for (int step = 0; step < 3; ++step)
        y = y * (1.5 - half * y * y);
    return static_cast<float>(y);
}

// Cuts v to n decimals (n at most 9), truncating toward zero.
void Truncate(float& v, int n);

// -1, 0 or 1 by the sign of x (NaN gives 0).
inline int FloatSign(float x)
{
    return (x > 0.0f) - (x < 0.0f);
}
