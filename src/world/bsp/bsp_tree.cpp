// The level tree's life cycle, point location and small accessors.
#include "quorblet/bsp_tree.h"
#include "quorblet/light_engine.h"
#include "quorblet/path_finder.h"
#include "quorblet/terrain.h"

#include "quorblet/bsp_model.h"
#include "quorblet/bsp_neighbours.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/file_manager.h"
#include "world/bsp/bsp_map_io.h"
#include "world/bsp/bsp_terrain_lights.h"
#include "world/bsp/bsp_terrain_shadows.h"

#include <cmath>
#include <cstring>
#include <strings.h>

cBspTree* g_bsp = nullptr;

int cBspTree::inCompiler = 0;
int cBspTree::inViewer = 0;
int cBspTree::inReport = 0;
int cBspTree::useServer = 0;
uint16_t cBspTree::triFanIndexes[256 * 3];
// -1 matches no level from 0 to 3, so the first such choice in SetBezierDetail takes effect.
int cBspTree::bezierDetail = -1;
// Equals the value SetBezierDetail gives for level 2.
float cBspTree::bezierLodError = 1.0f / 480.0f;
int cBspTree::updateBezierLodError = 1;
float cBspTree::ctbCullSizeMul = 1.0f;
int cBspTree::updateCtb = 1;
int cBspTree::updateCtbInfo = 1;
int tLeafPvs::maxModel = 0;

namespace
{
// Indexed by chunk id, so the order is fixed by the ids. Several ids share the name
// CHUNK_OBSOLETE, so a name doesn't always lead back to one id.
const char* const kChunkNames[NUM_BSP_CHUNKS] = {"CHUNK_PLANES",
                                                 "CHUNK_NODES",
                                                 "CHUNK_LEAFS",
                                                 "CHUNK_BRUSHES",
                                                 "CHUNK_PORTALS",
                                                 "CHUNK_SHADERS",
                                                 "CHUNK_LIGHT",
                                                 "CHUNK_ENTITIES",
                                                 "CHUNK_ORIGIN",
                                                 "CHUNK_EAX",
                                                 "CHUNK_BRUSH_MODELS",
                                                 "CHUNK_PATH",
                                                 "CHUNK_INFO",
                                                 "CHUNK_OBSOLETE",
                                                 "CHUNK_PATHEXTRA",
                                                 "CHUNK_RAIN",
                                                 "CHUNK_EXTRA",
                                                 "CHUNK_FOG",
                                                 "CHUNK_NEWPATHGRID",
                                                 "CHUNK_ZONES",
                                                 "CHUNK_ENV",
                                                 "CHUNK_DRAWZONES",
                                                 "CHUNK_VIS_PACKED",
                                                 "CHUNK_TEXVECS_INFO",
                                                 "CHUNK_FOG_INFO",
                                                 "CHUNK_BEZIER",
                                                 "CHUNK_TERRAIN_GRASS",
                                                 "CHUNK_DEBUG",
                                                 "CHUNK_MODELS_VIS",
                                                 "CHUNK_VIS",
                                                 "CHUNK_INV_BRUSHES",
                                                 "CHUNK_MODELS",
                                                 "CHUNK_FOG_GROUPS",
                                                 "CHUNK_TER_VIS",
                                                 "CHUNK_BUMPMAP",
                                                 "CHUNK_OBSOLETE",
                                                 "CHUNK_OBSOLETE",
                                                 "CHUNK_SURFS",
                                                 "CHUNK_OCCLUDERS",
                                                 "CHUNK_OBSOLETE",
                                                 "CHUNK_COLORMAP_TERRAIN",
                                                 "CHUNK_BLEND_TERRAIN",
                                                 "CHUNK_DIRMAP",
                                                 "CHUNK_WATERREFLECTION",
                                                 "CHUNK_BILLBOARDS",
                                                 "CHUNK_OBSOLETE",
                                                 "CHUNK_OBSOLETE",
                                                 "CHUNK_OBSOLETE",
                                                 "CHUNK_PROJECTIVE",
                                                 "CHUNK_MODELPROJECTIVES",
                                                 "CHUNK_WATERMAP",
                                                 "CHUNK_MODELS_VIS_PACKED",
                                                 "CHUNK_TER_VIS_PACKED",
                                                 "CHUNK_RVIS_PACKED",
                                                 "CHUNK_MODELS_RVIS_PACKED",
                                                 "CHUNK_TER_RVIS_PACKED",
                                                 "CHUNK_SKY"};
} // namespace

const char* BspChunkName(int id)
{
    return id >= 0 && id < NUM_BSP_CHUNKS ? kChunkNames[id] : "UNKNOWN";
}

