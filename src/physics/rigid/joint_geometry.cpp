// Robust normalisation, plane spaces and quaternion products for the joints.
#include "physics/rigid/joint_geometry.h"

#include <cmath>

namespace PHYSICS
{
// Scales vectors to unit length without squaring large raw values, builds two directions across a
// unit normal, and multiplies quaternions with one or both operands conjugated. The conjugated
// products copy the operand into a local, flip its vector part and pass it to one shared product.
// Nothing is kept between calls.
void NormalizeRobust(float* v)
{
    const float ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
    int largest;
    if (ay > ax)
        largest = az > ay ? 2 : 1;
    else
        largest = az > ax ? 2 : 0;
    const float big = v[largest];
    if (!(std::fabs(big) > 0.0f))
    {
        v[0] = 1.0f;
        v[1] = v[2] = 0.0f;
        return;
    }
    const int i = (largest + 1) % 3, j = (largest + 2) % 3;
    // Both ratios lie within -1 to 1, so their squares cannot overflow.
    const float a = v[i] / big, b = v[j] / big;
    const float l = 1.0f / std::sqrt(a * a + b * b + 1.0f);
    // For (3, 0, -4), big is -4, a is -0.75 and l is 0.8, which gives (0.6, 0, -0.8).
    v[largest] = big > 0.0f ? l : -l;
    // The other two keep their signs relative to the largest one.
    v[i] = a * v[largest];
    v[j] = b * v[largest];
}

void PlaneSpace(const float* n, float* p, float* q)
{
    // Choosing the branch by n[2] keeps a at about 0.5 or more for a unit n, so the root is never
    // near zero. In both branches q is n x p.
    if (std::fabs(n[2]) > 0.70710677f)
    {
        const float a = n[1] * n[1] + n[2] * n[2];
        const float k = 1.0f / std::sqrt(a);
        p[0] = 0.0f;
        p[1] = -n[2] * k;
        p[2] = n[1] * k;
        q[0] = a * k;
        q[1] = -n[0] * p[2];
        q[2] = n[0] * p[1];
    }
    else
    {
        const float a = n[0] * n[0] + n[1] * n[1];
        const float k = 1.0f / std::sqrt(a);
        p[0] = -n[1] * k;
        p[1] = n[0] * k;
        p[2] = 0.0f;
        q[0] = -n[2] * p[1];
        q[1] = n[2] * p[0];
        q[2] = a * k;
    }
}

namespace
{
void QuatMul(float* out, const float* a, const float* b)
{
    // The four results are finished before the first write, so out may be the same array as a or
    // b.
    const float w = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
    const float x = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
    const float y = a[0] * b[2] + a[2] * b[0] + a[3] * b[1] - a[1] * b[3];
    const float z = a[0] * b[3] + a[3] * b[0] + a[1] * b[2] - a[2] * b[1];
    out[0] = w;
    out[1] = x;
    out[2] = y;
    out[3] = z;
}

void Conj(float* out, const float* q)
{
    out[0] = q[0];
    out[1] = -q[1];
    out[2] = -q[2];
    out[3] = -q[3];
}
} // namespace

void QuatMulConjA(float* out, const float* a, const float* b)
{
    float ca[4];
    Conj(ca, a);
    QuatMul(out, ca, b);
}

void QuatMulConjB(float* out, const float* a, const float* b)
{
    float cb[4];
    Conj(cb, b);
    QuatMul(out, a, cb);
}

void QuatMulConjAB(float* out, const float* a, const float* b)
{
    float ca[4], cb[4];
    Conj(ca, a);
    Conj(cb, b);
    QuatMul(out, ca, cb);
}
} // namespace PHYSICS
