// cSwingRod: body B at a fixed length from an anchor on body A, the rod's angle to a reference
// axis kept within a range.
#include "quorblet/angles.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_hinge.h"

namespace
{
constexpr tVect3 kAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
constexpr float kNoAngle = -1.0f;
// Of B's speed at a bound, the part left after it is reversed.
constexpr float kBoundBounce = 1.1f;
} // namespace

void cSwingRod::Set(const tVect3& offset, float minA, float maxA)
{
    if (!bodyA || !bodyB) return;
    const cPhysObj& A = *Data(bodyA);
    const cPhysObj& B = *Data(bodyB);
    localAnchor = offset * InvMat(A.refOrientation);
    worldAnchor = localAnchor * A.refOrientation;
    length = VectLen(B.position - A.position - worldAnchor);
    minAngle = minA;
    maxAngle = maxA;
    axis = B.position - (A.position + worldAnchor);
    isSet = 1;
}

void cSwingRod::SetAxis(const tVect3& v)
{
    axis = Unit(v);
}

void cSwingRod::ComputeConstraints()
{
    if (!isSet || !bodyA || !bodyB) return;
    const cPhysObj& A = *Data(bodyA);
    cPhysObj& B = *Data(bodyB);
    worldAnchor = localAnchor * A.refOrientation;
    rod = A.position + worldAnchor - B.position;
    const tVect3 u = Unit(rod);
    const tVect3 pull = u * Dot(u, B.force);
    bodyB->AddInstForce(-pull);
    B.torque = nullVect;
}

// The angle of the rod to the axis, told about the first reference that can tell it.
float cSwingRod::MeasureAngle(const tVect3& d, const m3x3& turnA) const
{
    const tVect3 w = Unit(axis * turnA);
    float measured = GetAngle(d, w, kAxes[1], 0);
    for (int turned = 1; turned >= 0 && measured == kNoAngle; --turned)
        for (int e = 2; e >= 0 && measured == kNoAngle; --e)
            measured = GetAngle(d, w, turned ? Unit(kAxes[e] * turnA) : kAxes[e], 0);
    return measured;
}

void cSwingRod::ApplyConstraints()
{
    if (!isSet || !bodyA || !bodyB) return;
    const cPhysObj& A = *Data(bodyA);
    cPhysObj& B = *Data(bodyB);
    if (B.flags & PHYS_STATE_COLLIDED) B.position = B.curState->position;
    worldAnchor = localAnchor * A.refOrientation;
    const tVect3 pivot = A.position + worldAnchor;
    tVect3 d = B.position - pivot;
    // B on the anchor has no rod direction: it hangs straight down.
    if (!VectNor(d)) d = tVect3(0.0f, -1.0f, 0.0f);
    B.linVel -= d * Dot(d, B.linVel);
    B.angVel = nullVect;
    B.position = pivot + d * length;
    rod = B.position - pivot;

    angle = MeasureAngle(d, A.refOrientation);
    if (angle < minAngle || angle > maxAngle)
    {
        const float target = angle < minAngle ? minAngle : maxAngle;
        const tVect3 c = Unit(Cross(Unit(axis * A.refOrientation), d));
        if (!(c == nullVect))
        {
            m4x4 turn;
            AxisAngleAboutPointToMat4x4(pivot, c, target - angle, turn);
            B.position *= turn;
        }
        B.linVel -= kBoundBounce * B.linVel;
    }

    const tVect3 z = kAxes[2] * A.refOrientation;
    tVect3 u = Cross(z, d);
    if (Dot(u, B.refOrientation.Row(0)) < 0.0f) u = -u;
    m3x3 rodFrame = A.refOrientation;
    if (VectLen(u) > 1e-6f)
    {
        u = Unit(u);
        rodFrame.SetRow(0, u);
        rodFrame.SetRow(1, Unit(Cross(d, u)));
        rodFrame.SetRow(2, d);
    }
    frame = rodFrame;
    B.refOrientation = B.orientation * rodFrame;
}
