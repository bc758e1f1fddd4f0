// cRenderCamera: a camera's world, view and projection matrices, its projection settings, depth
// range and six frustum planes, with the box visibility tests the world and the lights use.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/plane.h"

enum _tRenderCameraProjection : int32_t
{
    RENDER_CAMERA_PERSPECTIVE = 0,
    RENDER_CAMERA_PARALLEL = 1,
};

// Frustum planes in this order; normals point out of the frustum. A mask bit i selects plane i.
enum
{
    CAMERA_PLANE_NEAR = 0,
    CAMERA_PLANE_FAR = 1,
    CAMERA_PLANE_LEFT = 2,
    CAMERA_PLANE_RIGHT = 3,
    CAMERA_PLANE_BOTTOM = 4,
    CAMERA_PLANE_TOP = 5,
    CAMERA_PLANES = 6,
    CAMERA_PLANES_ALL = 0x3F,
};

// Row-vector convention: the world matrix's rows are the X (right), Y (up) and Z (view) axes and
// the position. Every setter keeps view matrix, frustum and projection matrix consistent with the
// settings; a field of view outside (0, 180) raises a continuable assertion and is then used.
class cRenderCamera
{
public:
    cRenderCamera();
    virtual ~cRenderCamera() = default;
    cRenderCamera(const cRenderCamera&) = default;
    cRenderCamera& operator=(const cRenderCamera&) = default;

    // Device-reset block: 104 bytes, little-endian (view matrix, projection settings, depths).
    virtual unsigned GetPreCacheSize();
    virtual void Precache(unsigned char* block);
    virtual void Restore(unsigned char* block);

    // --- projection ---
    void SetPerspective(float fov, float aspect, float ratio);
    void SetFov(float fov);
    void SetAspect(float aspect);
    void SetRatio(float ratio);
    void SetParallel(float width, float height);
    void SetWidth(float width);
    void SetHeight(float height);
    void SetProjectionType(_tRenderCameraProjection type);
    void SetZ(float zNear, float zFar, float planeNear, float planeFar);
    void SetZNear(float zNear);
    void SetZFar(float zFar);
    void SetPlaneNear(float planeNear);
    void SetPlaneFar(float planeFar);
    void SetProjection(float fov, float aspect, float ratio, float zNear, float zFar);

    // --- placement ---
    void SetPosition(const tVect3& position);
    void SetRotation(const m3x3& rotation);
    void SetRotation(const m4x4& rotation);
    // Angles in degrees: x pitch, y yaw, z roll.
    void SetRotation(const tVect3& angles);
    // Looks along the direction, rolled by degrees about the view axis; a zero direction gives
    // the identity rotation.
    void SetRotation(const tVect3& direction, float roll);
    // Z axis = direction, Y axis = up, X axis = up x direction (not normalised).
    void SetRotation(const tVect3& direction, const tVect3& up);
    void SetPosRot(const tVect3& from, const tVect3& to, float roll);
    void SetPosRot(const m4x4& world);
    void SetPosRotAndFov(const tVect3& position, const tVect3& angles, float fov);
    void SetParallelPosAndRot(float width, float height, const tVect3& position, const tVect3& direction,
                              const tVect3& up);
    // The world matrix becomes the general inverse; the projection is left as it is.
    void SetViewMatrix(const m4x4& view);

    void GetRotation(m3x3& out) const;
    // Copies the three axis rows only; the other elements of out stay.
    void GetRotation(m4x4& out) const;
    void GetRotation(tVect3& angles) const;

    float GetZNear() const { return m_fZNear; }
    float GetZFar() const { return m_fZFar; }
    float GetPlaneNear() const { return m_fPlaneNear; }
    float GetPlaneFar() const { return m_fPlaneFar; }
    _tRenderCameraProjection GetProjectionType() const { return m_projection; }
    float GetFov() const { return m_fFov; }
    float GetAspect() const { return m_fAspect; }
    float GetRatio() const { return m_fRatio; }
    float GetWidth() const { return m_fWidth; }
    float GetHeight() const { return m_fHeight; }
    const m4x4& GetViewMatrix() const { return m_view; }
    const m4x4& GetInvViewMatrix() const { return m_world; }
    const m4x4& GetProjMatrix() const { return m_proj; }
    tVect3 GetPosition() const { return m_world.Row(3); }
    tVect3 GetXAxis() const { return m_world.Row(0); }
    tVect3 GetYAxis() const { return m_world.Row(1); }
    tVect3 GetZAxis() const { return m_world.Row(2); }
    float GetZMullX() const { return m_fZMulX; }
    float GetZMullY() const { return m_fZMulY; }
    const _tPlane* GetPlanes() const { return m_planes; }

    // --- visibility: 0 when the box lies wholly outside one of the planes selected by mask ---
    int BoxInView(const tAABB& box, int mask) const { return BoxInView(m_planes, box, mask); }
    // As BoxInView; a visible box also clears the bits of the planes it lies wholly inside of.
    int BoxInViewUCF(const tAABB& box, int& mask) const { return BoxInViewUCF(m_planes, box, mask); }
    static int BoxInView(const _tPlane* planes, const tAABB& box, int mask);
    static int BoxInViewUCF(const _tPlane* planes, const tAABB& box, int& mask);

    static constexpr unsigned PRECACHE_SIZE = 104;

protected:
    void UpdateFrustum();
    void CalculateProjection();
    static m4x4 World2View(const m4x4& world);
    // View matrix and frustum after the world matrix changed.
    void WorldChanged();
    // Frustum and projection after a projection setting changed.
    void ProjectionChanged();

    m4x4 m_proj;
    m4x4 m_view = i4x4;
    m4x4 m_world = i4x4;
    _tRenderCameraProjection m_projection = RENDER_CAMERA_PERSPECTIVE;
    float m_fZNear = 0.01f;
    float m_fZFar = 300.0f;
    float m_fFov = 90.0f;
    float m_fAspect = 1.0f;
    float m_fRatio = 1.0f;
    float m_fZMulX = 0.0f;
    float m_fZMulY = 0.0f;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    float m_fPlaneNear = 0.0f;
    float m_fPlaneFar = 0.0f;
    _tPlane m_planes[CAMERA_PLANES];

private:
    void UpdatePerspectiveFrustum(float n, float f);
    void UpdateParallelFrustum(float n, float f);
};

// The rotation of the camera's angle rule (x pitch, y yaw, z roll, degrees).
m3x3 CameraAnglesToMat3x3(const tVect3& angles);
