// cRenderCamera: settings, matrices, frustum planes, box tests and the device-reset block.
#include "quorblet/render_camera.h"

#include "quorblet/debug_system.h"

#include <cmath>
#include <cstring>

namespace
{
// Half the field of view in radians per degree of field of view.
constexpr float HALF_DEG2RAD = 0.008726646f;

// The angle rule from the sines and cosines of pitch, yaw and roll.
m3x3 RotationFromSinCos(float sp, float cp, float sy, float cy, float sr, float cr)
{
    // The rows are the camera's x, y and z axes in world space. All angles 0 give the identity;
    // yaw 90 alone turns the z row to (1, 0, 0), and pitch 90 alone turns it to (0, -1, 0), so a
    // positive pitch looks down.
    return {cr * cy + sr * sp * sy,
            sr * cp,
            sr * sp * cy - cr * sy, //
            cr * sp * sy - sr * cy,
            cr * cp,
            sr * sy + cr * sp * cy, //
            cp * sy,
            -sp,
            cp * cy};
}

// The axis field is set to PLANE_ANY_AXIS even when the normal lies along an axis. SetOct comes
// last, once MakePlane has filled in the plane.
_tPlane PlaneFrom(const tVect3& normal, const tVect3& point)
{
    _tPlane plane;
    MakePlane(normal, point, plane);
    plane.axis = PLANE_ANY_AXIS;
    plane.SetOct();
    return plane;
}

// The plane through three points with its unit normal turned away from the inside point.
_tPlane OutwardPlane(const tVect3& a, const tVect3& b, const tVect3& c, const tVect3& inside)
{
    // The three points must not lie on one line, or the cross product has no direction to
    // normalise.
    tVect3 normal = Cross(b - a, c - a);
    VectNor(normal);
    // The winding of a, b, c does not matter, because the inside point settles the sign. For a
    // camera at the origin with n = 1 and f = 101, the near corners give +z; the inside point lies
    // at 51 against 1 for the corner, so the normal flips to -z.
    if (Dot(normal, inside) > Dot(normal, a)) normal = -normal;
    return PlaneFrom(normal, a);
}

// The copy goes through memcpy because a position in a byte block need not be aligned for a float.
// The cursor is a reference, so successive calls write back to back.
void PutFloat(unsigned char*& at, float value)
{
    std::memcpy(at, &value, 4);
    at += 4;
}
// Values carry no tag, so they must be taken in exactly the order PutFloat stored them.
float TakeFloat(const unsigned char*& at)
{
    float value;
    std::memcpy(&value, at, 4);
    at += 4;
    return value;
}
} // namespace

// Angles are in degrees: x is pitch, y is yaw and z is roll.
m3x3 CameraAnglesToMat3x3(const tVect3& angles)
{
    const float p = angles.x * DEG2RAD, y = angles.y * DEG2RAD, r = angles.z * DEG2RAD;
    return RotationFromSinCos(FastSin(p), FastCos(p), FastSin(y), FastCos(y), FastSin(r), FastCos(r));
}

cRenderCamera::cRenderCamera()
{
    // This builds the planes and the projection matrix from the members' initial values; it does
    // not touch m_view.
    ProjectionChanged();
}

// --- projection settings ---

void cRenderCamera::SetPerspective(float fov, float aspect, float ratio)
{
    // The projection type is part of the test because a parallel camera may hold the same three
    // numbers and must still switch.
    if (fov == m_fFov && aspect == m_fAspect && ratio == m_fRatio &&
        m_projection == RENDER_CAMERA_PERSPECTIVE)
        return;
    // The range is tested in negated form so that a NaN fails too. At 180 degrees the half angle
    // would reach 90, where the tangent has no finite value.
    if (!(fov > 0.f && fov < 180.f))
        cDebugSystem::AssertHelper("fFov > 0.f && fFov < 180.f", "render\\Src\\RenderCamera", 141);
    m_fFov = fov;
    m_fAspect = aspect;
    m_fRatio = ratio;
    m_projection = RENDER_CAMERA_PERSPECTIVE;
    ProjectionChanged();
}

