// What the fast iterative step shares with its tests: the most rows it solves for one joint, the
// three-row solve, and a count of the joints it has had to leave out.
#pragma once

#include <cmath>
#include <limits>

namespace PHYSICS
{
// Every joint kind of the library reports at most this many rows; a joint reporting more is left
// out of the step, with a message.
constexpr int kFastStepMaxRows = 6;

// How many times, in this process, the fast step has left out a joint reporting more rows than
// kFastStepMaxRows.
int FastStepOversizedJoints();

// x = A^-1 b for a symmetric 3 x 3 system given by its upper triangle row by row (six entries)
// and what its diagonal gains, solved by its adjugate. Returns false, with x zero, when the system
// is singular to working precision (or not finite): the joint then gives no impulse.
inline bool SolveByCofactors(const float* upper, const float* diagonal, const float* b, float* x)
{
    const float a00 = upper[0] + diagonal[0], a01 = upper[1], a02 = upper[2];
    const float a11 = upper[3] + diagonal[1], a12 = upper[4], a22 = upper[5] + diagonal[2];
    const float c00 = a11 * a22 - a12 * a12, c01 = a02 * a12 - a01 * a22, c02 = a01 * a12 - a02 * a11;
    const float c11 = a00 * a22 - a02 * a02, c12 = a01 * a02 - a00 * a12, c22 = a00 * a11 - a01 * a01;
    const float det = a00 * c00 + a01 * c01 + a02 * c02;
    const float inv = 1.0f / det;
    // For a positive definite system det <= a00 a11 a22; far below that bound, or past the range of
    // floats, the cofactors would only spread rounding noise or overflow.
    const float bound = std::fabs(a00 * a11 * a22);
    if (!(std::fabs(det) > std::numeric_limits<float>::epsilon() * bound) || !std::isfinite(inv))
    {
        x[0] = x[1] = x[2] = 0.0f;
        return false;
    }
    x[0] = (c00 * b[0] + c01 * b[1] + c02 * b[2]) * inv;
    x[1] = (c01 * b[0] + c11 * b[1] + c12 * b[2]) * inv;
    x[2] = (c02 * b[0] + c12 * b[1] + c22 * b[2]) * inv;
    return true;
}
} // namespace PHYSICS
