// cRenderParticleTankDX: channels, quads built from them, and their drawing.
#include "render/dx/render_particle_tank_dx.h"

#include "quorblet/debug_system.h"
#include "render/dx/render_buffer_dx.h"
#include "render/dx/render_dx.h"

#include <cmath>
#include <cstring>

// Keeps particle attributes in separate arrays and turns them into textured quads, four vertices
// and two triangles per particle. Init sizes the arrays and makes the buffers; writers then fill
// channels through Lock, which marks the tank dirty. Draw rebuilds the quads when that mark or a
// camera turn calls for it, then submits the chosen number of particles. Vertices go into the
// managed buffer when it can be locked and otherwise into the tank's own array.
QB_DEFINE_CLASS_POOL(cRenderParticleTankDX, 128, 4);

namespace
{
// Must stay a power of two: angles are wrapped by masking with kAngleSteps - 1.
constexpr int kAngleSteps = 2048;
constexpr float kStepsPerRadian = 325.9493f; // 2048 / 2 pi
// A turn of the camera's forward axis beyond this squared distance rebuilds the quads.
constexpr float kTurnSquared = 0.01f;
// Squared too: a matrix row may lie up to 0.01 from the identity row.
constexpr float kIdentitySquared = 0.0001f;

// cos(i x 2 pi / 2048), built by the first tank constructed.
const float* CosineTable()
{
    static float table[kAngleSteps];
    // The initialiser of a local static runs once, so later calls just return the filled table.
    static const bool built = []
    {
        for (int i = 0; i < kAngleSteps; ++i)
            table[i] = float(std::cos(double(i) * 2.0 * 3.14159265358979323846 / kAngleSteps));
        return true;
    }();
    (void)built;
    return table;
}

// Multiplies a row vector by the upper 3 by 3 part. The translation row is left out, as v is a
// direction.
tVect3 RotateOnly(const tVect3& v, const m4x4& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// Exact comparison of the upper 3 by 3 part. Translation is ignored because moving the tank does
// not change the shape of its quads.
bool SameRotation(const m4x4& a, const m4x4& b)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (a.m[row][column] != b.m[row][column]) return false;
    return true;
}

bool NearIdentity(const m4x4& m)
{
    for (int row = 0; row < 3; ++row)
        if (VectLenSquared(m.Row(row) - i4x4.Row(row)) > kIdentitySquared) return false;
    return true;
}
} // namespace

cRenderParticleTankDX::cRenderParticleTankDX(cRenderDX* device) : m_pDevice(device)
{
    CosineTable();
}

cRenderParticleTankDX::~cRenderParticleTankDX()
{
    // A handle of -1 means no buffer was made. The device is used here, so it must outlive the
    // tank.
    if (m_nVertexBuffer >= 0) m_pDevice->DeleteBuffer(m_nVertexBuffer);
    if (m_nIndexBuffer >= 0) m_pDevice->DeleteBuffer(m_nIndexBuffer);
}