// A parallel camera only stores the value, as SetPerspective would switch its type. The stored
// value takes effect once the camera becomes perspective.
void cRenderCamera::SetFov(float fov)
{
    if (m_projection == RENDER_CAMERA_PARALLEL)
        m_fFov = fov;
    else
        SetPerspective(fov, m_fAspect, m_fRatio);
}

void cRenderCamera::SetAspect(float aspect)
{
    if (m_projection == RENDER_CAMERA_PARALLEL)
        m_fAspect = aspect;
    else
        SetPerspective(m_fFov, aspect, m_fRatio);
}

// The ratio divides the aspect in UpdatePerspectiveFrustum, so it must not be zero.
void cRenderCamera::SetRatio(float ratio)
{
    if (m_projection == RENDER_CAMERA_PARALLEL)
        m_fRatio = ratio;
    else
        SetPerspective(m_fFov, m_fAspect, ratio);
}

// Width and height are divisors in CalculateProjection and must not be zero.
void cRenderCamera::SetParallel(float width, float height)
{
    if (width == m_fWidth && height == m_fHeight && m_projection == RENDER_CAMERA_PARALLEL) return;
    m_projection = RENDER_CAMERA_PARALLEL;
    m_fWidth = width;
    m_fHeight = height;
    ProjectionChanged();
}

// This mirrors SetFov: a perspective camera only stores the width, because SetParallel would
// change its type.
void cRenderCamera::SetWidth(float width)
{
    if (m_projection == RENDER_CAMERA_PARALLEL)
        SetParallel(width, m_fHeight);
    else
        m_fWidth = width;
}

void cRenderCamera::SetHeight(float height)
{
    if (m_projection == RENDER_CAMERA_PARALLEL)
        SetParallel(m_fWidth, height);
    else
        m_fHeight = height;
}

// The new type picks up whatever settings were stored for it while the other one was active.
void cRenderCamera::SetProjectionType(_tRenderCameraProjection type)
{
    if (type == m_projection) return;
    m_projection = type;
    ProjectionChanged();
}

// A planeNear or planeFar of 0 means that the frustum plane follows zNear or zFar. The two z
// values must differ, since the projection divides by their difference.
void cRenderCamera::SetZ(float zNear, float zFar, float planeNear, float planeFar)
{
    if (zNear == m_fZNear && zFar == m_fZFar && planeNear == m_fPlaneNear && planeFar == m_fPlaneFar) return;
    m_fZNear = zNear;
    m_fZFar = zFar;
    m_fPlaneNear = planeNear;
    m_fPlaneFar = planeFar;
    ProjectionChanged();
}

void cRenderCamera::SetZNear(float zNear)
{
    SetZ(zNear, m_fZFar, m_fPlaneNear, m_fPlaneFar);
}
void cRenderCamera::SetZFar(float zFar)
{
    SetZ(m_fZNear, zFar, m_fPlaneNear, m_fPlaneFar);
}
void cRenderCamera::SetPlaneNear(float planeNear)
{
    SetZ(m_fZNear, m_fZFar, planeNear, m_fPlaneFar);
}
void cRenderCamera::SetPlaneFar(float planeFar)
{
    SetZ(m_fZNear, m_fZFar, m_fPlaneNear, planeFar);
}

void cRenderCamera::SetProjection(float fov, float aspect, float ratio, float zNear, float zFar)
{
    // Both plane overrides are cleared. SetZ does its own rebuild, so the result is complete even
    // when SetPerspective finds nothing changed and returns early.
    SetZ(zNear, zFar, 0.0f, 0.0f);
    SetPerspective(fov, aspect, ratio);
}

// --- placement ---

void cRenderCamera::SetPosition(const tVect3& position)
{
    m_world.SetRow(3, position);
    WorldChanged();
}

void cRenderCamera::SetRotation(const m3x3& rotation)
{
    // Only the three axis rows are replaced, so the position in row 3 survives.
    for (int row = 0; row < 3; ++row)
        m_world.SetRow(row, rotation.Row(row));
    WorldChanged();
}

void cRenderCamera::SetRotation(const m4x4& rotation)
{
    SetRotation(Mat4x4ToMat3x3(rotation));
}

