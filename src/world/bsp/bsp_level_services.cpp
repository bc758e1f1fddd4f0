// Smaller services of the level for the game and its neighbours: water fog, zone portals,
// visibility bits, the point-light casting test between surfaces, removing static models from the
// leaves, the sky-box shaders and the reports.
#include "quorblet/bsp_neighbours.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/cmd_line.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_manager.h"
#include "quorblet/shader_manager.h"
#include "world/bsp/bsp_chunk_reader.h"
#include "world/bsp/bsp_segment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Gives callers narrow access to state the tree holds, and edits it in place. The water fog is one
// static record shared by every tree, while the other services work on m_level's flat arrays,
// where surfaces, leaves and lists refer to each other by index. PointCastSurf settles its answer
// with plane distances first and then uses EdgesSeparate from both surfaces in turn. The removal
// and clearing methods shorten lists or empty whole tables, and ReallocSounds rewrites the raw
// environment chunk kept from loading, since the sounds have no table here.
tBspWaterFog cBspTree::waterFog{0x2D7369u, -50.0f, 50.0f, 1};

namespace
{
// Distances inside this band count as touching the plane, so rounding on shared edges doesn't
// decide a casting test.
constexpr float kCastBand = BSP_EPSILON;
constexpr int kRemovalLeafs = 32;
} // namespace

// Each channel is masked to its low 8 bits, not clamped, so 300 is stored as 44. Red goes into
// bits 16 to 23: 45, 115, 105 gives 0x2D7369, the colour the record starts with.
void cBspTree::SetWaterFog(int red, int green, int blue, float start, float end, int on)
{
    waterFog.color = uint32_t(red & 0xFF) << 16 | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF);
    waterFog.start = start;
    waterFog.end = end;
    waterFog.on = on;
}

void cBspTree::GetWaterFog(int& red, int& green, int& blue, float& start, float& end, int& on)
{
    red = int(waterFog.color >> 16 & 0xFF);
    green = int(waterFog.color >> 8 & 0xFF);
    blue = int(waterFog.color & 0xFF);
    start = waterFog.start;
    end = waterFog.end;
    on = waterFog.on;
}

// Only bit 0 changes, which ReadZones sets for each portal at load; the other flag bits keep their
// values. An index outside the table is ignored.
void cBspTree::SetZonePortalState(int portal, int state)
{
    if (portal < 0 || size_t(portal) >= m_level.zonePortals.size()) return;
    if (state)
        m_level.zonePortals[size_t(portal)].flags |= 1;
    else
        m_level.zonePortals[size_t(portal)].flags &= ~1u;
}

// The caller's buffer must hold one row of LeafRowBytes() for each leaf. Without unpacked rows
// each bit is set, so every leaf reads as visible from every other.
void cBspTree::GetVisBits(uint8_t* bits) const
{
    const size_t bytes = m_level.leafs.size() * LeafRowBytes();
    if (m_level.vis.HasRows())
        std::memcpy(bits, m_level.vis.rows.data(), bytes);
    else
        std::memset(bits, 0xFF, bytes);
}

// Reads as many bytes from the caller as the level's rows hold. A level without rows stays without
// them, and the call has no effect.
void cBspTree::SetVisBits(const uint8_t* bits)
{
    if (m_level.vis.HasRows()) std::memcpy(m_level.vis.rows.data(), bits, m_level.vis.rows.size());
}

// Tries the planes through p and each edge of surface from. When no vertex of surface to lies more
// than the band on the negative side of one such plane, that plane parts the two and the answer is
// true. side is p's distance to from's plane; its sign turns the normals so that the test keeps
// its meaning from either side.
bool cBspTree::EdgesSeparate(const tVect3& p, int from, float side, int to) const
{
    const tSurfaceBsp& a = m_level.surfs[size_t(from)];
    const tVXBsp* va = m_level.surfVerts.data() + m_level.surfVertStarts[size_t(from)];
    const tSurfaceBsp& b = m_level.surfs[size_t(to)];
    const tVXBsp* vb = m_level.surfVerts.data() + m_level.surfVertStarts[size_t(to)];
    for (int i = 0; i < a.numVerts; ++i)
    {
        const tVect3& v0 = va[i].pos;
        const tVect3& v1 = va[(i + 1) % a.numVerts].pos;
        tVect3 n = Cross(p - v0, v0 - v1);
        const float length = std::sqrt(Dot(n, n));
        // Unit length makes the dot product below a distance that can be compared with the band;
        // the test avoids dividing by zero.
        if (length != 0.0f) n = n * (1.0f / length);
        if (side <= 0.0f) n = n * -1.0f;
        bool some = false;
        for (int k = 0; k < b.numVerts && !some; ++k)
            some = Dot(n, vb[k].pos - p) < -kCastBand;
        if (!some) return true;
    }
    return false;
}

