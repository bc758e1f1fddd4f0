// cRender: projections between pixels of the current viewport and camera or world space.
#include "quorblet/render.h"

// Returns 1 with x and y in pixels, or 0 with both left untouched when a perspective point lies
// nearer than the near plane. The parallel branch returns before that test, so it accepts any
// depth.
int cRender::Transform3dTo2dCameraSpace(const tVect3& p, float& x, float& y) const
{
    const float w = GetWidth(), h = GetHeight();
    if (m_camera.GetProjectionType() == RENDER_CAMERA_PARALLEL)
    {
        // With a camera 10 units wide and a viewport of 640 pixels, p.x = 2.5 gives (0.25 + 0.5) *
        // 640 = 480.
        x = (p.x / m_camera.GetWidth() + 0.5f) * w;
        y = (0.5f - p.y / m_camera.GetHeight()) * h;
        return 1;
    }
    // Must stay ahead of the divisions by p.z: with a positive near distance it keeps zero and
    // negative depths out of them.
    if (p.z < m_camera.GetZNear()) return 0;
    x = p.x * (w / (2.0f * m_camera.GetZMullX()) / p.z) + w * 0.5f;
    y = h * 0.5f - (h / (2.0f * m_camera.GetZMullY())) * (p.y / p.z);
    return 1;
}

int cRender::Transform3dTo2dCameraSpace(const tVect3& p, tVect2& screen) const
{
    return Transform3dTo2dCameraSpace(p, screen.x, screen.y);
}

int cRender::Transform3dTo2dWorldSpace(const tVect3& p, float& x, float& y) const
{
    return Transform3dTo2dCameraSpace(p * m_camera.GetViewMatrix(), x, y);
}

int cRender::Transform3dTo2dWorldSpace(const tVect3& p, tVect2& screen) const
{
    return Transform3dTo2dWorldSpace(p, screen.x, screen.y);
}

void cRender::Transform2dTo3dCameraSpace(const tVect3& screen, tVect3& out) const
{
    // Undoes the pixel mapping: the centre becomes 0, the left edge -0.5 and the top edge +0.5,
    // since pixel y grows downwards and camera y upwards.
    const float fx = screen.x / GetWidth() - 0.5f, fy = 0.5f - screen.y / GetHeight();
    if (m_camera.GetProjectionType() == RENDER_CAMERA_PARALLEL)
        out = {fx * m_camera.GetWidth(), fy * m_camera.GetHeight(), screen.z};
    else
        out = {2.0f * screen.z * fx * m_camera.GetZMullX(), 2.0f * screen.z * fy * m_camera.GetZMullY(),
               screen.z};
}

void cRender::Transform2dTo3dCameraSpace(float x, float y, tVect3& out) const
{
    // A pixel has no depth of its own, so a plane half a unit beyond the near plane is used.
    Transform2dTo3dCameraSpace(tVect3(x, y, m_camera.GetZNear() + 0.5f), out);
}

void cRender::Transform2dTo3dWorldSpace(const tVect3& screen, tVect3& out) const
{
    tVect3 local;
    Transform2dTo3dCameraSpace(screen, local);
    out = local * m_camera.GetInvViewMatrix();
}

void cRender::Transform2dTo3dWorldSpace(float x, float y, tVect3& out) const
{
    Transform2dTo3dWorldSpace(tVect3(x, y, m_camera.GetZNear() + 0.5f), out);
}

void cRender::GetRayWorldSpace(float x, float y, tVect3& out) const
{
    // out first holds a point under the pixel; subtracting the camera position turns it into a
    // direction, which is then normalised.
    Transform2dTo3dWorldSpace(x, y, out);
    out -= m_camera.GetPosition();
    VectNor(out);
}

tVect3 cRender::ScreenToCamera(float x, float y) const
{
    tVect3 out;
    Transform2dTo3dCameraSpace(x, y, out);
    return out;
}
