// Tolerance comparisons and readable printing of the math types for tests. Tolerances are
// absolute and chosen for single-precision SSE arithmetic on values near unit size.
#pragma once

#include "quorblet/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

// GoogleTest finds PrintTo by the argument's namespace, so these overloads stand beside the math
// types and not in namespace test.
inline void PrintTo(const tVect2& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ")";
}
inline void PrintTo(const tVect3& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const tQuat& q, std::ostream* os)
{
    *os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

namespace test
{
constexpr float kMathTolerance = 2e-6f;

// Stops at the first element out of tolerance but prints both arrays whole, so a failure shows the
// full values.
template <int N>::testing::AssertionResult FloatsNear(const float* a, const float* b, float tolerance)
{
    for (int i = 0; i < N; ++i)
    {
        // Written as a negated <= so that a NaN on either side fails; a plain > would be false for
        // NaN and let it pass.
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
        {
            auto failure = ::testing::AssertionFailure()
                           << "element " << i << ": " << a[i] << " vs " << b[i] << "\n";
            for (int j = 0; j < N; ++j)
                failure << a[j] << (j + 1 < N ? ", " : " vs\n");
            for (int j = 0; j < N; ++j)
                failure << b[j] << (j + 1 < N ? ", " : "");
            return failure;
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near(const tVect3& a, const tVect3& b, float tolerance = kMathTolerance)
{
    const float fa[3] = {a.x, a.y, a.z}, fb[3] = {b.x, b.y, b.z};
    return FloatsNear<3>(fa, fb, tolerance);
}
// Compares component by component, so q and -q count as different although they are the same
// rotation.
inline ::testing::AssertionResult Near(const tQuat& a, const tQuat& b, float tolerance = kMathTolerance)
{
    const float fa[4] = {a.x, a.y, a.z, a.w}, fb[4] = {b.x, b.y, b.z, b.w};
    return FloatsNear<4>(fa, fb, tolerance);
}
// Copies both matrices row by row into flat arrays, so the element number in a failure is row * N
// + column: element 6 of a 4x4 matrix is row 1, column 2.
template <int N>
::testing::AssertionResult MatricesNear(const float (*a)[N], const float (*b)[N], float tolerance)
{
    float fa[N * N], fb[N * N];
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
        {
            fa[i * N + j] = a[i][j];
            fb[i * N + j] = b[i][j];
        }
    return FloatsNear<N * N>(fa, fb, tolerance);
}
inline ::testing::AssertionResult Near(const m3x3& a, const m3x3& b, float tolerance = kMathTolerance)
{
    return MatricesNear<3>(a.m, b.m, tolerance);
}
inline ::testing::AssertionResult Near(const m4x4& a, const m4x4& b, float tolerance = kMathTolerance)
{
    return MatricesNear<4>(a.m, b.m, tolerance);
}
} // namespace test
