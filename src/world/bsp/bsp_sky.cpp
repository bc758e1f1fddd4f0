// cSky: the sky record made into faces, and the per-frame draw with fog off and faces culled.
#include "bsp_sky_faces.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/render.h"
#include "quorblet/render_camera.h"
#include "quorblet/render_pipeline_interfaces.h"
#include "quorblet/shader_manager.h"

#include <cmath>
#include <cstring>

namespace
{
// The faces form a cube from -0.5 to 0.5, which the scale turns into -5 to 5 units around the
// camera, before heightScale.
constexpr float SKY_BOX_HALF = 0.5f;
constexpr float SKY_BOX_SCALE = 10.0f;

// The face's grid axes (p, q) for its own axis f.
constexpr int kGridAxes[3][2] = {{2, 1}, {2, 0}, {0, 1}};

// Turns or mirrors the grid fractions to suit the way each face is laid out. s stretches v;
// BuildFace passes 1 for the top and bottom, so there it changes nothing.
void FaceUV(int face, float i8, float j8, float s, float& u, float& v)
{
    switch (face)
    {
    case SKY_FACE_POS_X:
        u = 1 - i8, v = s * j8;
        return;
    case SKY_FACE_TOP:
        u = 1 - j8, v = s * (1 - i8);
        return;
    case SKY_FACE_POS_Z:
        u = i8, v = s * j8;
        return;
    case SKY_FACE_NEG_X:
        u = i8, v = s * j8;
        return;
    case SKY_FACE_BOTTOM:
        u = j8, v = s * i8;
        return;
    default:
        u = 1 - i8, v = s * j8;
        return;
    }
}

// The cloud layer's coordinates: the direction lifted towards the zenith, met with a flat layer.
void CloudUV(const tVect3& position, float& cu, float& cv)
{
    const tVect3 d = Unit(position);
    const float h = std::fabs(d.y);
    // Without the lift, a direction on the horizon would meet the flat layer at infinity. Now (1,
    // 0, 0) becomes (1, 0.25, 0) before scaling and meets it at x = 4, giving cu and cv of about
    // 0.57. Using |y| makes the lower half mirror the upper.
    const tVect3 w = Unit(tVect3(d.x, h + (1 - h) * 0.25f, d.z));
    cu = cv = 0.0f;
    if (w.y == 0.0f) return;
    const tVect3 c = w * (1.0f / w.y);
    cu = 0.2f * Dot(c, Unit(tVect3(1, 0, 1)));
    cv = 0.2f * Dot(c, Unit(tVect3(1, 0, -1)));
}

// A box's whole extent lies on the positive side of the plane.
bool BoundInFront(const tAABB& bound, const _tPlane& plane)
{
    // SetOct changes the plane, so it works on a copy; InFront is asked only after that.
    _tPlane p = plane;
    p.SetOct();
    return bound.InFront(p);
}
} // namespace

cSky::~cSky() = default;

// Refuses a short or null record before touching any state, so the faces already built stay. A
// longer record is accepted and its extra bytes are ignored.
int cSky::Init(const uint8_t* record, size_t size)
{
    if (!record || size < SKY_RECORD_SIZE)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "sky record of %d bytes; %d needed\n", int(size),
                                int(SKY_RECORD_SIZE));
        return 0;
    }
    tSkySetup setup;
    // Copying the bytes puts no alignment demand on the record.
    std::memcpy(&setup, record, SKY_RECORD_SIZE);
    Init(setup);
    return 1;
}

void cSky::Init(const tSkySetup& setup)
{
    m_setup = setup;
    // A name the map did not end is cut at the last byte of its field.
    for (char* name : m_setup.faceShader)
        name[SKY_NAME_SIZE - 1] = '\0';
    // A NaN or infinite scale would spread to the height of every vertex and to the bounds used
    // for culling.
    if (!std::isfinite(m_setup.heightScale)) m_setup.heightScale = 1.0f;
    for (int face = 0; face < SKY_FACES; ++face)
    {
        // Old faces are dropped even where no new one follows, so Init can be called again with
        // another setup.
        m_faces[face].reset();
        if (face == SKY_FACE_BOTTOM && m_setup.noBottom) continue;
        InitFace(face, m_setup.faceShader[face]);
    }
}

