// Volumes, Cholesky helpers and the rotation/quaternion conversions of the rigid solver.
#include "quorblet/phys_rigid_math.h"

#include <cmath>
#include <numbers>

namespace PHYSICS
{
namespace
{
// Works on raw float arrays: square matrices of n rows take PadRows(n) floats per row, rotations
// and tensors three rows of four. CholeskyFactor replaces its matrix with the factor that
// CholeskySolve reads, so a solve must follow a successful factorisation. The definiteness test
// and the inverse run on a local copy of their input.
constexpr float kPi = std::numbers::pi_v<float>;
}

float BoxVolume(float lx, float ly, float lz)
{
    return lx * ly * lz;
}

float SphereVolume(float r)
{
    return 4.0f / 3.0f * kPi * r * r * r;
}

float CapsuleVolume(float r, float length)
{
    // The length is the cylinder's alone, without the caps: r = 1 and length = 2 give 4/3 pi + 2
    // pi, about 10.47.
    return (4.0f / 3.0f * kPi * r + kPi * length) * r * r;
}

// Reads and writes just the lower triangle, from the top row down, since each row needs the
// finished rows above it. When it returns 0, A may already be partly overwritten.
int CholeskyFactor(float* A, int n)
{
    const int s = PadRows(n);
    for (int i = 0; i < n; ++i)
    {
        float* ri = A + i * s;
        for (int j = 0; j < i; ++j)
        {
            const float* rj = A + j * s;
            float sum = ri[j];
            for (int k = 0; k < j; ++k)
                sum -= ri[k] * rj[k];
            ri[j] = sum / rj[j];
        }
        float sum = ri[i];
        for (int k = 0; k < i; ++k)
            sum -= ri[k] * ri[k];
        // Written as a negation so that a NaN fails too.
        if (!(sum > 0.0f)) return 0;
        ri[i] = std::sqrt(sum);
    }
    return 1;
}

void CholeskySolve(const float* L, float* b, int n)
{
    const int s = PadRows(n);
    for (int i = 0; i < n; ++i)
    {
        float sum = b[i];
        for (int k = 0; k < i; ++k)
            sum -= L[i * s + k] * b[k];
        b[i] = sum / L[i * s + i];
    }
    // Back substitution with the transpose, read as column i of L.
    for (int i = n - 1; i >= 0; --i)
    {
        float sum = b[i];
        for (int k = i + 1; k < n; ++k)
            sum -= L[k * s + i] * b[k];
        b[i] = sum / L[i * s + i];
    }
}

int IsPositiveDefinite(const float* A, int n)
{
    float copy[16 * 16];
    if (n > 16) return 0;
    const int s = PadRows(n);
    for (int i = 0; i < n * s; ++i)
        copy[i] = A[i];
    return CholeskyFactor(copy, n);
}

int InvertPDMatrix(const float* A, float* Ainv, int n)
{
    float L[16 * 16];
    if (n > 16) return 0;
    const int s = PadRows(n);
    for (int i = 0; i < n * s; ++i)
        L[i] = A[i];
    if (!CholeskyFactor(L, n)) return 0;
    float column[16];
    for (int j = 0; j < n; ++j)
    {
        for (int i = 0; i < n; ++i)
            column[i] = i == j ? 1.0f : 0.0f;
        CholeskySolve(L, column, n);
        for (int i = 0; i < n; ++i)
            Ainv[i * s + j] = column[i];
    }
    return 1;
}

void SetIdentityRot(float* R)
{
    for (int i = 0; i < 12; ++i)
        R[i] = 0.0f;
    R[0] = R[5] = R[10] = 1.0f;
}

void RotToQuat(const float* R, float* q)
{
    auto at = [R](int i, int j) { return R[i * 4 + j]; };
    const float trace = at(0, 0) + at(1, 1) + at(2, 2);
    if (trace >= 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f);
        const float h = 0.5f / s;
        q[0] = 0.5f * s;
        q[1] = (at(2, 1) - at(1, 2)) * h;
        q[2] = (at(0, 2) - at(2, 0)) * h;
        q[3] = (at(1, 0) - at(0, 1)) * h;
        return;
    }
    // The largest diagonal element picks the branch.
    int branch;
    if (at(1, 1) > at(0, 0))
        branch = at(2, 2) > at(1, 1) ? 2 : 1;
    else
        branch = at(2, 2) > at(0, 0) ? 2 : 0;
    // i, j, k run cyclically from the branch. A half turn about y has the diagonal -1, 1, -1:
    // branch 1 gives i = 1, s = 2 and q[2] = 1.
    const int i = branch, j = (branch + 1) % 3, k = (branch + 2) % 3;
    const float s = std::sqrt(at(i, i) - (at(j, j) + at(k, k)) + 1.0f);
    const float h = 0.5f / s;
    q[1 + i] = 0.5f * s;
    q[1 + j] = (at(i, j) + at(j, i)) * h;
    q[1 + k] = (at(k, i) + at(i, k)) * h;
    q[0] = (at(k, j) - at(j, k)) * h;
}

void RotateTensor(float* out, const float* R, const float* M)
{
    // The product goes through RM, so out may be the same array as M, but not R, which is still
    // read while out is written.
    float RM[12];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            RM[i * 4 + j] = R[i * 4] * M[j] + R[i * 4 + 1] * M[4 + j] + R[i * 4 + 2] * M[8 + j];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            out[i * 4 + j] =
                RM[i * 4] * R[j * 4] + RM[i * 4 + 1] * R[j * 4 + 1] + RM[i * 4 + 2] * R[j * 4 + 2];
        out[i * 4 + 3] = 0.0f;
    }
}
} // namespace PHYSICS
