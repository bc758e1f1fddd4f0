// Dense kernels of the rigid-body steps. The Jacobian products work on two SSE registers per row
// with the unused slots masked off, so whatever the caller keeps there is never read.
#include "quorblet/phys_dense.h"

#include "physics/rigid/dense_inline.h"

#include <alloca.h>

namespace PHYSICS
{
namespace
{
// Work vectors of n floats on the stack, as large as the system at hand.
#define STACK_FLOATS(n) static_cast<float*>(alloca(sizeof(float) * (n)))

// Multiplies q rows of eight floats by one eight-wide vector. v is loaded once before the loop,
// and both v and each row of J must have all eight floats readable, since the mask clears slots 3
// and 7 only after the load.
template <bool kAdd> void TimesVector(float* out, const float* J, const float* v, int q)
{
    const tRow x = LoadRow(v);
    for (int i = 0; i < q; ++i)
    {
        const float dot = RowDot(LoadRow(J + 8 * i), x);
        out[i] = kAdd ? out[i] + dot : dot;
    }
}

// Forms B times C transposed: entry (i, j) is row i of B dotted with row j of C. Rows of B and C
// are eight floats apart, but rows of out are s floats apart, so s must be at least r or the
// output rows overlap.
template <bool kAdd> void Product(float* out, const float* B, const float* C, int p, int r, int s)
{
    for (int i = 0; i < p; ++i)
    {
        const tRow b = LoadRow(B + 8 * i);
        float* o = out + i * s;
        for (int j = 0; j < r; ++j)
        {
            const float dot = RowDot(b, LoadRow(C + 8 * j));
            o[j] = kAdd ? o[j] + dot : dot;
        }
    }
}

// Sums the rows of J, each scaled by its lambda, in two registers and touches out only at the end.
// With q = 0 the plain form therefore clears out and the adding form leaves its values as they
// were.
template <bool kAdd> void TransposeTimes(float* out, const float* J, const float* lambda, int q)
{
    __m128 lin = _mm_setzero_ps(), ang = _mm_setzero_ps();
    for (int i = 0; i < q; ++i)
    {
        const tRow row = LoadRow(J + 8 * i);
        const __m128 l = _mm_set1_ps(lambda[i]);
        lin = _mm_add_ps(lin, _mm_mul_ps(row.lin, l));
        ang = _mm_add_ps(ang, _mm_mul_ps(row.ang, l));
    }
    if (kAdd)
    {
        lin = _mm_add_ps(lin, _mm_loadu_ps(out));
        ang = _mm_add_ps(ang, _mm_loadu_ps(out + 4));
    }
    // Slots 3 and 7 of the result are written as whatever the sums hold there: 0, or out's own.
    _mm_storeu_ps(out, lin);
    _mm_storeu_ps(out + 4, ang);
}

// Computes just the upper triangle of B times C transposed and mirrors it, so the caller must know
// that the product is symmetric.
template <bool kAdd> void SymProduct(float* out, const float* B, const float* C, int p, int s)
{
    for (int i = 0; i < p; ++i)
    {
        const tRow b = LoadRow(B + 8 * i);
        for (int j = i; j < p; ++j)
        {
            const float dot = RowDot(b, LoadRow(C + 8 * j));
            if (kAdd)
            {
                out[i * s + j] += dot;
                // The diagonal has no mirror entry; without this test its dot product would be
                // added twice.
                if (j != i) out[j * s + i] += dot;
            }
            else
                out[i * s + j] = out[j * s + i] = dot;
        }
    }
}
} // namespace

float MatDot(const float* a, const float* b, int n)
{
    return MatDotInline(a, b, n);
}

// Overwrites the strict lower triangle of A with L and puts the reciprocals of D in d; the upper
// triangle is not read. Every pivot must be nonzero. For A = {4, 2; 2, 5}, L[1][0] becomes 0.5 and
// d becomes {0.25, 0.25}.
void LdltFactor(float* A, float* d, int n, int nskip)
{
    LdltFactorInline(A, d, n, nskip);
}

void LowerUnitSolve(const float* L, float* b, int n, int nskip)
{
    LowerUnitSolveInline(L, b, n, nskip);
}

void LowerUnitSolveTransposed(const float* L, float* b, int n, int nskip)
{
    LowerUnitSolveTransposedInline(L, b, n, nskip);
}

// Takes L and d as LdltFactor leaves them and replaces b with the solution. With the factor of {4,
// 2; 2, 5} and b = {6, 7}, the forward pass gives {6, 4}, scaling gives {1.5, 1} and the backward
// pass gives {1, 1}.
void LdltSolve(const float* L, const float* d, float* b, int n, int nskip)
{
    LdltSolveInline(L, d, b, n, nskip);
}

void MatDeleteRowCol(float* A, int n, int nskip, int r)
{
    if (r >= n - 1) return;
    for (int i = 0; i < r; ++i)
        for (int j = r; j < n - 1; ++j)
            A[i * nskip + j] = A[i * nskip + j + 1];
    // Rows move up in ascending order, so each source row is still intact when it is copied. With
    // n = 4 and r = 1, row 1 takes elements 0, 2 and 3 of row 2.
    for (int i = r; i < n - 1; ++i)
    {
        const float* below = A + (i + 1) * nskip;
        float* row = A + i * nskip;
        for (int j = 0; j < r; ++j)
            row[j] = below[j];
        for (int j = r; j < n - 1; ++j)
            row[j] = below[j + 1];
    }
}

// Updates the factor for a matrix whose first row and column have a added to them, a[0] counting
// once on the diagonal. Column 0 of L and d[0] keep their old values, as LdltDeleteRowCol drops
// them right afterwards.
void LdltTopLeftUpdate(float* L, float* d, const float* a, int n, int nskip)
{
    if (n < 2) return;
    // T = w1 w1^T - w2 w2^T, applied as two rank-one updates in one sweep on the stored reciprocals.
    constexpr float kRoot = 0.70710677f;
    float* W1 = STACK_FLOATS(n);
    float* W2 = STACK_FLOATS(n);
    W1[0] = W2[0] = 0.0f;
    for (int j = 1; j < n; ++j)
        W1[j] = W2[j] = a[j] * kRoot;
    // The squares of these two differ by exactly a[0]: for a[0] = 4 they are 4.5 and 0.5.
    const float W11 = (0.5f * a[0] + 1.0f) * kRoot;
    const float W21 = (0.5f * a[0] - 1.0f) * kRoot;

    float alpha1 = 1.0f, alpha2 = 1.0f;
    {
        float dee = d[0];
        float alphanew = alpha1 + W11 * W11 * dee;
        dee /= alphanew;
        const float gamma1 = W11 * dee;
        dee *= alpha1;
        alpha1 = alphanew;
        alphanew = alpha2 - W21 * W21 * dee;
        dee /= alphanew;
        alpha2 = alphanew;
        // W1 and W2 start out equal below slot 0, so k1 and k2 fold both updates of column 0 into
        // one step without storing the new column.
        const float k1 = 1.0f - W21 * gamma1;
        const float k2 = W21 * gamma1 * W11 - W21;
        for (int p = 1; p < n; ++p)
        {
            const float ell = L[p * nskip];
            const float Wp = W1[p];
            W1[p] = Wp - W11 * ell;
            W2[p] = k1 * Wp + k2 * ell;
        }
    }
    for (int j = 1; j < n; ++j)
    {
        float dee = d[j];
        float alphanew = alpha1 + W1[j] * W1[j] * dee;
        dee /= alphanew;
        const float gamma1 = W1[j] * dee;
        dee *= alpha1;
        alpha1 = alphanew;
        alphanew = alpha2 - W2[j] * W2[j] * dee;
        dee /= alphanew;
        const float gamma2 = W2[j] * dee;
        dee *= alpha2;
        d[j] = dee;
        alpha2 = alphanew;
        // The second update must see the ell already changed by the first, so the two halves
        // cannot be swapped.
        for (int p = j + 1; p < n; ++p)
        {
            float& ell = L[p * nskip + j];
            float Wp = W1[p] - W1[j] * ell;
            ell += gamma1 * Wp;
            W1[p] = Wp;
            Wp = W2[p] - W2[j] * ell;
            ell -= gamma2 * Wp;
            W2[p] = Wp;
        }
    }
}

// Turns row and column r of the factored matrix into those of the identity, which decouples them,
// then removes them. p maps factor indices to matrix rows. Deleting r = 0 from {4, 2; 2, 5} gives
// a = {-3, -2}; the update makes d[1] 0.2, which moves to d[0] as the reciprocal of the remaining
// 5.
void LdltDeleteRowCol(const float* const* rows, const int* p, float* L, float* d, int n, int r, int nskip)
{
    // The factor of the leading rows does not depend on the last one, so nothing needs changing.
    if (r == n - 1) return;
    auto A = [rows, p](int i, int j)
    {
        // Just the lower triangle of the matrix is read, so the larger index has to choose the
        // row.
        const int pi = p[i], pj = p[j];
        return pi > pj ? rows[pi][pj] : rows[pj][pi];
    };
    float* a = STACK_FLOATS(n);
    if (r == 0)
    {
        for (int i = 0; i < n; ++i)
            a[i] = -A(i, 0);
        a[0] += 1.0f;
        LdltTopLeftUpdate(L, d, a, n, nskip);
    }
    else
    {
        float* t = STACK_FLOATS(r);
        // d holds reciprocals, so dividing by it multiplies by D. The dot products below then give
        // the part of column r that the first r columns explain, and a is minus what is left of
        // it.
        for (int i = 0; i < r; ++i)
            t[i] = L[r * nskip + i] / d[i];
        for (int i = 0; i < n - r; ++i)
            a[i] = MatDot(L + (r + i) * nskip, t, r) - A(r + i, r);
        a[0] += 1.0f;
        LdltTopLeftUpdate(L + r * nskip + r, d + r, a, n - r, nskip);
    }
    MatDeleteRowCol(L, n, nskip, r);
    for (int i = r; i < n - 1; ++i)
        d[i] = d[i + 1];
}

void JacobianTimesVector(float* out, const float* J, const float* v, int q)
{
    TimesVector<false>(out, J, v, q);
}
void JacobianTimesVectorAdd(float* out, const float* J, const float* v, int q)
{
    TimesVector<true>(out, J, v, q);
}
void JacobianProduct(float* out, const float* B, const float* C, int p, int r, int s)
{
    Product<false>(out, B, C, p, r, s);
}
void JacobianProductAdd(float* out, const float* B, const float* C, int p, int r, int s)
{
    Product<true>(out, B, C, p, r, s);
}
void JacobianTransposeTimes(float* out, const float* J, const float* lambda, int q)
{
    TransposeTimes<false>(out, J, lambda, q);
}
void JacobianTransposeTimesAdd(float* out, const float* J, const float* lambda, int q)
{
    TransposeTimes<true>(out, J, lambda, q);
}
void JacobianSymProduct(float* out, const float* B, const float* C, int p, int s)
{
    SymProduct<false>(out, B, C, p, s);
}
void JacobianSymProductAdd(float* out, const float* B, const float* C, int p, int s)
{
    SymProduct<true>(out, B, C, p, s);
}
} // namespace PHYSICS