// Returns the vertex count and sets indexCount. A full face has 9 * 9 = 81 vertices and 8 * 8 * 6
// = 384 indices, and the caller's arrays must hold that many.
int cSky::BuildFace(int face, const tSkySetup& setup, tSkyVertex* vertices, uint16_t* indices,
                    int& indexCount)
{
    // Faces 0 to 2 lie on the positive side of axes x, y and z, and 3 to 5 on the negative side.
    // Reordering the face numbers would break this.
    const int f = face % 3;
    const bool side = f != 1;
    // The second grid axis of a side face is height, running down from 0.5. Four rows stop at 0,
    // so a half sky ends at the horizon.
    const int n = setup.halfSky && side ? 4 : 8;
    // Four rows would use v only up to 0.5; doubling it fits the whole picture into the half face.
    const float s = setup.halfSky && setup.stretchV && side ? 2.0f : 1.0f;
    const float level = face < 3 ? SKY_BOX_HALF : -SKY_BOX_HALF;
    int count = 0;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= n; ++j)
        {
            tSkyVertex& out = vertices[count++];
            tVect3 p(0, 0, 0);
            p[f] = level;
            p[kGridAxes[f][0]] = i / 8.0f - 0.5f;
            p[kGridAxes[f][1]] = 0.5f - j / 8.0f;
            FaceUV(face, i / 8.0f, j / 8.0f, s, out.u, out.v);
            // Uses the position before scaling, so heightScale does not shift the clouds.
            CloudUV(p, out.cloudU, out.cloudV);
            out.pos = p * SKY_BOX_SCALE;
            out.pos.y *= setup.heightScale;
        }
    indexCount = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < n; ++c)
        {
            // a and b are opposite corners of a grid cell, with n + 1 vertices in a row. For n =
            // 8, r = 1, c = 2 they are 11 and 21, giving triangles 11, 12, 21 and 21, 20, 11.
            const uint16_t a = uint16_t(r * (n + 1) + c), b = uint16_t((r + 1) * (n + 1) + c + 1);
            const uint16_t tri[6] = {a, uint16_t(a + 1), b, b, uint16_t(b - 1), a};
            std::memcpy(indices + indexCount, tri, sizeof(tri));
            indexCount += 6;
        }
    return count;
}

// A face with an empty name or a shader that will not load stays null, and the rest of the sky is
// still built.
void cSky::InitFace(int face, const char* name)
{
    if (face < 0 || face >= SKY_FACES) return;
    m_faces[face].reset();
    if (!name || !name[0]) return;
    if (!shaderManager)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "sky face %d: no shader manager\n", face);
        return;
    }
    const int shader = shaderManager->LoadShader(name);
    if (shader == -1 || !shaderManager->GetShader(shader))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "sky face %d: shader '%s' not loaded; face left out\n", face,
                                name);
        return;
    }
    tSkyVertex vertices[MAX_FACE_VERTICES];
    uint16_t indices[MAX_FACE_INDICES];
    int indexCount = 0;
    const int vertexCount = BuildFace(face, m_setup, vertices, indices, indexCount);
    m_faces[face] = MakeSkyFace(shader);
    // A face the device could not take keeps its bound and draws nothing.
    m_faces[face]->Create(vertices, vertexCount, indices, indexCount);
}

int cSky::GetSkyBoxShader(int face) const
{
    const cSkyFace* f = GetFace(face);
    return f ? f->GetShader() : -1;
}

const cSkyFace* cSky::GetFace(int face) const
{
    return face >= 0 && face < SKY_FACES ? m_faces[face].get() : nullptr;
}

// The bound is relative to the camera, so it is moved there first. A face is hidden only if its
// whole box is behind the camera or beyond one camera plane. The far plane is left out, so view
// distance cannot remove the sky.
bool cSky::FaceVisible(const tAABB& bound, const tVect3& camPos, const tVect3& viewDir,
                       const _tPlane* cameraPlanes)
{
    const tAABB moved(bound.min + camPos, bound.max + camPos);
    _tPlane behind{};
    behind.normal = -viewDir;
    behind.d = Dot(behind.normal, camPos);
    if (BoundInFront(moved, behind)) return false;
    for (int k = 0; k < CAMERA_PLANES; ++k)
        if (k != CAMERA_PLANE_FAR && BoundInFront(moved, cameraPlanes[k])) return false;
    return true;
}

void cSky::Draw()
{
    if (!render) return;
    // The fog settings are read before fog is turned off, so they can be put back after the faces.
    // Fog that was off stays off.
    const int fogOn = render->GetFog();
    const unsigned fogColour = render->GetFogColor();
    const float fogStart = render->GetFogStart(), fogEnd = render->GetFogEnd();
    render->DisableFog();
    const tVect3 eye = render->GetCameraPos(), view = render->GetCameraZAxis();
    for (const auto& face : m_faces)
        if (face && FaceVisible(face->GetBound(), eye, view, render->GetCameraPlanes()))
            face->Draw(m_dayTime, m_fogFactor, m_stormFactor);
    if (fogOn) render->EnableFog(fogColour, fogStart, fogEnd);
}

void cSky::SetMode(int mode)
{
    // The mode lives in the pipeline interface and not in this object, so it is shared by all
    // skies.
    cPipelineInterfaceASky::m_skymode = mode;
}

int cSky::GetMode()
{
    return cPipelineInterfaceASky::m_skymode;
}
