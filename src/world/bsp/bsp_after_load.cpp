// The set-up after load: turns the records read from the map into a level that can be drawn and
// queried, step by step in a fixed order, each step under the load flags it needs.
#include "quorblet/bsp_neighbours.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/terrain.h"

#include <algorithm>

namespace
{
// Prepares a loaded level for use, with AfterLoad running the steps and the other methods doing
// one each. Kept chunks become sky and rain first; default visibility rows, static models,
// billboards, terrain and beziers follow, and shading and link pools come near the end. Load flags
// choose the rendering, static model, lightmap and geometry work, while inCompiler, inViewer and
// inReport switch further steps. The sky maker is shared by all trees and must be set before a
// load that renders, or the level gets no sky.
tSkyMaker s_skyMaker = nullptr;
constexpr int kLinkPoolRecords = 2048;
// The light that shades the world surfaces: the unit vector of (1, 2, 3).
const tVect3 kShadeLight{0.26726124f, 0.5345225f, 0.8017837f};

uint8_t ShadeOf(const _tPlane& plane)
{
    // Maps the cosine from -1..1 to 0..1 and holds it at half or above. A cosine of 0.5 gives 0.75
    // and is stored as 191; planes at right angles to the light or facing away from it give 127.
    const float shade = std::max((Dot(plane.normal, kShadeLight) + 1.0f) * 0.5f, 0.5f);
    return uint8_t(shade * 255.0f);
}
} // namespace

void cBspTree::SetSkyMaker(tSkyMaker maker)
{
    s_skyMaker = maker;
}

const std::vector<uint8_t>* cBspTree::KeptChunk(int id) const
{
    // Returns the first chunk with this id, or null. The pointer leads into m_level.keptChunks and
    // is good only while that list and the body stay unchanged.
    for (const auto& [kept, body] : m_level.keptChunks)
        if (kept == id) return &body;
    return nullptr;
}

void cBspTree::TakeKeptRecords(int loadFlags)
{
    TakeLightmaps();
    TakeBillboards();
    TakeProjectives();
    RegisterProjectiveTextures(loadFlags);
}

void cBspTree::CreateSky()
{
    const std::vector<uint8_t>* record = KeptChunk(CHUNK_SKY);
    if (!record || !s_skyMaker) return;
    m_sky.reset(s_skyMaker());
    // The chunk was checked to hold the whole record; what follows it is the writer's padding.
    if (m_sky) m_sky->Init(record->data(), SKY_RECORD_SIZE);
}

void cBspTree::CreateRain(bool render)
{
    const std::vector<uint8_t>* body = KeptChunk(CHUNK_RAIN);
    if (!body) return;
    m_rain = std::make_unique<cBspRain>();
    m_rain->SetMap(this);
    if (!m_rain->Load(body->data(), body->size(), render && !inCompiler))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "the level runs without its rain\n");
        m_rain.reset();
    }
}

void cBspTree::KeepRainBody()
{
    // Replaces the chunk's bytes with what the rain object saves now. If the rain failed to load,
    // m_rain is null and the body read from the map stays as it was.
    for (auto& [id, body] : m_level.keptChunks)
        if (id == CHUNK_RAIN && m_rain)
        {
            body.clear();
            m_rain->Save(body);
        }
}

void cBspTree::SetUpDefaultRows()
{
    tLeafPvs::maxModel = GetNumPvsModels();
    // Set bits mean visible, so the default row shows everything. m_defaultPvs points into these
    // two vectors: whoever resizes them must set its pointers again.
    m_allLeafs.assign(LeafRowBytes(), 0xFF);
    m_allModels.assign(ModelRowBytes(), 0xFF);
    m_defaultPvs.leafs = m_allLeafs.empty() ? nullptr : m_allLeafs.data();
    m_defaultPvs.models = m_allModels.empty() ? nullptr : m_allModels.data();
}

void cBspTree::SetUpTerrainVis()
{
    if (!m_terrain) return;
    // A grid of 33 points a side has 32 squares; at visibility level 2 that is 32 >> 2 = 8 cells a
    // side. Four terrain cells then give 4 * 8 * 8 = 256 visibility cells.
    const int cells = (m_terrain->GetGridSize() - 1) >> m_terrainVisLevel;
    m_terrainCells = m_terrain->GetCellCount() * cells * cells;
    m_terrain->SetPvsLevel(m_terrainVisLevel);
    m_terrain->SetPvs(nullptr);
}

