// The rigid solver's small maths. Vectors are three floats stored in four, rotations three rows
// of four floats acting on column vectors (world = R * local, fourth column 0), quaternions
// (w, x, y, z). The dense helpers store an n-column matrix row by row with the stride PadRows(n).
// Nothing here allocates, logs or checks its input.
#pragma once

#include <cmath>

namespace PHYSICS
{
// Row stride of an n-column matrix: n below 2, else n rounded up to a multiple of 4.
constexpr int PadRows(int n)
{
    return n < 2 ? n : (n + 3) & ~3;
}

float BoxVolume(float lx, float ly, float lz);
float SphereVolume(float r);
// A cylinder of radius r and length L with a hemispherical cap at each end.
float CapsuleVolume(float r, float length);

// In place A = L L^T in the lower triangle; 0 when a pivot's remainder is not positive.
int CholeskyFactor(float* A, int n);
// Solves L L^T x = b in place.
void CholeskySolve(const float* L, float* b, int n);
int IsPositiveDefinite(const float* A, int n);
// 0 when A is not positive definite (Ainv is then unspecified).
int InvertPDMatrix(const float* A, float* Ainv, int n);

void SetIdentityRot(float* R);
void RotToQuat(const float* R, float* q);

// The integration helpers run for every body in every sub-step: kept inline.
// dq = 1/2 (0, w) (x) q.
inline void QuatDerivative(const float* w, const float* q, float* dq)
{
    dq[0] = -0.5f * (w[0] * q[1] + w[1] * q[2] + w[2] * q[3]);
    dq[1] = 0.5f * (q[0] * w[0] + w[1] * q[3] - w[2] * q[2]);
    dq[2] = 0.5f * (q[0] * w[1] + w[2] * q[1] - w[0] * q[3]);
    dq[3] = 0.5f * (q[0] * w[2] + w[0] * q[2] - w[1] * q[1]);
}

// q / |q|, or (1, 0, 0, 0) when |q|^2 is not above 0.00001.
inline void NormalizeQuat(float* q)
{
    const float lengthSq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (lengthSq > 0.00001f)
    {
        const float inv = 1.0f / std::sqrt(lengthSq);
        for (int i = 0; i < 4; ++i)
            q[i] *= inv;
        return;
    }
    q[0] = 1.0f;
    q[1] = q[2] = q[3] = 0.0f;
}

// Writes the three rows; the fourth column is left alone.
inline void QuatToRot(const float* q, float* R)
{
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    R[0] = 1 - 2 * y * y - 2 * z * z;
    R[1] = 2 * (x * y - w * z);
    R[2] = 2 * (x * z + w * y);
    R[4] = 2 * (x * y + w * z);
    R[5] = 1 - 2 * x * x - 2 * z * z;
    R[6] = 2 * (y * z - w * x);
    R[8] = 2 * (x * z - w * y);
    R[9] = 2 * (y * z + w * x);
    R[10] = 1 - 2 * x * x - 2 * y * y;
}

inline float Dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// out = a x b; out may alias either operand.
inline void Cross3(float* out, const float* a, const float* b)
{
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
// out = R v (out must not alias v).
inline void RotMul(float* out, const float* R, const float* v)
{
    out[0] = R[0] * v[0] + R[1] * v[1] + R[2] * v[2];
    out[1] = R[4] * v[0] + R[5] * v[1] + R[6] * v[2];
    out[2] = R[8] * v[0] + R[9] * v[1] + R[10] * v[2];
}
// out = R^T v (out must not alias v).
inline void RotTMul(float* out, const float* R, const float* v)
{
    out[0] = R[0] * v[0] + R[4] * v[1] + R[8] * v[2];
    out[1] = R[1] * v[0] + R[5] * v[1] + R[9] * v[2];
    out[2] = R[2] * v[0] + R[6] * v[1] + R[10] * v[2];
}
// out = R M R^T for 3 x 4 matrices (out must alias neither).
void RotateTensor(float* out, const float* R, const float* M);
} // namespace PHYSICS