void cRenderParticleTankDX::Init(int particleCount)
{
    // Checked before an array is touched. The limit follows from 16-bit indices: 16384 particles
    // have 65536 vertices, the last being number 65535.
    if (particleCount < 0 || particleCount > MAX_PARTICLES)
    {
        cDebugSystem::SendToLog(0, "Particle tank of %d particles refused: at most %d\n", particleCount,
                                MAX_PARTICLES);
        return;
    }
    const size_t count = size_t(particleCount);
    m_positions.assign(count, tVect3{0.0f, 0.0f, 0.0f});
    m_sizes.assign(count, tVect2{0.0f, 0.0f});
    m_colours.assign(count, 0);
    m_angles.assign(count, 0.0f);
    m_uvRects.assign(count, tRenderRect<float>{0.0f, 0.0f, 0.0f, 0.0f});
    m_vertices.assign(count * 4, tVXColor{});
    m_indices.resize(count * 6);
    for (size_t i = 0; i < count; ++i)
    {
        // Particle 1 starts at vertex 4 and gets the indices 4, 5, 6 and 5, 7, 6: two triangles
        // with the same winding that share the edge between corners 1 and 2.
        const unsigned short base = static_cast<unsigned short>(4 * i);
        const unsigned short quad[6] = {base,
                                        static_cast<unsigned short>(base + 1),
                                        static_cast<unsigned short>(base + 2),
                                        static_cast<unsigned short>(base + 1),
                                        static_cast<unsigned short>(base + 3),
                                        static_cast<unsigned short>(base + 2)};
        std::memcpy(&m_indices[i * 6], quad, sizeof quad);
    }
    m_nParticles = particleCount;
    m_nVertices = particleCount * 4;
    m_nTriangles = particleCount * 2;
    if (particleCount == 0) return;
    // The last argument is a count of elements here, not of bytes. If the vertex handle comes back
    // negative, Draw uses the arrays instead.
    m_nVertexBuffer = m_pDevice->CreateBuffer(RENDER_BUFFER_COLOR, m_vertices.data(), particleCount * 4);
    m_nIndexBuffer = m_pDevice->CreateBuffer(RENDER_BUFFER_INDEX, m_indices.data(), particleCount * 6);
    m_bDirty = 1;
}

// Hands out the start of a channel and its stride in bytes. The dirty mark is set here and Unlock
// does nothing, so writing has to be finished before the next Draw; later writes stay unseen until
// another Lock. A channel that is not listed gets the texture rectangles.
int cRenderParticleTankDX::Lock(_tRenderParticleTankFlag channel, tRenderParticleTankLockData& lock)
{
    switch (channel)
    {
    case RENDER_PTANK_POSITION:
        lock = {m_positions.data(), int(sizeof(tVect3))};
        break;
    case RENDER_PTANK_SIZE:
        lock = {m_sizes.data(), int(sizeof(tVect2))};
        break;
    case RENDER_PTANK_COLOR:
        lock = {m_colours.data(), int(sizeof(uint32_t))};
        break;
    case RENDER_PTANK_ANGLE:
        lock = {m_angles.data(), int(sizeof(float))};
        break;
    default:
        lock = {m_uvRects.data(), int(sizeof(tRenderRect<float>))};
        break;
    }
    m_bDirty = 1;
    return 1;
}

void cRenderParticleTankDX::SetDrawingParticleCount(int count)
{
    // The limit is the count stored by Init, which does not set the drawing count itself, so this
    // is to be called after Init.
    m_nDrawingParticles = count < 0 ? 0 : (count > m_nParticles ? m_nParticles : count);
}

// Switches the tank from the camera's axes to fixed ones for good: no method of this class
// switches back.
void cRenderParticleTankDX::SetFacingPlane(const tVect3& a, const tVect3& b)
{
    m_bFacingPlane = 1;
    m_facingUp = a;
    m_facingRight = b;
    m_bDirty = 1;
}

void cRenderParticleTankDX::SetTransform(const m4x4& transform)
{
    // A change of position alone keeps the quads, since the matrix is applied when they are drawn.
    if (!SameRotation(transform, m_transform))
    {
        m_bTransformed = !NearIdentity(transform);
        m_bDirty = 1;
    }
    m_transform = transform;
}

