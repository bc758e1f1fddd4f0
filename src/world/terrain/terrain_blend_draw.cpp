// The blended kind's drawing: positions streamed into the back end's locked terrain buffers and
// drawn per block shader, the texture layers near the camera, the colour map beyond 0.8 of the
// detail radius (both in the band between), and a separate path for the water passes.
#include "quorblet/debug_system.h"
#include "quorblet/render.h"
#include "quorblet/terrain_kinds.h"
#include "world/terrain/terrain_blend_back_end.h"
#include "world/terrain/terrain_node_bits.h"
#include "world/terrain/terrain_node_walk.h"

#include <algorithm>
#include <cmath>

// Draws the cached blocks of the blended terrain in one or two passes. RenderBlocks works out the
// radii, locks the back end's buffers and runs RenderPass, whose walk calls cSink to pick nodes
// and write vertices and indices straight into the locked memory. A full batch goes to FlushMesh,
// which unlocks the buffers, draws, and locks them again for the next batch. The flush type is
// held both in the sink, where it selects nodes and distance bands, and in the terrain, where it
// selects the batch settings, so the two must agree.
int cBlendTerrain::forceColormap = 0;

namespace
{
constexpr int kPlanesOnly = 1023;
constexpr int kPlanesAndRadius = 2047;
constexpr int kFlushWater = 1, kFlushColourMap = 2, kFlushLayers = 3;

cBlendTerrainBackEnd* g_blendBackEnd = nullptr;

// RenderBlocks and FlushMesh each ask for the back end, so it must not be changed during a draw:
// the buffers would be locked in one and unlocked in the other.
cBlendTerrainBackEnd& BackEnd()
{
    return g_blendBackEnd ? *g_blendBackEnd : DirectXBlendTerrainBackEnd();
}
} // namespace

void cBlendTerrain::SetBackEnd(cBlendTerrainBackEnd* backEnd)
{
    // Only the pointer is kept, so the object must outlive its use here; null brings back the
    // Direct3D back end.
    g_blendBackEnd = backEnd;
}

// One pass's walk: which nodes it takes, its distance band, and the locked buffers it fills.
class cBlendTerrain::cSink : public cTerNodeSink
{
public:
    explicit cSink(cBlendTerrain& terrain) : m_terrain(terrain) {}
    int flushType = 0;
    uint16_t passBit = 0;

    bool Accept(int block, int depth, int x, int z, const tTerCacheNode& item) override
    {
        // FlushMesh leaves a null pointer when it can't lock again; nodes are then refused,
        // because Vertex and Index write without a check.
        if (!m_terrain.m_lockedVertices || !m_terrain.m_lockedIndices) return false;
        if (flushType != kFlushWater) return true;
        return (item.flags & passBit) && m_terrain.IsNodeVisible(block, depth, x, z, true);
    }
    // Distances are squared and in grid units. The layer pass drops nodes wholly beyond the outer
    // radius, the colour-map pass those wholly within the inner one. Nodes with a side under 8 are
    // taken whole instead of being tested further.
    eBand Band(int depth, float dx, float dz, int side) override
    {
        const auto& e = m_terrain.m_radiusTab[size_t(depth)];
        const float d2 = dx * dx + dz * dz;
        if (flushType == kFlushLayers)
        {
            if (d2 >= e[2]) return BAND_OUT;
            return d2 <= e[3] || side < 8 ? BAND_INSIDE : BAND_TEST;
        }
        // A zero entry means that no node of this depth fits inside the inner radius; without the
        // first test a node right under the camera, with d2 of 0, would be dropped.
        if (e[0] > 0.0f && d2 <= e[0]) return BAND_OUT;
        return d2 >= e[2] || side < 8 ? BAND_INSIDE : BAND_TEST;
    }
    void FlushBatch() override
    {
        m_terrain.m_numVertices = numVerts;
        m_terrain.m_numIndices = numIndices;
        m_terrain.FlushMesh();
        // The buffers have just been locked afresh, so slots start again from zero.
        numVerts = numIndices = 0;
    }
    void Vertex(int slot, int gx, int sample, int gz, int, int) override
    {
        // Three floats per vertex, so slot 5 starts at float 15. Positions stay in grid steps and
        // raw samples; the matrix sent with the batch places them in the world.
        float* v = m_terrain.m_lockedVertices + 3 * slot;
        v[0] = float(gx);
        v[1] = float(sample);
        v[2] = float(gz);
    }
    void Index(int slot, uint16_t value) override { m_terrain.m_lockedIndices[slot] = value; }

private:
    cBlendTerrain& m_terrain;
};

cBlendTerrain::~cBlendTerrain()
{
    FreeBlockShaders();
}

void cBlendTerrain::LoadShaders()
{
    // The names are built from the base name that LoadExtra stores, so the extra block must be
    // loaded first.
    LoadBlockShaders([this](int b) { return BlockShaderName(b); });
}

void cBlendTerrain::UpdateRadiusTab(float inner, float outer)
{
    for (int d = 0; d < m_levels && d < TER_MAX_LEVELS; ++d)
    {
        // About half the diagonal of a node at this depth, the farthest its corners lie from its
        // centre. With a block size of 33 it is 22.4 at depth 0 and 11.2 at depth 1; an outer
        // radius of 100 then gives 122.4 and 77.6 squared for depth 0.
        const float b = float(m_blockSize - 1) * 0.7f / float(1 << d);
        auto& e = m_radiusTab[size_t(d)];
        e[0] = inner > b ? (inner - b) * (inner - b) : 0.0f;
        e[1] = (inner + b) * (inner + b);
        e[2] = (outer + b) * (outer + b);
        e[3] = outer > b ? (outer - b) * (outer - b) : 0.0f;
    }
}