// Returns 1 when b has a vertex beyond a's plane as seen from p, and no edge plane of either
// surface separates the two. A point within the band of a's plane sees a edge on and gets 0.
int cBspTree::PointCastSurf(const tVect3& p, int a, int b) const
{
    const _tPlane& planeA = GetSurfPlane(a);
    const float e = PlaneDist(planeA, p);
    if (std::fabs(e) < kCastBand) return 0;
    const tSurfaceBsp& surfB = m_level.surfs[size_t(b)];
    const tVXBsp* vb = m_level.surfVerts.data() + m_level.surfVertStarts[size_t(b)];
    bool across = false;
    for (int k = 0; k < surfB.numVerts && !across; ++k)
    {
        const float d = PlaneDist(planeA, vb[k].pos);
        across = e > 0.0f ? d < -kCastBand : d > kCastBand;
    }
    if (!across) return 0;
    if (EdgesSeparate(p, a, e, b)) return 0;
    // The same test with the roles exchanged: a's edges alone can miss a separation that b's edges
    // show. The side has to be measured again, against b's plane.
    if (EdgesSeparate(p, b, PlaneDist(GetSurfPlane(b), p), a)) return 0;
    return 1;
}

// Takes the model out of the lists of the leaves its bound touches. Its record stays in
// m_level.models, so the indices of the other models remain valid.
void cBspTree::RemoveStaticModel(int index)
{
    if (index < 0 || index >= m_level.numModels) return;
    int leafs[kRemovalLeafs];
    // Goes in as the room in leafs and comes back as the number of leaves found.
    int count = kRemovalLeafs;
    LeafsInBound(m_level.models[size_t(index)].bound, leafs, count);
    for (int l = 0; l < count; ++l)
    {
        tBspLeaf& leaf = m_level.leafs[size_t(leafs[l])];
        // The offset into leafLists turns the accessor's read-only pointer into a writable one.
        uint16_t* list = m_level.leafLists.data() + (LeafModels(leafs[l]) - m_level.leafLists.data());
        for (int k = 0; k < leaf.numModels;)
        {
            // The last entry fills the gap and k stays put, so the moved entry is tested too.
            // Removing 7 from 4, 7, 9 leaves 4, 9; the order of a list isn't kept in general.
            if (list[k] == index)
                list[k] = list[--leaf.numModels];
            else
                ++k;
        }
    }
}

void cBspTree::ClearModels()
{
    // Runs before the tables below are emptied, while the model records and shader lists still
    // exist.
    ReleaseStaticModels();
    m_level.modelDefs.clear();
    m_level.models.clear();
    m_level.modelXforms.clear();
    m_staticShaders.clear();
    m_defShaderSlots.clear();
    if (inCompiler && modelManager) modelManager->ClearCache();
    m_level.numModels = 0;
    m_level.numNonPvsModels = 0;
}

void cBspTree::ClearBrushModels()
{
    // An index of -1 marks a reference without a loaded shader. The shaders must be deleted before
    // the list holding their indices is cleared.
    for (tBspShaderRef& ref : m_level.brushModelShaders)
        if (ref.index != -1 && shaderManager) shaderManager->DeleteShader(ref.index);
    m_level.brushModelShaders.clear();
    m_level.brushModels.clear();
    std::erase_if(m_level.keptChunks, [](const auto& kept) { return kept.first == CHUNK_BRUSH_MODELS; });
}

// Cuts or extends the kept chunk to count entries and returns 1. A negative count or an entry that
// can't be read returns 0 before the chunk's contents are replaced.
int cBspTree::ReallocSounds(int count)
{
    if (count < 0) return 0;
    auto kept = std::find_if(m_level.keptChunks.begin(), m_level.keptChunks.end(),
                             [](const auto& chunk) { return chunk.first == CHUNK_ENV; });
    // Four zero bytes are a chunk with a count of 0, so a level without sounds can be extended the
    // same way.
    if (kept == m_level.keptChunks.end())
        kept = m_level.keptChunks.insert(kept, {CHUNK_ENV, std::vector<uint8_t>(4, 0)});
    // Each entry: kind, name length, name, position.
    const std::vector<uint8_t>& body = kept->second;
    cChunkReader in(body.data(), body.size());
    int32_t held = 0;
    in.ReadCount(held, 20, "environment sound");
    size_t end = 4;
    for (int32_t i = 0; i < std::min(held, count) && !in.Failed(); ++i)
    {
        int32_t kind = 0, nameLength = 0;
        in.Read(kind, "environment sound");
        in.ReadCount(nameLength, 1, "sound name");
        in.Skip(static_cast<size_t>(std::max(nameLength, 0)) + sizeof(tVect3), "sound entry");
        // Entries vary in length with their names, so the cut can only be found by walking them.
        // end is the offset just after the last entry kept.
        end = body.size() - in.Left();
    }
    if (in.Failed()) return 0;
    std::vector<uint8_t> resized(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(end));
    const int32_t stored = count;
    std::memcpy(resized.data(), &stored, sizeof(stored));
    // A new entry is 20 zero bytes: kind, a name length of 0, no name and a 12-byte position.
    // Going from 3 to 5 entries appends 40 bytes.
    resized.resize(resized.size() + static_cast<size_t>(std::max(0, count - held)) * 20, 0);
    kept->second = std::move(resized);
    return 1;
}

int cBspTree::GetSkyBoxShader(int face) const
{
    return m_sky ? m_sky->GetSkyBoxShader(face) : -1;
}

void cBspTree::ShaderReport() const
{
    if (command_line && command_line->Search("-debug", 0) != -1)
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "======================================\n");
}
