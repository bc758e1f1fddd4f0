// Quaternion conversions: angle and axis, rotation matrices and the 16-bit packed form.
#include "quorblet/quaternion.h"

#include <algorithm>
#include <cmath>

namespace
{
// The float nearest to 1/32767, the step of a packed component.
constexpr float kPackedStep = 1.0f / 32767.0f;

// The index must be 0, 1 or 2 for x, y or z; w cannot be reached this way.
float* Component(tQuat& q, int i)
{
    float tQuat::*const components[3] = {&tQuat::x, &tQuat::y, &tQuat::z};
    return &(q.*components[i]);
}

// From the trace when it is positive, else from the largest diagonal element i (ties keep the
// lower index).
tQuat FromRotation(const float (*m)[3])
{
    tQuat q;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f)
    {
        // s is twice w for a rotation matrix: the identity has trace 3, so s = 2 and w = 1.
        const float s = std::sqrt(trace + 1.0f);
        const float half = 0.5f / s;
        return {(m[1][2] - m[2][1]) * half, (m[2][0] - m[0][2]) * half, (m[0][1] - m[1][0]) * half, s / 2};
    }
    int i = m[1][1] > m[0][0] ? 1 : 0;
    if (m[2][2] > m[i][i]) i = 2;
    // j and k follow i cyclically, which keeps the signs of the differences in step with the trace
    // case. A half turn about x, diag(1, -1, -1), has trace -1: i is 0, s is 2 and x becomes 1.
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float s = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    const float half = 0.5f / s;
    *Component(q, i) = s / 2;
    *Component(q, j) = (m[i][j] + m[j][i]) * half;
    *Component(q, k) = (m[i][k] + m[k][i]) * half;
    q.w = (m[j][k] - m[k][j]) * half;
    return q;
}
} // namespace

tQuat& tQuat::ConvertFromAngleAxis(const tVect3& axis, float angle)
{
    // The axis is not normalised here: only a unit axis gives a unit quaternion.
    const float s = FastSin(angle / 2);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = FastCos(angle / 2);
    return *this;
}

float tQuat::Angle() const
{
    // Radians from 0 to 2 pi; w has to lie in [-1, 1] for acos to be defined.
    return 2 * std::acos(w);
}

tVect3 tQuat::Axis() const
{
    return tVect3(x, y, z) / std::sin(Angle() / 2);
}

void tQuat::ConvertToMatrix(m3x3& m) const
{
    m.SetRow(0, XDir());
    m.SetRow(1, YDir());
    m.SetRow(2, ZDir());
}

void tQuat::ConvertToMatrix(m4x4& m) const
{
    m3x3 rotation;
    ConvertToMatrix(rotation);
    m = Mat3x3ToMat4x4(rotation);
}

tQuat& tQuat::ConvertFromMatrix(const m3x3& m)
{
    return *this = FromRotation(m.m);
}

tQuat& tQuat::ConvertFromMatrix(const m4x4& m)
{
    return *this = FromRotation(Mat4x4ToMat3x3(m).m);
}

tQuat& tPackedQuat::Unpack(const tPackedQuat& packed, tQuat& out)
{
    // Undoes Pack: 0 stands for -1, 32767 for 0 and 65534 for 1, up to float rounding.
    out = tQuat(packed.x * kPackedStep - 1.0f, packed.y * kPackedStep - 1.0f, packed.z * kPackedStep - 1.0f,
                packed.w * kPackedStep - 1.0f);
    return out;
}

tPackedQuat& tPackedQuat::Pack(const tQuat& q, tPackedQuat& out)
{
    // A component in [-1, 1] maps to 0 to 65534. The clamp keeps values slightly outside that
    // range from wrapping around in 16 bits.
    const auto pack = [](float c)
    { return static_cast<uint16_t>(std::clamp(f2i((c + 1.0f) * 32767.0f), 0, 65535)); };
    out = {pack(q.x), pack(q.y), pack(q.z), pack(q.w)};
    return out;
}
