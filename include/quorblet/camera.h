// cCamera: a render camera moved by the game in free, walk or fly style. Position and angles are
// kept apart from the camera matrices and reach them only through FreeApply, WalkApply or
// FlyApply.
#pragma once

#include "quorblet/render_camera.h"

class cCamera : public cRenderCamera
{
public:
    cCamera() = default;

    // Adds to the angles (degrees: x pitch, y yaw, z roll) and remembers the increment.
    void Rotate(const tVect3& delta);
    void FlyRotation(const tVect3& angles) { m_angles = angles; }
    void FlyGetRotation(tVect3& angles) const { angles = m_angles; }
    void FreePosition(const tVect3& position) { m_freePos = position; }

    // Moves along the camera's own axes.
    void FreeMove(const tVect3& v);
    // Moves along the camera's horizontal right and forward directions, then up by v.y.
    void WalkMove(const tVect3& v);
    // FreeMove, or with level flight a forward step kept horizontal (none when looking straight
    // up or down).
    void FlyMove(const tVect3& v);

    // Turns about the camera's own axes by the last increment (again on every call).
    void FreeApply();
    // Roll 0 and pitch limited to [-90, 90] (see LimitPitch).
    void WalkApply();
    void FlyApply();

    // The world direction through a screen point given as fractions 0..1 of the view.
    void GetRay(const tVect2& screen, tVect3& out) const;

    void SetLevelFlight(int on) { m_bLevelFlight = on; }
    int GetLevelFlight() const { return m_bLevelFlight; }
    const tVect3& GetFreePosition() const { return m_freePos; }

private:
    void LimitPitch();
    void ApplyAngles();

    int m_bLevelFlight = 0;
    tVect3 m_freePos = nullVect;
    tVect3 m_angles = nullVect;
    tVect3 m_lastRotation = nullVect;
};