void cRenderCamera::SetRotation(const tVect3& angles)
{
    SetRotation(CameraAnglesToMat3x3(angles));
}

void cRenderCamera::SetRotation(const tVect3& direction, float roll)
{
    m3x3 look;
    DirToMat3x3(direction, look); // the angle rule with roll 0 for the direction's pitch and yaw
    m3x3 turn;
    // Vectors are rows and multiply from the left, so the roll acts first, about the camera's own
    // z axis, and leaves the viewing direction as it was.
    SetRotation(turn.RotZToMat3x3(roll) * look);
}

void cRenderCamera::SetRotation(const tVect3& direction, const tVect3& up)
{
    // Up (0, 1, 0) and direction (0, 0, 1) give x = (1, 0, 0). Nothing is normalised here: both
    // must be unit length and perpendicular, or World2View no longer yields the inverse.
    m_world.SetRow(0, Cross(up, direction));
    m_world.SetRow(1, up);
    m_world.SetRow(2, direction);
    WorldChanged();
}

void cRenderCamera::SetPosRot(const tVect3& from, const tVect3& to, float roll)
{
    // The position is written first, so the single update inside SetRotation covers both changes.
    m_world.SetRow(3, from);
    SetRotation(to - from, roll);
}

void cRenderCamera::SetPosRot(const m4x4& world)
{
    m_world = world;
    WorldChanged();
}

void cRenderCamera::SetPosRotAndFov(const tVect3& position, const tVect3& angles, float fov)
{
    m_world = Mat3x3ToMat4x4(CameraAnglesToMat3x3(angles));
    // The line above replaces the whole matrix, so the position row has to be written after it.
    m_world.SetRow(3, position);
    m_view = World2View(m_world);
    // A parallel camera keeps its stored field of view.
    if (fov != m_fFov && m_projection == RENDER_CAMERA_PERSPECTIVE)
    {
        m_fFov = fov;
        CalculateProjection();
    }
    UpdateFrustum();
}

void cRenderCamera::SetParallelPosAndRot(float width, float height, const tVect3& position,
                                         const tVect3& direction, const tVect3& up)
{
    m_projection = RENDER_CAMERA_PARALLEL;
    m_fWidth = width;
    m_fHeight = height;
    m_world.SetRow(0, Cross(up, direction));
    m_world.SetRow(1, up);
    m_world.SetRow(2, direction);
    m_world.SetRow(3, position);
    // ProjectionChanged does not derive the view matrix, so it is built here, after all four rows
    // are in place.
    m_view = World2View(m_world);
    ProjectionChanged();
}

void cRenderCamera::SetViewMatrix(const m4x4& view)
{
    m_view = view;
    // The view is kept as given and the world matrix follows from it, the reverse of WorldChanged.
    // The planes need the new m_world, so the update comes last.
    m_world = InvMat(view);
    UpdateFrustum();
}

void cRenderCamera::GetRotation(m3x3& out) const
{
    out = Mat4x4ToMat3x3(m_world);
}

void cRenderCamera::GetRotation(m4x4& out) const
{
    // Row 3 of the output is not written and keeps what the caller had there.
    for (int row = 0; row < 3; ++row)
        out.SetRow(row, m_world.Row(row));
}

void cRenderCamera::GetRotation(tVect3& angles) const
{
    // The math library's angle order is (roll, pitch, yaw).
    Mat2Angles(m_world, angles.z, angles.x, angles.y);
}

// --- derived data ---

void cRenderCamera::WorldChanged()
{
    // The planes are in world space and so must follow every change of placement. The projection
    // matrix does not depend on placement and stays as it is.
    m_view = World2View(m_world);
    UpdateFrustum();
}

void cRenderCamera::ProjectionChanged()
{
    // The order matters: for a perspective camera UpdateFrustum computes m_fZMulX and m_fZMulY,
    // which CalculateProjection then divides by.
    UpdateFrustum();
    CalculateProjection();
}