bool ReadPackedFile(const char* path, std::vector<uint8_t>& bytes)
{
    if (!fileManager) return false;
    cFile* file = fileManager->Open(path, 257);
    if (!file) return false;
    bytes.resize(static_cast<size_t>(file->GetSize()));
    // A short read makes the result false although bytes already has its full size, so a caller
    // must go by the result and not by the size. The file is closed either way.
    const bool whole = file->Read(bytes.data(), file->GetSize()) == file->GetSize();
    fileManager->Close(file);
    return whole;
}

cBspTree::cBspTree()
{
    // Each triangle joins vertex 0 to the next edge of the fan: n = 0 gives 0, 1, 2 and n = 1
    // gives 0, 2, 3. A fan of five vertices thus uses the first nine entries. The table is shared
    // by all trees, and each constructor writes the same values.
    for (int n = 0; n < 256; ++n)
    {
        triFanIndexes[n * 3] = 0;
        triFanIndexes[n * 3 + 1] = static_cast<uint16_t>(n + 1);
        triFanIndexes[n * 3 + 2] = static_cast<uint16_t>(n + 2);
    }
    // Free also sets the starting values, so a new tree and an emptied one are in the same state.
    Free();
}

// The order here protects borrowed pointers. The shadows and the light engine let go of the old
// adapters before these are destroyed, and the old terrain goes last because the adapters hold
// references to it. The pointer comparisons tell the tree's own adapters from ones set elsewhere,
// which are left in place when the terrain is only removed.
void cBspTree::SetTerrain(std::unique_ptr<cTerrain> terrain)
{
    // The shadows fall on the new terrain's drawn triangles; a receiver the game set stays unless a
    // terrain replaces it.
    if (m_terrainShadows == m_terrainDrawTris.get()) SetTerrainShadowReceiver(nullptr);
    m_terrainDrawTris = terrain ? MakeTerrainShadowReceiver(*terrain) : nullptr;
    if (m_terrainDrawTris) SetTerrainShadowReceiver(m_terrainDrawTris.get());
    // Likewise the light engine's spots and direction map.
    if (lightEngine && lightEngine->GetTerrain() == m_terrainLights.get()) lightEngine->SetTerrain(nullptr);
    m_terrainLights = terrain ? MakeTerrainLights(*terrain) : nullptr;
    if (lightEngine && m_terrainLights) lightEngine->SetTerrain(m_terrainLights.get());
    m_terrain = std::move(terrain);
    m_terrainLeaf = -2; // the new terrain has seen no visibility row yet
}

cBspTree::~cBspTree()
{
    Free();
}

// Runs from the constructor and the destructor as well, so each step has to cope with a tree that
// holds nothing.
void cBspTree::Free()
{
    // The cached indices and models go with the level, and what the managers hold for it back to them.
    InvalidateHitCache();
    ReleaseStaticModels();
    m_pathFinder.reset();
    ReleaseLevelShaders();
    ReleaseLightmaps();
    ReleaseBillboards();
    ReleaseProjectives();
    m_sky.reset();
    // Going through SetTerrain, and not just resetting the pointer, also detaches the terrain's
    // adapters from the shadows and the light engine.
    SetTerrain(nullptr);
    m_grass.reset();
    m_rain.reset();
    m_levelShadowTris.reset();
    m_terrainCells = 0;
    m_treeScale = 1.0f;
    m_bezierSurfs.clear();
    m_bezierVerts.clear();
    m_bezierAttrs.clear();
    m_bezierLevels.clear();
    m_bezierFirstLevel.clear();
    m_surfBezierPlane.clear();
    m_bezierPlanes.clear();
    ReleaseStaticSurfs();
    m_surfOrder.clear();
    for (tDrawGroup& group : m_drawGroups)
        group = tDrawGroup{};
    m_shade.clear();
    m_leafLevels.clear();
    m_flush = tBspFlushBlocks{};
    m_waterRefModels.clear();
    m_bushes.clear();
    m_numActiveBushes = 0;
    m_bushFrame = 1;
    m_wind = tBspWind{};
    m_bushSwingInv = m_underWaterBushSwingInv = 1.0f;
    // Entities are forgotten on both sides, 0 and 1, while the level they are linked into still
    // exists; the level is replaced further down.
    ForgetEntities(0);
    ForgetEntities(1);
    m_entWalkCursor = 65535;
    m_leafWalkCursor = -1;
    m_pvsCache.reset();
    m_level = tBspLevel{};
    m_level.info.lightSamples = -1;
    m_savedModelCounts.clear();
    m_allLeafs.clear();
    m_allModels.clear();
    m_defaultPvs = tLeafPvs{};
    m_levelTime = 0.0f;
    m_levelMs = 0;
    // From -1 the next IncSelectFrame reaches 0, which makes it clear the marks and size the brush
    // marks for whatever level is loaded by then.
    m_selectFrame = -1;
    m_drawFrame = 0;
    ForgetNodeLeafSpans();
    SizePass();
    m_debugStored = tDebugLists{};
    ClearInvBrushesSides();
    m_visCounts.clear();
    for (tDrawCallback& callback : m_callbacks)
        callback = nullptr;
    updateCtb = updateCtbInfo = updateBezierLodError = 1;
    cBspUsers::Reset();
}

