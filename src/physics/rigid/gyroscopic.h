// The gyroscopic torque of a rigid body over one sub-step, taken implicitly.
#pragma once

#include "physics/rigid/dense_inline.h"

#include <cmath>

namespace PHYSICS
{
// Whether the body-frame tensor (3 rows of 4) is a multiple of the identity: then w x (I w) is 0
// for every w and the body has no gyroscopic torque (a ball, a cube).
inline bool IsIsotropic(const float* I)
{
    return I[1] == 0.0f && I[2] == 0.0f && I[6] == 0.0f && I[4] == 0.0f && I[8] == 0.0f && I[9] == 0.0f &&
           I[0] == I[5] && I[5] == I[10];
}

// The torque, in body coordinates, that changes the body-frame angular velocity w over h as one
// Newton step of the implicit update I (w' - w) = -h w' x (I w') does, from w, with the result
// scaled back to the energy of w (the Newton step leaks a little each time, which the exact motion
// keeps: w . (w x I w) is 0). The explicit torque -w x (I w) makes a free tumbling body gain energy
// step after step until it breaks down; this one does not. `I` holds the body-frame tensor's rows;
// a body with a singular system (no inertia) gets no torque.
[[gnu::always_inline]] inline __m128 ImplicitGyroscopicTorque(const __m128* I, __m128 w, float h)
{
    const __m128 Iw = SymMul(I, w);
    const __m128 g = CrossVec(w, Iw);
    const __m128 hh = _mm_set1_ps(h);
    // Column j of J = I + h (skew(w) I - skew(I w)) is c_j + h (w x c_j + e_j x I w).
    const __m128 e[3] = {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 0, 1, 0)};
    __m128 c[3];
    for (int j = 0; j < 3; ++j)
        c[j] = _mm_add_ps(I[j], _mm_mul_ps(hh, _mm_add_ps(CrossVec(w, I[j]), CrossVec(e[j], Iw))));
    // J^-1 has the rows c1 x c2, c2 x c0, c0 x c1 over the determinant.
    __m128 adj[4] = {CrossVec(c[1], c[2]), CrossVec(c[2], c[0]), CrossVec(c[0], c[1]), _mm_setzero_ps()};
    const float det = HorizontalSum(_mm_mul_ps(c[0], adj[0]));
    if (!(std::fabs(det) > 0.0f)) return _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(adj[0], adj[1], adj[2], adj[3]);
    const __m128 d = _mm_mul_ps(SymMul(adj, g), _mm_set1_ps(1.0f / det));

    const __m128 next = _mm_sub_ps(w, _mm_mul_ps(hh, d));
    const __m128 Inext = SymMul(I, next);
    const float before = HorizontalSum(_mm_mul_ps(w, Iw));
    const float after = HorizontalSum(_mm_mul_ps(next, Inext));
    const float scale = after > 0.0f ? std::sqrt(before / after) : 1.0f;
    // The torque that makes the change over h.
    return _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(scale), Inext), Iw), _mm_set1_ps(1.0f / h));
}
} // namespace PHYSICS
