// Geometric helpers the joint kinds share: robust normalisation, the plane space of a unit vector
// and the conjugated quaternion products (scalar first).
#pragma once

#include "quorblet/phys_rigid_math.h"

namespace PHYSICS
{
// Divides by the largest component first; a vector without a nonzero component becomes (1, 0, 0).
void NormalizeRobust(float* v);
// Two unit vectors p, q that make an orthonormal frame with the unit vector n.
void PlaneSpace(const float* n, float* p, float* q);
// Hamilton products with conjugated operands: conj(a) b, a conj(b), conj(a) conj(b).
void QuatMulConjA(float* out, const float* a, const float* b);
void QuatMulConjB(float* out, const float* a, const float* b);
void QuatMulConjAB(float* out, const float* a, const float* b);

inline void Copy3(float* out, const float* v)
{
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}
inline void Negate3(float* out, const float* v)
{
    out[0] = -v[0];
    out[1] = -v[1];
    out[2] = -v[2];
}
} // namespace PHYSICS