// Keeps the two clocks in step, which is why Update and Reset come through here: 2.5 seconds are
// stored as 2.5 and 2500, and a fraction of a millisecond is dropped.
void cBspTree::SetTime(float t)
{
    m_levelTime = t;
    m_levelMs = static_cast<int>(t * 1000.0f);
}

void cBspTree::Update(float dt)
{
    SetTime(m_levelTime + dt);
}

// Returns a loaded level to its starting state without loading it again. Unlike Free it keeps the
// geometry, models and terrain, and undoes only what play changed.
void cBspTree::Reset()
{
    SetTime(0.0f);
    // Both sizes bound the loop, as the saved counts may be fewer than the leaves; a leaf without
    // a saved count keeps its present one.
    for (size_t i = 0; i < m_level.leafs.size() && i < m_savedModelCounts.size(); ++i)
        m_level.leafs[i].numModels = static_cast<uint16_t>(m_savedModelCounts[i]);
    // This is the bit BrushValidate sets to switch a brush off, so every brush is valid again.
    for (tBspBrush& brush : m_level.brushes)
        brush.flags &= ~0x40;
    for (tBspLeaf& leaf : m_level.leafs)
    {
        leaf.numWaterEnts = 0;
        // Slot 1 is the server side. Its list should be empty by now, so a head still set is
        // logged and cut; the link records themselves are dropped by ForgetEntities(1) further
        // down.
        if (leaf.entityLinkHeads[1] != -1)
        {
            cDebugSystem::SendToLog(LOG_CHANNEL_BSP,
                                    "[!] bsp->Reset(): unlinked entity on %s. forced unlink...\n", "server");
            leaf.entityLinkHeads[1] = -1;
        }
    }
    // Bent bushes would keep records that no longer count: all come to rest.
    for (tBspBush& bush : m_bushes)
        BushToRest(bush);
    m_numActiveBushes = 0;
    // Records left on the server side would be repointed by later removals: drop them all.
    ForgetEntities(1);
    InvalidateHitCache();
    m_entWalkCursor = 65535;
    m_leafWalkCursor = -1;
    for (tSurfaceBsp& surf : m_level.surfs)
    {
        surf.decalHead = -1;
        surf.flags &= ~0x200;
    }
    ResetDrawFrame();
    m_terrainLeaf = -2;
    ResetSelectFrame();
}

// Gives the number of a new selection pass, always 1 or more. An object stamped with the current
// number has been seen in this pass, and 0 is left to mean not seen yet.
int cBspTree::IncSelectFrame()
{
    // Reached on the first pass after Free or when the count turns negative. The marks must be
    // cleared with it, or an old stamp could equal a new number and the object would be passed
    // over.
    if (++m_selectFrame <= 0)
    {
        ResetSelectFrame();
        m_selectFrame = 1;
    }
    return m_selectFrame;
}

// Every kind of object that carries a stamp has to be cleared here together with the counter; a
// new kind that is left out could keep a stale number.
void cBspTree::ResetSelectFrame()
{
    m_selectFrame = 0;
    for (tBezierPath& patch : m_level.beziers)
        patch.selectFrame = 0;
    for (tBspInvBrush& brush : m_level.invBrushes)
        brush.selectFrame = 0;
    for (tBspModel& model : m_level.models)
        model.selectFrame = 0;
    // The brush stamps live beside the level and not in the brushes, so this also fits their array
    // to the number of brushes.
    m_brushSelectFrames.assign(m_level.brushes.size(), 0);
    // Entities are reached through their leaf links on both sides. One linked into several leaves
    // is cleared several times, which changes nothing.
    for (tBspLinkPools& pools : m_links)
        for (tBspLinkPools::tLeafLink& link : pools.leafLinks)
            link.entity->selectFrame = 0;
}

void cBspTree::SetBezierDetail(int detail)
{
    if (detail == bezierDetail) return;
    static constexpr float kPixels[4] = {200.0f, 350.0f, 480.0f, 600.0f};
    // Out-of-range levels are clamped before they index the table: 7 becomes 3 and gives an error
    // of 1/600, and -5 becomes 0 and gives 1/200.
    bezierDetail = detail < 0 ? 0 : detail > 3 ? 3 : detail;
    bezierLodError = 1.0f / kPixels[bezierDetail];
    updateBezierLodError = 1;
}

