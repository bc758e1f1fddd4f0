// Inline forms of the dense kernels, for the steps' inner loops: with a size known at compile time
// the compiler unrolls them. The exported kernels are these same functions.
#pragma once

#include <immintrin.h>

namespace PHYSICS
{
// An 8-wide Jacobian row in two registers with slots 3 and 7 cleared.
struct tRow
{
    __m128 lin, ang;
};

inline __m128 LoadMasked3(const float* p)
{
    const __m128 mask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_and_ps(_mm_loadu_ps(p), mask);
}

inline tRow LoadRow(const float* J)
{
    return {LoadMasked3(J), LoadMasked3(J + 4)};
}

inline float HorizontalSum(__m128 v)
{
    const __m128 high = _mm_movehl_ps(v, v);
    const __m128 pair = _mm_add_ps(v, high);
    return _mm_cvtss_f32(_mm_add_ss(pair, _mm_shuffle_ps(pair, pair, 1)));
}

inline float RowDot(const tRow& a, const tRow& b)
{
    return HorizontalSum(_mm_add_ps(_mm_mul_ps(a.lin, b.lin), _mm_mul_ps(a.ang, b.ang)));
}

// v.x M[0] + v.y M[1] + v.z M[2]: M v for a symmetric 3 x 3 matrix held as three rows of four
// (fourth column 0), or R v when M holds the columns of R.
inline __m128 SymMul(const __m128* M, __m128 v)
{
    const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(M[0], x), _mm_mul_ps(M[1], y)), _mm_mul_ps(M[2], z));
}

// a x b of two three-vectors in four slots (the fourth slot of the result is 0 when theirs are).
inline __m128 CrossVec(__m128 a, __m128 b)
{
    const __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 aZxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bZxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm_sub_ps(_mm_mul_ps(aYzx, bZxy), _mm_mul_ps(aZxy, bYzx));
}

inline float MatDotInline(const float* a, const float* b, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

inline void LdltFactorInline(float* A, float* d, int n, int nskip)
{
    for (int i = 0; i < n; ++i)
    {
        float* row = A + i * nskip;
        // Forward substitution against the finished rows leaves u = L^-1 a in the row; then
        // L[i][j] = u[j] / D[j].
        for (int j = 1; j < i; ++j)
            row[j] -= MatDotInline(A + j * nskip, row, j);
        float diagonal = row[i];
        for (int j = 0; j < i; ++j)
        {
            const float u = row[j];
            row[j] = u * d[j];
            diagonal -= u * row[j];
        }
        d[i] = 1.0f / diagonal;
    }
}

inline void LowerUnitSolveInline(const float* L, float* b, int n, int nskip)
{
    for (int i = 1; i < n; ++i)
        b[i] -= MatDotInline(L + i * nskip, b, i);
}

inline void LowerUnitSolveTransposedInline(const float* L, float* b, int n, int nskip)
{
    for (int i = n - 2; i >= 0; --i)
    {
        float sum = b[i];
        for (int k = i + 1; k < n; ++k)
            sum -= L[k * nskip + i] * b[k];
        b[i] = sum;
    }
}

inline void LdltSolveInline(const float* L, const float* d, float* b, int n, int nskip)
{
    LowerUnitSolveInline(L, b, n, nskip);
    for (int i = 0; i < n; ++i)
        b[i] *= d[i];
    LowerUnitSolveTransposedInline(L, b, n, nskip);
}
} // namespace PHYSICS
