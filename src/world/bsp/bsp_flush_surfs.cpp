// The world-surface stage: the marked positions of a range of the surface draw order, batched by
// shader and lightmap texture, with lightmap coordinates moved after a lightmap switch.
#include "quorblet/bsp_tree.h"

#include "quorblet/render.h"

#include <algorithm>

namespace
{
constexpr int32_t SURF_LIGHTMAP_SWITCHED = 0x100;
} // namespace

// Moves the surface's lightmap coordinates from its initial placement to its current one.
void cBspTree::ShiftSurfLightmap(int surface)
{
    tSurfaceBsp& surf = m_level.surfs[size_t(surface)];
    surf.flags &= ~SURF_LIGHTMAP_SWITCHED;
    tLightmapInfo& info = m_level.surfInfos[size_t(surface)].lightmap;
    const int64_t p = info.placement, count = int64_t(m_lightmaps.rects.size());
    const int64_t from = p + info.initialLightmap, to = p + info.currentLightmap;
    if (p < 0 || from >= count || to >= count) return;
    const float du = m_lightmaps.rects[size_t(to)].u - m_lightmaps.rects[size_t(from)].u;
    const float dv = m_lightmaps.rects[size_t(to)].v - m_lightmaps.rects[size_t(from)].v;
    int numVerts = 0, numIndices = 0;
    const uint16_t* indexes = nullptr;
    tVXBsp* verts = const_cast<tVXBsp*>(GetBezierSurfVerts(surface, numVerts, numIndices, indexes));
    if (!verts)
    {
        verts = m_level.surfVerts.data() + m_level.surfVertStarts[size_t(surface)];
        numVerts = surf.numVerts;
    }
    for (int i = 0; i < numVerts; ++i)
    {
        verts[i].u2 += du;
        verts[i].v2 += dv;
    }
    info.initialLightmap = info.currentLightmap;
    const int page = m_lightmaps.rects[size_t(to)].page;
    surf.lightmapTexture =
        page >= 0 && size_t(page) < m_lightmaps.textures.size() ? m_lightmaps.textures[size_t(page)] : -1;
}

// Pushes one surface into the dynamic batch, after making its shader and lightmap current.
void cBspTree::PushSurf(int s)
{
    const tSurfaceBsp& surf = m_level.surfs[size_t(s)];
    const int shader = useLightmap && !useTextures ? m_lightMapShader : surf.shader;
    const int texture = useLightmap ? surf.lightmapTexture : -1;
    render->SetShader(shader, texture); // a no-op while both stay current
    int numVerts = surf.numVerts, numIndices = surf.numIndices;
    const uint16_t* indexes = nullptr;
    const tVXBsp* verts = GetBezierSurfVerts(s, numVerts, numIndices, indexes);
    if (!verts)
    {
        verts = m_level.surfVerts.data() + m_level.surfVertStarts[size_t(s)];
        indexes = m_level.surfIndices.data() + m_level.surfIndexStarts[size_t(s)];
        numVerts = surf.numVerts;
        numIndices = surf.numIndices;
    }
    if (numIndices < 3) return;
    render->PushDynamicElements(const_cast<tVXBsp*>(verts), numVerts, const_cast<uint16_t*>(indexes),
                                numIndices, RENDER_VERTEX_BSP, RENDER_PRIMITIVE_TRILIST, numIndices / 3, 1);
}

// Surfaces held in static buffers only gather their indices during the walk; their batches are
// drawn after it (only opaque surfaces are held, so the order inside the range does not show).
void cBspTree::FlushSurfs(tBspFlush& pass, int first, int end)
{
    end = std::min(end, int(m_surfOrder.size()));
    if (first < 0 || first >= end) return;
    const bool useStatic = StaticSurfsReady();
    for (int word = first >> 5; word <= (end - 1) >> 5; ++word)
    {
        uint32_t bits = pass.surfBits[size_t(word)];
        if (word == first >> 5) bits &= ~0u << (first & 31);
        if (word == (end - 1) >> 5 && (end & 31)) bits &= ~(~0u << (end & 31));
        for (; bits; bits &= bits - 1)
        {
            const int s = m_surfOrder[size_t((word << 5) + __builtin_ctz(bits))];
            const int batch = useStatic ? m_staticSurfs.batchOf[size_t(s)] : -1;
            if (m_level.surfs[size_t(s)].flags & SURF_LIGHTMAP_SWITCHED)
            {
                ShiftSurfLightmap(s);
                const std::vector<int32_t>& held = m_staticSurfs.batchOf;
                if (size_t(s) < held.size() && held[size_t(s)] >= 0) m_staticSurfs.stale = true;
            }
            else if (batch >= 0)
            {
                const tSurfaceBsp& surf = m_level.surfs[size_t(s)];
                tBspStaticSurfBatch& into = m_staticSurfs.batches[size_t(batch)];
                const uint16_t* indexes = m_level.surfIndices.data() + m_level.surfIndexStarts[size_t(s)];
                const auto base = uint16_t(m_staticSurfs.baseOf[size_t(s)]);
                const size_t at = into.indices.size();
                into.indices.resize(at + size_t(std::max<int>(surf.numIndices, 0)));
                uint16_t* out = into.indices.data() + at;
                for (int i = 0; i < surf.numIndices; ++i)
                    out[i] = uint16_t(indexes[i] + base);
                continue;
            }
            PushSurf(s);
        }
    }
    if (useStatic) DrawStaticSurfs();
}