void cBspTree::SetParents(int node, int parent)
{
    // Iterative: the tree was checked to be a tree at load, but its depth is the file's to choose.
    std::vector<std::pair<int, int>> stack{{node, parent}};
    while (!stack.empty())
    {
        const auto [n, up] = stack.back();
        stack.pop_back();
        m_level.nodes[n].parent = static_cast<int16_t>(up);
        for (int16_t child : m_level.nodes[n].children)
        {
            // A positive child is a node and a negative one is a leaf stored as its complement, so
            // -1 is leaf 0 and -5 is leaf 4. 0 means no child: node 0 is the root and can't be
            // anyone's child.
            if (child > 0)
                stack.emplace_back(child, n);
            else if (child != 0)
                m_level.leafs[~child].parent = static_cast<int16_t>(n);
        }
    }
}

// Ignores case and returns the first match, or -1 for a null or unknown name. The length test
// refuses a name that fills or exceeds the stored field, which the bounded comparison alone would
// accept when only its first characters agree.
int cBspTree::FindBrushModel(const char* name) const
{
    if (!name) return -1;
    for (size_t i = 0; i < m_level.brushModels.size(); ++i)
        if (strncasecmp(m_level.brushModels[i].name, name, sizeof(m_level.brushModels[i].name)) == 0 &&
            std::strlen(name) < sizeof(m_level.brushModels[i].name))
            return static_cast<int>(i);
    return -1;
}

// Each call makes a new object, and the tree keeps no pointer to it here. It carries the name as
// the caller spelled it, which may differ in case from the stored one.
cBspModel* cBspTree::GetModel(const char* name) const
{
    const int record = FindBrushModel(name);
    if (record < 0) return nullptr;
    auto* model = new cBspModel(*this, record);
    model->SetName(name);
    return model;
}

const tAABB& cBspTree::GetBound() const
{
    // The result is a reference, so an empty level needs a box that outlives the call; it is built
    // once, on first use.
    static const tAABB kEmpty = []
    {
        tAABB box;
        box.Init();
        return box;
    }();
    return m_level.nodes.empty() ? kEmpty : m_level.nodes[0].bound;
}

// The const walk is a free function over the level alone, so it can be used without a tree; this
// method adds the query count.
int cBspTree::GetLeaf(const tVect3& p) const
{
    Count(BSP_QUERY_GET_LEAF);
    return BspLeafAt(m_level, p);
}

// Walks down from the root, one plane at a time, until a child is no longer a node. The result is
// -1 for a level without nodes and also for an empty child, since the complement of 0 is -1;
// callers must test for it before indexing leaves.
int BspLeafAt(const tBspLevel& level, const tVect3& p)
{
    if (level.nodes.empty()) return -1;
    int node = 0;
    for (;;)
    {
        const tBspNode& n = level.nodes[node];
        const _tPlane& plane = level.planes[n.plane];
        // An axis below 3 marks a plane square to that axis, where one coordinate replaces the
        // full dot product.
        const float value = plane.axis < 3
                                ? p[plane.axis]
                                : plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z;
        // A point exactly on the plane goes to the second child. With normal (0, 1, 0) and d = 10,
        // a height of 10.5 takes child 0, while 10 and 9 take child 1.
        const int child = n.children[value > plane.d ? 0 : 1];
        if (child <= 0) return ~child;
        node = child;
    }
}

int cBspTree::GetZone(const tVect3& p) const
{
    Count(BSP_QUERY_GET_ZONE);
    // Goes through the counting GetLeaf, so one zone query adds to both counters.
    const int leaf = GetLeaf(p);
    return leaf < 0 ? -1 : m_level.leafs[leaf].zone;
}

// The flag has the opposite sense of the argument: a set bit marks a brush as not valid. The index
// isn't checked, so it must be one of the level's brushes.
void cBspTree::BrushValidate(int i, int valid)
{
    if (valid)
        m_level.brushes[i].flags &= ~0x40;
    else
        m_level.brushes[i].flags |= 0x40;
}

// The two flag bits tell that the surface shows a lightmap other than its initial one. Going from
// initial 0 to 2 sets both, and going back to 0 clears them; asking for the current lightmap
// changes nothing.
void cBspTree::SetSurfLightmap(int i, int lightmap)
{
    tLightmapInfo& info = m_level.surfInfos[i].lightmap;
    if (info.currentLightmap == lightmap) return;
    info.currentLightmap = static_cast<uint8_t>(lightmap);
    if (lightmap != info.initialLightmap)
        m_level.surfs[i].flags |= 0x300;
    else
        m_level.surfs[i].flags &= ~0x300;
}

// -1 tells a tree without a visibility cache from one whose cache has had no hits yet; the misses
// below follow the same rule.
int cBspTree::GetPvsCacheHits() const
{
    return m_pvsCache ? m_pvsCache->GetHits() : -1;
}
int cBspTree::GetPvsCacheMisses() const
{
    return m_pvsCache ? m_pvsCache->GetMisses() : -1;
}