void cBspTree::UnpackAllVis()
{
    const auto unpackAll = [this](tBspVis& vis, size_t rowBytes)
    {
        // Rows that are already unpacked are kept, so a second call does no harm to them.
        if (!vis.HasPacked() || vis.HasRows()) return;
        vis.rows.assign(m_level.leafs.size() * rowBytes, 0);
        for (size_t i = 0; i < m_level.leafs.size(); ++i)
        {
            size_t length = 0;
            const uint8_t* packed = vis.PackedRow(static_cast<int>(i), &length);
            UnpackVisRLE(vis.rows.data() + i * rowBytes, rowBytes, packed, length);
        }
    };
    unpackAll(m_level.vis, LeafRowBytes());
    unpackAll(m_level.modelVis, ModelRowBytes());
    // One bit per terrain cell, rounded up to whole bytes: 10 cells need 2 bytes. m_terrainCells
    // comes from SetUpTerrainVis, which must have run.
    unpackAll(m_level.terrainVis, (size_t(m_terrainCells) + 7) / 8);
    unpackAll(m_level.leafRVis, LeafRowBytes());
    unpackAll(m_level.modelRVis, ModelRowBytes());
    unpackAll(m_level.terrainRVis, (size_t(m_terrainCells) + 7) / 8);
}

void cBspTree::WarnAboutVis() const
{
    if (m_level.info.fullVis == 0)
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "[Warning]: BSP compiled with FAST VIS !\n");
    const struct
    {
        const tBspVis& vis;
        const char* what;
    } tables[] = {{m_level.vis, "leafs"}, {m_level.modelVis, "models"}, {m_level.terrainVis, "terrain"}};
    for (const auto& table : tables)
    {
        if (table.vis.HasRows())
            cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "[Warning]: BSP has unpacked %s vis!\n", table.what);
        else if (!table.vis.HasPacked())
            cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "[Warning]: BSP has no %s vis!\n", table.what);
    }
}

void cBspTree::SetUpShade()
{
    // ShadeOf gives at least 127, so a 0 that remains here belongs to a surface reached through
    // neither a leaf nor a brush.
    m_shade.assign(m_level.surfs.size(), 0);
    // Brushes are shared by the leaves around them: each is shaded once.
    std::vector<uint8_t> shaded(m_level.brushes.size(), 0);
    for (const tBspLeaf& leaf : m_level.leafs)
    {
        for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs; ++s)
            m_shade[size_t(s)] = ShadeOf(GetSurfPlane(s));
        for (int g = leaf.firstBrushGroup; g < leaf.firstBrushGroup + leaf.numBrushGroups; ++g)
        {
            const tBspBrushGroup& group = m_level.brushGroups[size_t(g)];
            for (int b = group.firstBrush; b < group.firstBrush + group.numBrushes; ++b)
            {
                if (shaded[size_t(b)]) continue;
                shaded[size_t(b)] = 1;
                const tBspBrush& brush = m_level.brushes[size_t(b)];
                for (int k = 0; k < brush.numSides; ++k)
                {
                    const int surface = m_level.brushSides[size_t(brush.firstSide) + k].surf;
                    if (surface >= 0) m_shade[size_t(surface)] = ShadeOf(GetSurfPlane(surface));
                }
            }
        }
    }
}

void cBspTree::SetLeafLevels(int node, int depth)
{
    // An explicit stack takes the place of recursion, so a deep tree cannot exhaust the call
    // stack.
    std::vector<std::pair<int, int>> stack{{node, depth}};
    while (!stack.empty())
    {
        const auto [n, d] = stack.back();
        stack.pop_back();
        for (int16_t child : m_level.nodes[size_t(n)].children)
        {
            // A positive child is a node and a negative one is a leaf stored as its complement: -1
            // is leaf 0 and -4 is leaf 3. Zero is skipped, since node 0 is the root and cannot be
            // a child.
            if (child > 0)
                stack.emplace_back(child, d + 1);
            else if (child != 0)
                m_leafLevels[size_t(~child)] = d;
        }
    }
}

