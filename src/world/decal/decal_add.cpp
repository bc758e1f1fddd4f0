// A hit on a world surface becomes decal fragments in the ring; the ring is drawn.
#include "quorblet/decal_world.h"

#include "quorblet/decal_materials.h"
#include "quorblet/render.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Turns a hit on a world surface into decal fragments and draws the ones held in the ring.
// AddDecal resolves the style through the surface's material, picks a size and a turn, and has the
// world project a square into a shared projection. The fragments are welded and handed to
// AddFragments, which stores those on surfaces of the same material, each with its own vertices
// and fan indices. A world and a material table must be set first, or AddDecal does nothing.
float DecalSize(const tDecalStyle& style, float scale)
{
    if (style.minSize == style.maxSize) return style.minSize * scale;
    // The roll covers 0 to 1 with both ends included, since the largest remainder is 32767. With
    // sizes 8 to 16 and scale 2, a roll of about 0.5 gives about 24.
    const float r = static_cast<float>(std::rand() % 32768) * (1.0f / 32767.0f);
    return (style.minSize + r * (style.maxSize - style.minSize)) * scale;
}

bool Finite(const tVect3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A fan over the fragment's n vertices (3n - 6 indices), turned so that it faces out of the
// surface under the device's default culling.
std::vector<uint16_t> FanIndices(int n)
{
    std::vector<uint16_t> indices;
    // n must be at least 3, which AddFragments checks. With n = 1 the count would be -3 and become
    // a huge size_t.
    indices.reserve(static_cast<size_t>(3 * n - 6));
    // Five vertices give (0, 2, 1), (0, 3, 2) and (0, 4, 3), which is 3 * 5 - 6 = 9 indices.
    for (int k = 0; k + 2 < n; ++k)
        indices.insert(indices.end(), {0, static_cast<uint16_t>(k + 2), static_cast<uint16_t>(k + 1)});
    return indices;
}
} // namespace

void cWorldDecalManager::AddDecal(int leaf, int surface, const tVect3& position, const tVect3& normal,
                                  int style, float scale, float angle)
{
    if (!m_pWorld || !m_pMaterials) return;
    if (leaf < 0 || leaf >= m_pWorld->GetNumLeafs() || surface < 0 || surface >= m_pWorld->GetNumSurfaces())
        return;
    // A style out of range is not refused but handed to the material as -1. What the material
    // answers, not the style asked for, is looked up and stored.
    if (style < -1 || style >= GetStyleCount()) style = -1;
    const int material = m_pWorld->GetSurfMaterial(surface);
    cMaterialBase* base = m_pMaterials->Get(material);
    if (!base) return;
    const int used = base->GetDecal(style);
    const tWorldDecalStyle* record = GetWorldStyle(used);
    if (!record) return;
    const float size = DecalSize(record->style, scale);
    // A style with random rotation ignores the caller's angle and takes a whole number from 0 to
    // 359.
    const float turn = record->style.randomRotation ? static_cast<float>(std::rand() % 360) : angle;
    // Zero, negative or not-a-number sizes and directions would give degenerate squares.
    if (record->style.shader < 0 || !(size > 0.0f) || !std::isfinite(size) || !Finite(position) ||
        !Finite(normal) || VectLenSquared(normal) == 0.0f || !std::isfinite(turn))
        return;
    tDecalSquare square{position,
                        normal,
                        record->style.texA,
                        record->style.texB,
                        record->style.texC,
                        record->style.texD,
                        size,
                        turn,
                        0};
    GetSurfaceColor(surface, position, square.colour);
    // The top byte is forced full whatever the surface colour holds there: 0x00204060 becomes
    // 0xFF204060.
    square.colour |= 0xFF000000u;
    tDecalProjection& projection = *m_pProjection;
    m_pWorld->ProjectDecal(leaf, surface, record->style.shader, square, projection);
    // Welding has to come before AddFragments, which copies the vertices out of the projection.
    WeldDecalFragments(projection);
    AddFragments(projection, material, used, position);
}

void cWorldDecalManager::AddFragments(const tDecalProjection& projection, int material, int style,
                                      const tVect3& position)
{
    // The style is used without a null check, so callers must pass one that GetWorldStyle knows,
    // as AddDecal has made sure.
    const int shader = GetWorldStyle(style)->style.shader;
    for (int f = 0; f < projection.count; ++f)
    {
        const tDecalFragment& fragment = projection.fragments[f];
        if (fragment.surface < 0 || fragment.surface >= m_pWorld->GetNumSurfaces() ||
            fragment.vertexCount < 3)
            continue;
        const int own = m_pWorld->GetSurfMaterial(fragment.surface);
        // The square may reach neighbouring surfaces, and pieces on another material are dropped.
        // The test for a negative value keeps two surfaces without a material, both -1, from
        // matching each other.
        if (own < 0 || own != material) continue;
        // The vertices are copied because the projection is shared and the next decal reuses it.
        // The fan's indices count from 0 within this copy.
        const tVXColor* first = projection.vertices + fragment.firstVertex;
        AddDecalData(fragment.leaf, fragment.surface, style, shader,
                     std::vector<tVXColor>(first, first + fragment.vertexCount),
                     FanIndices(fragment.vertexCount), position);
    }
}

void cWorldDecalManager::Draw()
{
    if (m_bEmpty || !render) return;
    for (int k = 0, position = m_nHead; k < m_nDecals; ++k, position = Next(position))
    {
        tDecal& decal = m_ring[static_cast<size_t>(position)];
        // An empty slot is skipped but still uses up one of the m_nDecals steps.
        if (decal.vertices.empty()) continue;
        render->SetShader(decal.shader);
        render->PushDynamicElements(decal.vertices.data(), static_cast<int>(decal.vertices.size()),
                                    decal.indices.data(), static_cast<int>(decal.indices.size()),
                                    RENDER_VERTEX_COLOR, RENDER_PRIMITIVE_TRILIST,
                                    static_cast<int>(decal.indices.size()) / 3, RENDER_BATCH_WORLD_SPACE);
    }
}