m4x4 cRenderCamera::World2View(const m4x4& world)
{
    // For unit, perpendicular axes the inverse is the transposed rotation plus the negated
    // position measured along each axis. With identity axes and position (10, 0, 5), the last row
    // starts -10, 0, -5, and the world point (10, 0, 8) becomes (0, 0, 3).
    const tVect3 x = world.Row(0), y = world.Row(1), z = world.Row(2), position = world.Row(3);
    return {x.x,
            y.x,
            z.x,
            0,
            x.y,
            y.y,
            z.y,
            0,
            x.z,
            y.z,
            z.z,
            0,
            -Dot(position, x),
            -Dot(position, y),
            -Dot(position, z),
            1};
}

void cRenderCamera::UpdateFrustum()
{
    // The overrides move only the frustum planes. With m_fZFar at 1000 and m_fPlaneFar at 200,
    // boxes are tested against 200 while the projection still maps depth up to 1000.
    const float n = m_fPlaneNear != 0.0f ? m_fPlaneNear : m_fZNear;
    const float f = m_fPlaneFar != 0.0f ? m_fPlaneFar : m_fZFar;
    if (m_projection == RENDER_CAMERA_PARALLEL)
        UpdateParallelFrustum(n, f);
    else
        UpdatePerspectiveFrustum(n, f);
}

void cRenderCamera::UpdatePerspectiveFrustum(float n, float f)
{
    // These are the half width and half height of the view at depth 1. A field of view of 90 gives
    // 1 for x; an aspect of 0.75 with ratio 1 then gives 0.75 for y.
    m_fZMulX = std::tan(m_fFov * HALF_DEG2RAD);
    m_fZMulY = m_fAspect / m_fRatio * m_fZMulX;
    // Corner (side x, side y) of the near (0) or far (1) face, in world space.
    const auto corner = [&](int face, float sx, float sy)
    {
        const float depth = face ? f : n;
        return tVect3(sx * depth * m_fZMulX, sy * depth * m_fZMulY, depth) * m_world;
    };
    // The point midway between near and far on the view axis lies within all six planes, so it can
    // orient each of them.
    const tVect3 inside = tVect3(0.0f, 0.0f, (n + f) * 0.5f) * m_world;
    m_planes[CAMERA_PLANE_NEAR] = OutwardPlane(corner(0, -1, -1), corner(0, 1, -1), corner(0, 1, 1), inside);
    m_planes[CAMERA_PLANE_FAR] = OutwardPlane(corner(1, -1, -1), corner(1, 1, -1), corner(1, 1, 1), inside);
    m_planes[CAMERA_PLANE_LEFT] = OutwardPlane(corner(0, -1, -1), corner(0, -1, 1), corner(1, -1, 1), inside);
    m_planes[CAMERA_PLANE_RIGHT] = OutwardPlane(corner(0, 1, -1), corner(0, 1, 1), corner(1, 1, 1), inside);
    m_planes[CAMERA_PLANE_BOTTOM] =
        OutwardPlane(corner(0, -1, -1), corner(0, 1, -1), corner(1, 1, -1), inside);
    m_planes[CAMERA_PLANE_TOP] = OutwardPlane(corner(0, -1, 1), corner(0, 1, 1), corner(1, 1, 1), inside);
}

void cRenderCamera::UpdateParallelFrustum(float n, float f)
{
    const tVect3 x = GetXAxis(), y = GetYAxis(), z = GetZAxis();
    const float halfW = m_fWidth * 0.5f, halfH = m_fHeight * 0.5f;
    // The normals are known here, so no corners are needed. A side plane needs just one point on
    // it, hence depth 0: a width of 20 puts the left plane 10 units along -x.
    m_planes[CAMERA_PLANE_NEAR] = PlaneFrom(-z, tVect3(0, 0, n) * m_world);
    m_planes[CAMERA_PLANE_FAR] = PlaneFrom(z, tVect3(0, 0, f) * m_world);
    m_planes[CAMERA_PLANE_LEFT] = PlaneFrom(-x, tVect3(-halfW, 0, 0) * m_world);
    m_planes[CAMERA_PLANE_RIGHT] = PlaneFrom(x, tVect3(halfW, 0, 0) * m_world);
    m_planes[CAMERA_PLANE_BOTTOM] = PlaneFrom(-y, tVect3(0, -halfH, 0) * m_world);
    m_planes[CAMERA_PLANE_TOP] = PlaneFrom(y, tVect3(0, halfH, 0) * m_world);
}

