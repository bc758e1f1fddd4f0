// The opaque world surfaces kept in device buffers, one vertex buffer per shader and lightmap
// texture: a frame uploads 16-bit indices of what it marked instead of copying every vertex into
// the dynamic batch.
#include "quorblet/bsp_tree.h"

#include "quorblet/render.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

#include <cstring>
#include <map>
#include <utility>

namespace
{
constexpr size_t kBatchVertices = 65536;

// Shaders a device draws from its own buffers: pipeline shaders take the dynamic batch.
bool BufferDrawable(int shader)
{
    const cShader* s = shaderManager ? shaderManager->GetShader(shader) : nullptr;
    return s && !s->GetRenderPipeline();
}
} // namespace

// The buffers are for the textured, lightmapped view; the debug views of the switches push.
bool cBspTree::StaticSurfsReady()
{
    if (!render || !useTextures || !useLightmap) return false;
    if (m_staticSurfs.device && (m_staticSurfs.device != render || m_staticSurfs.stale)) ReleaseStaticSurfs();
    if (!m_staticSurfs.device) BuildStaticSurfs();
    return !m_staticSurfs.batches.empty();
}

void cBspTree::BuildStaticSurfs()
{
    tBspStaticSurfs& out = m_staticSurfs;
    out.device = render;
    out.batchOf.assign(m_level.surfs.size(), -1);
    out.baseOf.assign(m_level.surfs.size(), 0);
    std::map<std::pair<int, int>, size_t> open; // the batch still filling for each pair
    const tDrawGroup& opaque = m_drawGroups[2];
    for (int p = opaque.start; p < opaque.start + opaque.count && p < int(m_surfOrder.size()); ++p)
    {
        const int s = m_surfOrder[size_t(p)];
        const tSurfaceBsp& surf = m_level.surfs[size_t(s)];
        int numVerts = 0, numIndices = 0;
        const uint16_t* bezierIndexes = nullptr;
        if (surf.numIndices < 3 || surf.numVerts <= 0 || size_t(surf.numVerts) > kBatchVertices ||
            GetBezierSurfVerts(s, numVerts, numIndices, bezierIndexes) || !BufferDrawable(surf.shader))
            continue;
        const std::pair<int, int> key{surf.shader, surf.lightmapTexture};
        auto found = open.find(key);
        if (found == open.end() ||
            out.batches[found->second].vertices.size() + size_t(surf.numVerts) > kBatchVertices)
        {
            found = open.insert_or_assign(key, out.batches.size()).first;
            out.batches.emplace_back().shader = surf.shader;
            out.batches.back().lightmapTexture = surf.lightmapTexture;
        }
        tBspStaticSurfBatch& batch = out.batches[found->second];
        out.batchOf[size_t(s)] = int32_t(found->second);
        out.baseOf[size_t(s)] = int32_t(batch.vertices.size());
        const tVXBsp* verts = m_level.surfVerts.data() + m_level.surfVertStarts[size_t(s)];
        batch.vertices.insert(batch.vertices.end(), verts, verts + surf.numVerts);
        batch.indexCapacity += surf.numIndices;
    }
    for (tBspStaticSurfBatch& batch : out.batches)
    {
        batch.vertexBuffer =
            render->CreateBuffer(RENDER_BUFFER_BSP, batch.vertices.data(), int(batch.vertices.size()));
        batch.indexBuffer = render->CreateBuffer(RENDER_BUFFER_INDEX, nullptr, batch.indexCapacity);
        batch.indices.reserve(size_t(batch.indexCapacity));
    }
    for (size_t s = 0; s < out.batchOf.size(); ++s)
    {
        const int32_t b = out.batchOf[s];
        if (b >= 0 && (out.batches[size_t(b)].vertexBuffer < 0 || out.batches[size_t(b)].indexBuffer < 0))
            out.batchOf[s] = -1; // the device made no buffer: pushed as before
    }
}

void cBspTree::ReleaseStaticSurfs()
{
    if (render && m_staticSurfs.device == render)
        for (const tBspStaticSurfBatch& batch : m_staticSurfs.batches)
            for (int handle : {batch.vertexBuffer, batch.indexBuffer})
                if (handle >= 0) render->DeleteBuffer(handle);
    m_staticSurfs = tBspStaticSurfs{};
}

// Each batch with gathered indices: upload them, make the lightmap current and draw.
void cBspTree::DrawStaticSurfs()
{
    for (tBspStaticSurfBatch& batch : m_staticSurfs.batches)
    {
        if (batch.indices.empty()) continue;
        cRenderBuffer* indexBuffer = render->GetBuffer(batch.indexBuffer);
        void* data = nullptr;
        const int bytes = int(batch.indices.size() * sizeof(uint16_t));
        if (indexBuffer && indexBuffer->Lock(&data, 0, bytes) && data)
        {
            std::memcpy(data, batch.indices.data(), size_t(bytes));
            indexBuffer->Unlock();
            render->SetShader(batch.shader, batch.lightmapTexture);
            shaderManager->GetShader(batch.shader)->SetLightMap(batch.lightmapTexture);
            render->DrawBuffer(batch.vertexBuffer, batch.indexBuffer, i4x4, batch.shader,
                               int(batch.indices.size() / 3), RENDER_PRIMITIVE_TRILIST);
        }
        batch.indices.clear();
    }
}
