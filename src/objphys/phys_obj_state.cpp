// cPhysObjState: rotations of the state block.
#include "quorblet/physics_object_state.h"

#include "quorblet/phys_math.h"

namespace
{
// Turns rotation vectors and axis-angle pairs into orientation matrices, passing degrees to
// AxisAngleToMat3x3 and squaring up the columns afterwards.
constexpr float kDegreesPerRadian = 57.295776f;

tVect3 Column(const m3x3& m, int c)
{
    return {m[0][c], m[1][c], m[2][c]};
}

void SetColumn(m3x3& m, int c, const tVect3& v)
{
    m[0][c] = v.x;
    m[1][c] = v.y;
    m[2][c] = v.z;
}
} // namespace

void Orthonormalize(m3x3& m)
{
    // The first column keeps its direction; the second only fixes the plane, so the two must not
    // be parallel.
    const tVect3 c1 = Unit(Column(m, 0));
    const tVect3 c3 = Unit(Cross(c1, Column(m, 1)));
    const tVect3 c2 = Unit(Cross(c3, c1));
    SetColumn(m, 0, c1);
    SetColumn(m, 1, c2);
    SetColumn(m, 2, c3);
}

void RotationFromVector(const tVect3& w, m3x3& out)
{
    const float angle = VectLen(w);
    // Zero length has no axis to divide out; NaN also ends here.
    if (!(angle > 0.0f))
    {
        out = i3x3;
        return;
    }
    AxisAngleToMat3x3(w / angle, out, angle * kDegreesPerRadian);
    Orthonormalize(out);
}

void cPhysObjState::SetRotationVector(const tVect3& w)
{
    RotationFromVector(w, orientation);
}

void cPhysObjState::SetRotation(const float& angle, const tVect3& axis)
{
    AxisAngleToMat3x3(axis, orientation, angle * kDegreesPerRadian);
    Orthonormalize(orientation);
}
