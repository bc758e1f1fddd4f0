// cCamera: free, walk and fly movement over the render camera.
#include "quorblet/camera.h"

#include <cmath>

namespace
{
// Below this horizontal length a view axis counts as vertical: the rotation of a 90 degree pitch
// leaves a few 1e-8 of horizontal part, which must not become a direction.
constexpr float kVertical = 1e-6f;

// The horizontal part of a direction, normalised; zero for a vertical direction.
tVect3 Horizontal(tVect3 v)
{
    v.y = 0.0f;
    if (VectLen(v) < kVertical) return nullVect;
    VectNor(v);
    return v;
}
} // namespace

void cCamera::Rotate(const tVect3& delta)
{
    m_angles += delta;
    m_lastRotation = delta;
}

void cCamera::FreeMove(const tVect3& v)
{
    m_freePos += v.x * GetXAxis() + v.y * GetYAxis() + v.z * GetZAxis();
}

void cCamera::WalkMove(const tVect3& v)
{
    m_freePos += v.x * Horizontal(GetXAxis()) + v.z * Horizontal(GetZAxis());
    m_freePos.y += v.y;
}

void cCamera::FlyMove(const tVect3& v)
{
    if (!m_bLevelFlight) return FreeMove(v);
    const tVect3 z = GetZAxis();
    m_freePos += v.x * GetXAxis() + v.y * GetYAxis();
    const float horizontal = std::sqrt(z.x * z.x + z.z * z.z);
    if (horizontal < kVertical) return; // looking straight up or down: no level forward direction
    const float h = v.z / horizontal;
    m_freePos += tVect3(h * z.x, 0.0f, h * z.z);
}

void cCamera::FreeApply()
{
    m4x4 aboutX, aboutY, aboutZ, turn;
    AxisAngleToMat4x4(GetXAxis(), aboutX, m_lastRotation.x);
    AxisAngleToMat4x4(GetYAxis(), aboutY, m_lastRotation.y);
    AxisAngleToMat4x4(GetZAxis(), aboutZ, m_lastRotation.z);
    Mul4x4(aboutX, aboutY, turn);
    Mul4x4(turn, aboutZ, turn);
    for (int row = 0; row < 3; ++row)
    {
        tVect3 axis = m_world.Row(row);
        VectRot4x4(axis, turn, axis);
        m_world.SetRow(row, axis);
    }
    m_world.SetRow(3, m_freePos);
    WorldChanged();
}

void cCamera::WalkApply()
{
    m_angles.z = 0.0f;
    ApplyAngles();
}

void cCamera::FlyApply()
{
    ApplyAngles();
}

void cCamera::ApplyAngles()
{
    LimitPitch();
    m_world = Mat3x3ToMat4x4(CameraAnglesToMat3x3(m_angles));
    m_world.SetRow(3, m_freePos);
    WorldChanged();
}

void cCamera::LimitPitch()
{
    float& pitch = m_angles.x;
    if (pitch >= 180.0f)
    {
        pitch -= 360.0f * std::trunc(pitch / 360.0f);
        if (pitch > 180.0f) pitch -= 360.0f;
    }
    if (pitch > 90.0f) pitch = 90.0f;
    if (pitch <= -180.0f)
    {
        pitch -= 360.0f * std::trunc(pitch / 360.0f);
        if (pitch < -180.0f) pitch += 360.0f;
    }
    else if (pitch < -90.0f)
    {
        pitch = -90.0f;
    }
}

void cCamera::GetRay(const tVect2& screen, tVect3& out) const
{
    const tVect3 local((screen.x - 0.5f) * 2.0f * GetZMullX(), (screen.y - 0.5f) * 2.0f * GetZMullY(), 1.0f);
    out = local * m_world - GetPosition();
    VectNor(out);
}
