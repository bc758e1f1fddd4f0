// What the fast iterative step shares with its tests: the most rows it solves for one joint, the
// three-row solve, and a count of the joints it has had to leave out.
#pragma once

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
bool SolveByCofactors(const float* upper, const float* diagonal, const float* b, float* x);
} // namespace PHYSICS
