// The level's lightmaps: pages of texels with the placements of surfaces on them, taken from the
// map's lightmap chunk (checked at load), turned into textures, and read back for the colour of
// the light under a point. The light engine is bound to the level here and takes its static lights
// from the same chunk.
#include "world/bsp/bsp_chunk_reader.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/light_engine.h"
#include "quorblet/texture_manager.h"

#include <cmath>
#include <cstdio>

void cBspTree::TakeLightmaps()
{
    m_lightmaps = tBspLightmaps{};
    if (lightEngine) lightEngine->SetMap(this);
    const std::vector<uint8_t>* body = KeptChunk(CHUNK_LIGHT);
    if (!body) return;
    cChunkReader in(body->data(), body->size());
    tBspLightmaps maps;
    for (int32_t& value : maps.header)
        if (!in.Read(value, "lightmap header")) return;
    if (maps.header[0] > 0)
    {
        // The pages stay in the kept chunk: a level's lightmaps are its largest block.
        const size_t texels = size_t(maps.NumPages()) * size_t(maps.Width()) * size_t(maps.Height());
        if (!in.ReadArray(maps.rects, size_t(maps.header[0]), "lightmap placements")) return;
        const size_t at = body->size() - in.Left();
        if (!in.Skip(texels * sizeof(uint32_t), "lightmap texels")) return;
        maps.texels = reinterpret_cast<const uint32_t*>(body->data() + at);
    }
    maps.textures.assign(maps.rects.empty() ? 0 : size_t(maps.NumPages()), -1);
    m_lightmaps = std::move(maps);
    // The light engine's static lights follow the texels, their length first.
    int32_t lightBlock = 0;
    if (lightEngine && in.Read(lightBlock, "light-engine block") && lightBlock > 0 &&
        size_t(lightBlock) <= in.Left())
        lightEngine->Load(body->data() + (body->size() - in.Left()), lightBlock);
}

void cBspTree::CreateLightmapTextures()
{
    // The texture manager makes memory textures by name: each page's name is this tree's own.
    char name[64];
    if (textureManager)
        for (size_t page = 0; page < m_lightmaps.textures.size(); ++page)
        {
            std::snprintf(name, sizeof(name), "$lightmap%p.%d", static_cast<const void*>(this), int(page));
            m_lightmaps.textures[page] = textureManager->LoadTextureFromMemory(
                name, m_lightmaps.Page(int(page)), m_lightmaps.Width(), m_lightmaps.Height());
        }
    for (size_t s = 0; s < m_level.surfs.size(); ++s)
    {
        const tLightmapInfo& info = m_level.surfInfos[s].lightmap;
        const int64_t rect = int64_t(info.placement) + info.initialLightmap;
        m_level.surfs[s].lightmapTexture =
            info.placement == -1 || rect >= int64_t(m_lightmaps.rects.size())
                ? -1
                : m_lightmaps.textures[size_t(m_lightmaps.rects[size_t(rect)].page)];
    }
}

void cBspTree::ReleaseLightmaps()
{
    if (lightEngine && lightEngine->GetMap() == this) lightEngine->SetMap(nullptr);
    if (textureManager)
        for (int texture : m_lightmaps.textures)
            if (texture != -1) textureManager->DeleteTexture(texture);
    m_lightmaps = tBspLightmaps{};
}

int cBspTree::GetLightmapTexture(int page) const
{
    return page >= 0 && size_t(page) < m_lightmaps.textures.size() ? m_lightmaps.textures[size_t(page)] : -1;
}

void cBspTree::GetSurfaceColor(int surface, const tVect3& p, uint32_t& colour) const
{
    colour = 0xFFFFFFFFu;
    const tLightmapInfo& info = m_level.surfInfos[size_t(surface)].lightmap;
    const int64_t rect = int64_t(info.placement) + info.initialLightmap;
    if (info.placement == -1 || rect >= int64_t(m_lightmaps.rects.size())) return;
    const tBspLightmapRect& placement = m_lightmaps.rects[size_t(rect)];
    const tVect3 d = p - placement.origin;
    const int w = m_lightmaps.Width(), h = m_lightmaps.Height();
    const float fu = Dot(d, placement.sAxis) * float(w), fv = Dot(d, placement.tAxis) * float(h);
    // Truncated toward zero, so anything above -1 lands on the first texel; NaN fails both tests.
    if (!(fu > -1.0f && fu < float(w) && fv > -1.0f && fv < float(h))) return;
    const int u = int(fu), v = int(fv);
    colour = m_lightmaps.Page(placement.page)[size_t(v) * size_t(w) + size_t(u)] & 0x00FFFFFFu;
}