void cRenderCamera::CalculateProjection()
{
    const float zn = m_fZNear, zf = m_fZFar;
    m_proj = o4x4;
    if (m_projection == RENDER_CAMERA_PARALLEL)
    {
        // Half the width maps to 1, and depth runs linearly from 0 at zn to 1 at zf.
        m_proj[0][0] = 2.0f / m_fWidth;
        m_proj[1][1] = 2.0f / m_fHeight;
        m_proj[2][2] = 1.0f / (zf - zn);
        m_proj[3][2] = zn / (zn - zf);
        m_proj[3][3] = 1.0f;
        return;
    }
    m_proj[0][0] = 1.0f / m_fZMulX;
    m_proj[1][1] = 1.0f / m_fZMulY;
    m_proj[2][2] = zf / (zf - zn);
    // This copies view depth into w for the perspective divide. With zn = 1 and zf = 101 the depth
    // terms are 1.01 and -1.01: depth 1 gives 0 / 1 = 0, and depth 101 gives 101 / 101 = 1.
    m_proj[2][3] = 1.0f;
    m_proj[3][2] = zn * zf / (zn - zf);
}

// --- box tests ---

int cRenderCamera::BoxInView(const _tPlane* planes, const tAABB& box, int mask)
{
    // Normals point outwards, so a box in front of one plane is out of view. The test is
    // conservative: a box beyond a corner but not fully in front of any single plane still returns
    // 1. Bit i of the mask enables plane i, and mask 0 accepts every box.
    for (int i = 0; i < CAMERA_PLANES; ++i)
        if ((mask & (1 << i)) && box.InFront(planes[i])) return 0;
    return 1;
}

int cRenderCamera::BoxInViewUCF(const _tPlane* planes, const tAABB& box, int& mask)
{
    if (!BoxInView(planes, box, mask)) return 0;
    // A box wholly behind a plane holds only contents that are behind it too, so its bit is
    // dropped for later tests of them. Mask 7 with the box behind planes 0 and 1 becomes 4. A
    // rejected box leaves the mask unchanged.
    for (int i = 0; i < CAMERA_PLANES; ++i)
        if ((mask & (1 << i)) && box.Behind(planes[i])) mask &= ~(1 << i);
    return 1;
}

// --- device-reset block ---

unsigned cRenderCamera::GetPreCacheSize()
{
    // The size must cover what Precache writes: 16 matrix floats, a four-byte type and nine more
    // floats, 104 bytes in all.
    return PRECACHE_SIZE;
}

void cRenderCamera::Precache(unsigned char* block)
{
    unsigned char* at = block;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            PutFloat(at, m_view[row][column]);
    // The type is stored as a fixed 32-bit integer, so the layout does not depend on the size of
    // the enum.
    const int32_t type = m_projection;
    std::memcpy(at, &type, 4);
    at += 4;
    for (float value :
         {m_fZNear, m_fZFar, m_fFov, m_fAspect, m_fRatio, m_fWidth, m_fHeight, m_fPlaneNear, m_fPlaneFar})
        PutFloat(at, value);
}

void cRenderCamera::Restore(unsigned char* block)
{
    const unsigned char* at = block;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m_view[row][column] = TakeFloat(at);
    int32_t type;
    std::memcpy(&type, at, 4);
    at += 4;
    // Any stored value other than the parallel one is read as perspective.
    m_projection = type == RENDER_CAMERA_PARALLEL ? RENDER_CAMERA_PARALLEL : RENDER_CAMERA_PERSPECTIVE;
    // This list must keep the same order as the one in Precache.
    for (float* value : {&m_fZNear, &m_fZFar, &m_fFov, &m_fAspect, &m_fRatio, &m_fWidth, &m_fHeight,
                         &m_fPlaneNear, &m_fPlaneFar})
        *value = TakeFloat(at);
    m_world = World2View(m_view); // a rigid view inverts by the same rule
    ProjectionChanged();
}