void cBlendTerrain::RenderBlocks(const tTFrustum& frustum)
{
    if (!render) return;
    render->Flush();
    if (m_numCachedBlocks == 0) return;
    const cRenderCamera& camera = render->GetCamera();
    float radius = std::clamp(detailRadius, 0.0f, 99999.0f) / m_unitSize.x;
    // A narrow field of view magnifies distant ground, so the radius grows with it: 100 grid units
    // stay 100 at 90 degrees and become about 173 at 60.
    radius = std::clamp(radius, 16.0f, 99999.0f) / std::tan(camera.GetFov() * 0.5f * TER_DEG_TO_RAD);
    m_outerRadius = radius;
    m_innerRadius = 0.8f * radius;
    UpdateRadiusTab(m_innerRadius, m_outerRadius);
    const tVect3 eye = camera.GetPosition();
    m_camGridX = (eye.x - m_pos.x) / m_unitSize.x;
    m_camGridZ = (eye.z - m_pos.z) / m_unitSize.z;
    if (!(m_drawFlags & 1))
    {
        render->SetWorld0(i4x4);
        render->Flush();
        return;
    }
    cBlendTerrainBackEnd& backEnd = BackEnd();
    m_lockedVertices = backEnd.LockVertices();
    m_lockedIndices = m_lockedVertices ? backEnd.LockIndices() : nullptr;
    if (!m_lockedIndices)
    {
        // Either both buffers are locked or neither is when drawing starts.
        if (m_lockedVertices) backEnd.UnlockVertices();
        m_lockedVertices = nullptr;
        return;
    }
    m_world = GridToWorld();
    cSink sink(*this);
    if (m_passKind != 0)
    {
        sink.passBit = m_passKind == 2 ? 0x2000 : 0x1000;
        RenderPass(frustum, kFlushWater, kPlanesOnly, sink);
    }
    else
    {
        // With the colour map forced, this one pass covers the whole distance and FlushMesh
        // switches its batches to the colour map, so the second pass is left out.
        RenderPass(frustum, kFlushLayers, forceColormap ? kPlanesOnly : kPlanesAndRadius, sink);
        if (!forceColormap) RenderPass(frustum, kFlushColourMap, kPlanesAndRadius, sink);
    }
    // A failed relock in FlushMesh may have left one or both pointers null, so each buffer is
    // unlocked only if it is still held.
    if (m_lockedVertices) backEnd.UnlockVertices();
    if (m_lockedIndices) backEnd.UnlockIndices();
    m_lockedVertices = nullptr;
    m_lockedIndices = nullptr;
    render->Flush();
}

void cBlendTerrain::RenderPass(const tTFrustum& frustum, int flushType, int walkFlags, cSink& sink)
{
    m_flushType = flushType;
    sink.flushType = flushType;
    WalkCachedBlocks(frustum, walkFlags, sink, m_curShader,
                     [this](int b)
                     {
                         // FlushMesh takes the block's origin and layer mask from these two.
                         m_curLayerMask = GetLayerMask(b);
                         m_curBlock = b;
                     });
}

void cBlendTerrain::FlushMesh()
{
    // With nothing written the buffers stay locked, and the walk can go on filling them.
    if (m_numVertices == 0) return;
    cBlendTerrainBackEnd& backEnd = BackEnd();
    backEnd.UnlockVertices();
    backEnd.UnlockIndices();
    tBlendTerrainDraw batch;
    switch (m_flushType)
    {
    case kFlushWater:
        batch.colourMapOnly = 1;
        batch.waterPass = 1;
        batch.waterHeight = m_reflectionHeight * m_unitSize.y + m_pos.y;
        break;
    case kFlushColourMap:
        batch.colourMapOnly = 1;
        batch.colourMapPass = 1;
        batch.radius = m_outerRadius * m_unitSize.x;
        break;
    case kFlushLayers:
        batch.colourMapOnly = forceColormap ? 1 : 0;
        batch.caustics = forceColormap ? 0 : drawCaustics;
        break;
    default:
        cDebugSystem::SendToLog(0, "invalid flush type %d!\n", m_flushType);
        // Marks a batch that must not be drawn; the buffers are still locked again below, so the
        // walk can continue.
        batch.shader = -2;
    }
    if (batch.shader != -2)
    {
        const tTerBlock& block = m_blocks[size_t(m_curBlock)];
        // A block spans 2^m_levels grid steps: with 5 levels, block 3 starts at step 96, which is
        // 192 world units from the terrain's origin at a unit size of 2.
        batch.blockOrigin = {float(block.x << m_levels) * m_unitSize.x + m_pos.x, m_pos.y,
                             float(block.z << m_levels) * m_unitSize.z + m_pos.z};
        batch.unitSizes = m_unitSize;
        batch.blockWidth = float(m_blockSize - 1) * m_unitSize.x;
        batch.maxTextures = maxRenderTextures;
        batch.useVMap = useVMap;
        batch.layerMask = m_curLayerMask;
        batch.layerTexture = m_extraValues.layerTexture;
        batch.colourMapTexture = m_extraValues.colourMapTexture;
        batch.firstCaustics = m_extraValues.firstCaustics;
        batch.causticsCount = m_extraValues.causticsCount;
        batch.vertexCount = m_numVertices;
        batch.indexCount = m_numIndices;
        batch.world = &m_world;
        batch.shader = m_curShader;
        backEnd.Draw(batch);
    }
    m_lockedVertices = backEnd.LockVertices();
    m_lockedIndices = m_lockedVertices ? backEnd.LockIndices() : nullptr;
    m_numVertices = m_numIndices = 0;
}
