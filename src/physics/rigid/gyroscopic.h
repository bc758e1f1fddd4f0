// The gyroscopic torque of a rigid body over one sub-step, taken implicitly.
#pragma once

#include <cmath>

namespace PHYSICS
{
// The torque, in body coordinates, that changes the body-frame angular velocity w over h as one
// Newton step of the implicit update I (w' - w) = -h w' x (I w') does, from w, with the result
// scaled back to the energy of w. The explicit torque
// -w x (I w) makes a free tumbling body gain energy step after step until it breaks down; this one
// does not. `inertia` is the body-frame tensor (3 rows of 4). A body with a singular system (no
// inertia) gets none.
inline void ImplicitGyroscopicTorque(const float* inertia, const float* w, float h, float* torque)
{
    const float* I = inertia;
    float Iw[3], g[3];
    for (int i = 0; i < 3; ++i)
        Iw[i] = I[4 * i] * w[0] + I[4 * i + 1] * w[1] + I[4 * i + 2] * w[2];
    g[0] = w[1] * Iw[2] - w[2] * Iw[1];
    g[1] = w[2] * Iw[0] - w[0] * Iw[2];
    g[2] = w[0] * Iw[1] - w[1] * Iw[0];

    // J = I + h (skew(w) I - skew(I w)): column j of skew(w) I is w x (column j of I).
    float J[3][3];
    for (int j = 0; j < 3; ++j)
    {
        const float c[3] = {I[j], I[4 + j], I[8 + j]};
        J[0][j] = c[0] + h * (w[1] * c[2] - w[2] * c[1]);
        J[1][j] = c[1] + h * (w[2] * c[0] - w[0] * c[2]);
        J[2][j] = c[2] + h * (w[0] * c[1] - w[1] * c[0]);
    }
    J[0][1] += h * Iw[2];
    J[0][2] -= h * Iw[1];
    J[1][0] -= h * Iw[2];
    J[1][2] += h * Iw[0];
    J[2][0] += h * Iw[1];
    J[2][1] -= h * Iw[0];

    // d = J^-1 g by the adjugate.
    const float a00 = J[1][1] * J[2][2] - J[1][2] * J[2][1];
    const float a01 = J[0][2] * J[2][1] - J[0][1] * J[2][2];
    const float a02 = J[0][1] * J[1][2] - J[0][2] * J[1][1];
    const float det = J[0][0] * a00 + J[1][0] * a01 + J[2][0] * a02;
    if (!(std::fabs(det) > 0.0f) || !std::isfinite(det))
    {
        torque[0] = torque[1] = torque[2] = 0.0f;
        return;
    }
    const float a10 = J[1][2] * J[2][0] - J[1][0] * J[2][2];
    const float a11 = J[0][0] * J[2][2] - J[0][2] * J[2][0];
    const float a12 = J[0][2] * J[1][0] - J[0][0] * J[1][2];
    const float a20 = J[1][0] * J[2][1] - J[1][1] * J[2][0];
    const float a21 = J[0][1] * J[2][0] - J[0][0] * J[2][1];
    const float a22 = J[0][0] * J[1][1] - J[0][1] * J[1][0];
    const float inv = 1.0f / det;
    const float d[3] = {(a00 * g[0] + a01 * g[1] + a02 * g[2]) * inv,
                        (a10 * g[0] + a11 * g[1] + a12 * g[2]) * inv,
                        (a20 * g[0] + a21 * g[1] + a22 * g[2]) * inv};
    // The Newton step leaks a little energy each time, which the exact motion keeps (w . (w x I w)
    // is 0): the new w is scaled back to the old energy.
    float next[3];
    for (int i = 0; i < 3; ++i)
        next[i] = w[i] - h * d[i];
    const float before = w[0] * Iw[0] + w[1] * Iw[1] + w[2] * Iw[2];
    float Inext[3];
    for (int i = 0; i < 3; ++i)
        Inext[i] = I[4 * i] * next[0] + I[4 * i + 1] * next[1] + I[4 * i + 2] * next[2];
    const float after = next[0] * Inext[0] + next[1] * Inext[1] + next[2] * Inext[2];
    const float scale = after > 0.0f ? std::sqrt(before / after) : 1.0f;
    // The torque that makes the change over h.
    for (int i = 0; i < 3; ++i)
        torque[i] = (scale * Inext[i] - Iw[i]) / h;
}
} // namespace PHYSICS
