// The colour-map kind: each block drawn with its own shader through the renderer's mesh call, in
// batches of at most 4096 vertices, the texture coordinates spanning the block.
#include "quorblet/debug_system.h"
#include "quorblet/render.h"
#include "quorblet/terrain_kinds.h"
#include "world/terrain/terrain_node_bits.h"
#include "world/terrain/terrain_node_walk.h"

#include <cstring>

namespace
{
// Draws each cached block as a textured mesh, using the shader named in the block's kind data.
// RenderBlocks sets the world matrix and starts the shared node walk, which fills the vertex and
// index arrays through the sink and calls back to flush them. The walk also writes m_curShader,
// which FlushMesh reads, so a batch must be flushed before the shader changes. LoadExtra has to
// accept the names before LoadShaders reads them.
constexpr int kShaderNameBytes = 28;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
} // namespace

// Batches the walked nodes of one pass into the kind's arrays.
class cColormapTerrain::cSink : public cTerNodeSink
{
public:
    cSink(cColormapTerrain& terrain, uint16_t passMask) : m_terrain(terrain), m_passMask(passMask) {}
    // A node without a bit of this pass is skipped together with its whole subtree, since the walk
    // asks before it visits the children.
    bool Accept(int, int, int, int, const tTerCacheNode& item) override { return item.flags & m_passMask; }
    void FlushBatch() override
    {
        // The counts are cleared after the draw so that the next node starts again at slot 0.
        m_terrain.FlushMesh(numVerts, numIndices);
        numVerts = numIndices = 0;
    }
    void Vertex(int slot, int gx, int sample, int gz, int lx, int lz) override
    {
        // Block-local cells become 0 to 1 across the block: with 17 samples along a side, cell 8
        // gives 0.5. The position stays in grid cells and raw samples, and m_world turns it into
        // world space.
        const float toUv = 1.0f / float(m_terrain.m_blockSize - 1);
        m_terrain.m_vertices[size_t(slot)] = {float(gx),    float(sample),    float(gz),
                                              kOpaqueWhite, float(lx) * toUv, float(lz) * toUv};
    }
    void Index(int slot, uint16_t value) override { m_terrain.m_indices[size_t(slot)] = value; }

private:
    cColormapTerrain& m_terrain;
    uint16_t m_passMask;
};

// Both arrays get their full batch size once; the sink then writes by slot and never grows them.
cColormapTerrain::cColormapTerrain()
    : m_vertices(TER_BATCH_VERTICES, tVertex{0, 0, 0, kOpaqueWhite, 0, 0}), m_indices(TER_BATCH_INDICES, 0),
      m_world(i4x4)
{
}

cColormapTerrain::~cColormapTerrain()
{
    FreeBlockShaders();
}

int cColormapTerrain::GetSplitShader(int index) const
{
    // A valid block whose shader has not been loaded also gives -1, the value Load sets.
    return index >= 0 && index < m_numBlocks ? m_blocks[size_t(index)].shader : -1;
}

// Every block names its shader in its kind data, terminated within 28 bytes.
int cColormapTerrain::LoadExtra(const uint8_t*, size_t, std::vector<tTerBlock>& blocks, int)
{
    // LoadShaders builds its string without a length, so a missing zero byte would let it read on
    // past the name.
    for (const tTerBlock& block : blocks)
        if (!std::memchr(block.kindData, 0, kShaderNameBytes))
        {
            cDebugSystem::SendToLog(0, "ERROR: terrain block shader name without a terminator\n");
            return 0;
        }
    return 1;
}

void cColormapTerrain::LoadShaders()
{
    LoadBlockShaders([this](int b)
                     { return std::string(reinterpret_cast<const char*>(m_blocks[size_t(b)].kindData)); });
}

void cColormapTerrain::RenderBlocks(const tTFrustum& frustum)
{
    if (!render) return;
    render->Flush();
    if (m_numCachedBlocks == 0) return;
    // With this draw bit off no blocks are drawn, but the world matrix is still reset.
    if (!(m_drawFlags & 1))
    {
        render->SetWorld0(i4x4);
        render->Flush();
        return;
    }
    // The matrix must be ready before the walk, because batches are already drawn during it.
    m_world = GridToWorld();
    cSink sink(*this, PassMask());
    WalkCachedBlocks(frustum, TER_WALK_PLANES, sink, m_curShader, nullptr);
    render->Flush();
}

void cColormapTerrain::FlushMesh(int numVertices, int numIndices)
{
    // Empty batches are normal here: the walk flushes before the first shader and once more at the
    // end.
    if (numVertices == 0 || !render) return;
    render->DrawMesh(m_vertices.data(), numVertices, m_indices.data(), numIndices, numIndices / 3, m_world,
                     m_curShader, RENDER_VERTEX_COLOR, RENDER_PRIMITIVE_TRILIST);
}