void cBspTree::SetUpLeafLevels()
{
    m_leafLevels.assign(m_level.leafs.size(), 0);
    // Depth starts at 1, so a leaf directly under the root has level 1.
    if (!m_level.nodes.empty()) SetLeafLevels(0, 1);
    m_leafLevelStats = tLeafLevelStats{};
    long total = 0;
    for (int level : m_leafLevels)
    {
        m_leafLevelStats.min = std::min(m_leafLevelStats.min, level);
        m_leafLevelStats.max = std::max(m_leafLevelStats.max, level);
        total += level;
    }
    if (!m_leafLevels.empty()) m_leafLevelStats.average = float(total) / float(m_leafLevels.size());
}

void cBspTree::SetUpGeometry(int loadFlags)
{
    if (!m_level.nodes.empty()) SetParents(0, -1);
    SetUpShade();
    if (inViewer) SetUpLeafLevels();
    for (tBspLinkPools& pools : m_links)
    {
        pools.leafLinks.reserve(kLinkPoolRecords);
        pools.entityLeafs.reserve(kLinkPoolRecords);
        pools.cache.reserve(kLinkPoolRecords);
    }
    for (tDrawGroup& group : m_drawGroups)
        group = tDrawGroup{};
    if (loadFlags & LOAD_RENDER) LoadLevelShaders();
}

void cBspTree::AfterLoad(int loadFlags)
{
    const bool render = loadFlags & LOAD_RENDER, staticModels = loadFlags & LOAD_STATIC_MODELS;
    TakeKeptRecords(loadFlags);
    // Records the model counts as loaded, ahead of the static model steps below.
    m_savedModelCounts.resize(m_level.leafs.size());
    for (size_t i = 0; i < m_level.leafs.size(); ++i)
        m_savedModelCounts[i] = static_cast<int16_t>(m_level.leafs[i].numModels);
    if (render) CreateSky();
    CreateRain(render);
    if (render && m_grass && !m_grass->Init()) m_grass.reset();
    ResetModelDefs();
    if (!inCompiler) MoveCtbFlagsToDefs();
    SetUpDefaultRows();
    // Must come before UnpackAllVis, which sizes the terrain rows from the cell count worked out
    // here.
    SetUpTerrainVis();
    ReadStoredDebug();
    if (!inCompiler)
    {
        m_pvsCache = std::make_unique<cPvsCache>(this);
        m_pvsCache->Init();
    }
    if (staticModels)
    {
        InstanceStaticModels();
        ClassifyStaticModels();
        ApplyGroundProjective();
        if (!m_projectives.perModel.empty() && !inCompiler) SetUpStaticShaderTable();
        SetTreeTypes();
    }
    else
        MarkStaticModelPhysColl();
    if (render) CreateBillboardStream();
    if (!inCompiler && staticModels)
    {
        if (!m_billboards.kinds.empty())
            SetUpBillboards();
        else if (!inReport)
            ClearBillboardFlags();
    }
    MakeFlushBlocks();
    FindWaterRefModels();
    if (m_terrain)
    {
        m_terrain->AfterLoad(render && !inCompiler);
        m_terrain->SetReflectionHeight(m_level.waterReflectionHeight);
    }
    FillBezierIndexTables();
    SetUpBezierGeometry();
    if (!inCompiler)
    {
        SetUpBezierLevels();
        SetUpBezierPlanes();
    }
    for (size_t p = 0; p < m_level.beziers.size(); ++p)
        BezierSetEnableBits(int(p), -1);
    for (tSurfaceBsp& surf : m_level.surfs)
    {
        surf.drawOrder = -1;
        surf.flags |= 0x400;
    }
    if (loadFlags & LOAD_LIGHTMAPS) CreateLightmapTextures();
    // The compiler gets plain rows for direct access; elsewhere the tables stay as loaded, and
    // their state is merely logged.
    if (inCompiler)
        UnpackAllVis();
    else
        WarnAboutVis();
    if (loadFlags & LOAD_GEOMETRY) SetUpGeometry(loadFlags);
    SetCtbSizesFromDefs();
    if (!inCompiler) SetModelColours();
}
