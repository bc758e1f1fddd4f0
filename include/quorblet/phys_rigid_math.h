// The rigid solver's small maths. Vectors are three floats stored in four, rotations three rows
// of four floats acting on column vectors (world = R * local, fourth column 0), quaternions
// (w, x, y, z). The dense helpers store an n-column matrix row by row with the stride PadRows(n).
// Nothing here allocates, logs or checks its input.
#pragma once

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
// dq = 1/2 (0, w) (x) q.
void QuatDerivative(const float* w, const float* q, float* dq);
// q / |q|, or (1, 0, 0, 0) when |q|^2 is not above 0.00001.
void NormalizeQuat(float* q);
void RotToQuat(const float* R, float* q);
// Writes the three rows; the fourth column is left alone.
void QuatToRot(const float* q, float* R);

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