// Writes quads for the tank's full particle count, not just those being drawn, so a new drawing
// count needs no rebuild. The target must have room for four vertices per particle.
void cRenderParticleTankDX::WriteQuads(tVXColor* out) const
{
    tVect3 right = m_bFacingPlane ? m_facingRight : m_pDevice->GetCameraXAxis();
    tVect3 up = m_bFacingPlane ? m_facingUp : m_pDevice->GetCameraYAxis();
    if (m_bTransformed)
    {
        // The quads are later drawn under m_transform. Taking the axes through the inverse first
        // cancels its rotation, so the result still faces the camera or the fixed plane.
        m4x4 inverse = InvMat(m_transform);
        inverse.SetRow(3, tVect3{0.0f, 0.0f, 0.0f});
        right = RotateOnly(right, inverse);
        up = RotateOnly(up, inverse);
    }
    const float* table = CosineTable();
    const float cx = m_center.x, cy = m_center.y;
    for (int i = 0; i < m_nParticles; ++i)
    {
        // The mask wraps angles beyond a turn and negative ones: 1.0 radian gives step 325, and
        // -1.0 gives -325, which becomes 1723.
        const int k = int(m_angles[i] * kStepsPerRadian) & (kAngleSteps - 1);
        const float cosine = table[k];
        // 512 steps are a quarter turn, and cos(x + pi/2) is -sin(x), so one table serves both. At
        // k = 512 it reads table[1024] = -1 and gives a sine of 1.
        const float sine = -table[(k + 512) & (kAngleSteps - 1)];
        const tVect3 r = right * cosine - up * sine;
        const tVect3 u = up * cosine + right * sine;
        const tVect3& p = m_positions[i];
        const float halfW = m_sizes[i].x * 0.5f, halfH = m_sizes[i].y * 0.5f;
        const tRenderRect<float>& uv = m_uvRects[i];
        const uint32_t colour = m_colours[i];
        tVXColor* quad = out + 4 * i;
        // The centre shifts the quad along its own turned axes: with width 4 and cx = 1 the left
        // edge lies at -(2 - 1) = -1 and the right edge at 2 + 1 = 3. Corners run top left, top
        // right, bottom left, bottom right, as the index pattern in Init expects.
        quad[0] = {p - r * (halfW - cx) + u * (halfH + cy), colour, uv.left, uv.top};
        quad[1] = {p + r * (halfW + cx) + u * (halfH + cy), colour, uv.right, uv.top};
        quad[2] = {p - r * (halfW - cx) - u * (halfH - cy), colour, uv.left, uv.bottom};
        quad[3] = {p + r * (halfW + cx) - u * (halfH - cy), colour, uv.right, uv.bottom};
    }
}

void cRenderParticleTankDX::RebuildQuads()
{
    ++m_nRebuilds;
    void* locked = nullptr;
    cRenderBuffer* buffer = m_nVertexBuffer >= 0 ? m_pDevice->GetBuffer(m_nVertexBuffer) : nullptr;
    if (buffer && buffer->Lock(&locked, 0, buffer->GetMemSize()))
    {
        WriteQuads(static_cast<tVXColor*>(locked));
        buffer->Unlock();
        return;
    }
    WriteQuads(m_vertices.data());
}

void cRenderParticleTankDX::Draw(int shader)
{
    if (!m_bFacingPlane)
    {
        const tVect3 forward = m_pDevice->GetCameraZAxis();
        // For unit axes the limit is a distance of 0.1, a turn of about 5.7 degrees. m_direction
        // is renewed only on a rebuild, so small turns add up until they pass it.
        if (VectLenSquared(forward - m_direction) > kTurnSquared || m_bDirty)
        {
            m_direction = forward;
            RebuildQuads();
            m_bDirty = 0;
        }
    }
    else if (m_bDirty)
    {
        RebuildQuads();
        m_bDirty = 0;
    }
    // Tested after the rebuild, so a tank with nothing to draw still has its quads brought up to
    // date.
    if (!m_nDrawingParticles) return;
    if (m_nVertexBuffer >= 0)
    {
        m_pDevice->DrawBuffer(m_nVertexBuffer, m_nIndexBuffer, m_transform, shader, 2 * m_nDrawingParticles,
                              RENDER_PRIMITIVE_TRILIST);
        return;
    }
    // Ten particles give 40 vertices, 60 indices and 20 triangles.
    const int indices = 6 * m_nDrawingParticles;
    m_pDevice->DrawMesh(m_vertices.data(), 4 * m_nDrawingParticles, m_indices.data(), indices, indices / 3,
                        m_transform, shader, RENDER_VERTEX_COLOR, RENDER_PRIMITIVE_TRILIST);
}
