// cRenderParticleTankDX: particles kept in system-memory channels (position, size, colour, angle,
// texture rectangle) and drawn as camera-facing quads, or quads in a fixed plane, through a
// managed vertex and index buffer. Quads are rebuilt only when the camera turns, the transform
// changes or a channel was locked. Pooled ("cRenderParticleTankDX"); made through Create.
#pragma once

#include "quorblet/render_resources.h"
#include "quorblet/render_types.h"

#include <vector>

class cRenderDX;

class cRenderParticleTankDX : public cRenderParticleTank
{
    QB_POOLED_CLASS()

public:
    // Particles one tank can index with 16-bit indices.
    static constexpr int MAX_PARTICLES = 16384;

    // Null when the pool has no cell.
    static cRenderParticleTankDX* Create(cRenderDX* device) { return new cRenderParticleTankDX(device); }

    ~cRenderParticleTankDX() override;
    void Destroy() override { delete this; }
    // Counts above MAX_PARTICLES are refused with a message: the tank stays empty.
    void Init(int particleCount) override;
    int Lock(_tRenderParticleTankFlag channel, tRenderParticleTankLockData& lock) override;
    void Unlock() override {}
    void SetCenter(tVect2& centre) override { m_center = centre; }
    void SetDrawingParticleCount(int count) override;
    void Draw(int shader) override;
    // The names are crossed as the engine has always had them: GetIndexBuffer gives the vertex
    // buffer's handle and GetVertexBuffer the index buffer's.
    int GetIndexBuffer() override { return m_nVertexBuffer; }
    int GetVertexBuffer() override { return m_nIndexBuffer; }
    // Quads spanned by up axis a and right axis b instead of the camera's.
    void SetFacingPlane(const tVect3& a, const tVect3& b) override;
    void SetTransform(const m4x4& transform) override;

    // Times the quads were rebuilt (tests check that an unchanged tank is not rebuilt).
    int GetRebuildCount() const { return m_nRebuilds; }
    const tVXColor* GetVertices() const { return m_vertices.data(); }

private:
    explicit cRenderParticleTankDX(cRenderDX* device);
    void RebuildQuads();
    void WriteQuads(tVXColor* out) const;

    cRenderDX* m_pDevice;
    std::vector<tVect3> m_positions;
    std::vector<tVect2> m_sizes;
    std::vector<uint32_t> m_colours;
    std::vector<float> m_angles;
    std::vector<tRenderRect<float>> m_uvRects;
    std::vector<tVXColor> m_vertices;
    std::vector<unsigned short> m_indices;
    int m_nVertexBuffer = -1;
    int m_nIndexBuffer = -1;
    tVect3 m_direction{0.0f, 0.0f, 0.0f};
    int m_bFacingPlane = 0;
    tVect3 m_facingUp{0.0f, 1.0f, 0.0f};
    tVect3 m_facingRight{1.0f, 0.0f, 0.0f};
    int m_bTransformed = 0;
    int m_bDirty = 1;
    int m_nRebuilds = 0;
};
