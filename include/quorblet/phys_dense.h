// Dense kernels of the rigid-body steps: LDL^T factorisation and solves, deleting a row and column
// from a matrix and from its factorisation, and the products of 8-wide Jacobian rows (linear x y z,
// unused, angular x y z, unused; the unused slots are never read). A matrix of n columns is stored
// row by row with the stride PadRows(n); symmetric matrices are read through their lower triangle.
// Single precision, caller-owned storage, no allocation and no checks of the input.
#pragma once

namespace PHYSICS
{
// Sum of a[i] b[i] over i < n; 0 for n <= 0.
float MatDot(const float* a, const float* b, int n);
// In place: the strict lower triangle of A becomes L (unit diagonal implied) and d the reciprocals of
// D, for A = L D L^T. No pivoting.
void LdltFactor(float* A, float* d, int n, int nskip);
// b <- L^-1 b and b <- L^-T b (unit diagonal).
void LowerUnitSolve(const float* L, float* b, int n, int nskip);
void LowerUnitSolveTransposed(const float* L, float* b, int n, int nskip);
// b <- A^-1 b from the factors.
void LdltSolve(const float* L, const float* d, float* b, int n, int nskip);
// Deletes row and column r of an n x n matrix in place; nothing when r >= n - 1.
void MatDeleteRowCol(float* A, int n, int nskip, int r);
// Makes L, d the factors of A + T, where T is zero but for its first row and column (a).
void LdltTopLeftUpdate(float* L, float* d, const float* a, int n, int nskip);
// Removes row and column r from the factors of the n x n matrix whose (i, j) entry is the symmetric
// matrix `rows` at (p[i], p[j]) (read through its lower triangle).
void LdltDeleteRowCol(const float* const* rows, const int* p, float* L, float* d, int n, int r, int nskip);

// out[i] = J_i . v for the q rows of J.
void JacobianTimesVector(float* out, const float* J, const float* v, int q);
void JacobianTimesVectorAdd(float* out, const float* J, const float* v, int q);
// out[i][j] (row stride s) = B_i . C_j for a p-row B and an r-row C.
void JacobianProduct(float* out, const float* B, const float* C, int p, int r, int s);
void JacobianProductAdd(float* out, const float* B, const float* C, int p, int r, int s);
// out (8 floats) = J^T lambda over the q rows of J.
void JacobianTransposeTimes(float* out, const float* J, const float* lambda, int q);
void JacobianTransposeTimesAdd(float* out, const float* J, const float* lambda, int q);
// out (p x p, stride s) = B C^T, computed for j >= i and written to both triangles; for B C^T
// symmetric (B = J M^-1, C = J).
void JacobianSymProduct(float* out, const float* B, const float* C, int p, int s);
void JacobianSymProductAdd(float* out, const float* B, const float* C, int p, int s);
} // namespace PHYSICS
