// cBspTree: the loaded level. A binary space partition over planes, nodes and leaves with the
// world surfaces, brushes, zones, portals and visibility rows, read from a chunked map file and
// its portal file. The game owns the tree and stores it in g_bsp.
#pragma once

#include "quorblet/bsp_bushes.h"
#include "quorblet/bsp_entity_links.h"
#include "quorblet/bsp_flush.h"
#include "quorblet/bsp_model_records.h"
#include "quorblet/bsp_neighbours.h"
#include "quorblet/bsp_proj_surf.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_records.h"
#include "quorblet/bsp_render_records.h"
#include "quorblet/bsp_shadows.h"
#include "quorblet/bsp_users.h"
#include "quorblet/bsp_vis.h"
#include "quorblet/phys_level.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Everything a map file fills. Loading builds a fresh one and hands it to the tree only when the
// whole file was sound, so a failed load never leaves a level half read.
struct tBspLevel
{
    tBspInfo info{};
    tVect3 origin{0.0f, 0.0f, 0.0f};
    std::vector<_tPlane> planes;
    std::vector<tBspNode> nodes;
    std::vector<tBspLeaf> leafs;
    std::vector<uint16_t> leafLists;     // all leaves' portal, bezier, model, inv-brush lists
    std::vector<int32_t> leafListStarts; // per leaf: its first entry in leafLists
    std::vector<tSurfaceBsp> surfs;
    std::vector<tBspSurfInfo> surfInfos;
    std::vector<tVXBsp> surfVerts;
    std::vector<uint16_t> surfIndices;
    std::vector<int32_t> surfVertStarts;  // per surface, into surfVerts
    std::vector<int32_t> surfIndexStarts; // per surface, into surfIndices
    std::vector<tBspBrush> brushes;
    std::vector<tBspBrushSide> brushSides;
    std::vector<tBspBrushGroup> brushGroups;
    std::vector<tBspInvBrush> invBrushes;
    std::vector<int32_t> invBrushPlanes;
    std::vector<int32_t> invBrushPlaneStarts; // per invisible brush, into invBrushPlanes
    std::vector<tBspPortalLeaves> portalLeaves;
    std::vector<tBspShaderRef> shaders;
    std::vector<tBspZone> zones;
    std::vector<uint16_t> zoneLists;
    std::vector<tBspZoneLink> zoneLinks;
    std::vector<tBspZonerGroup> zonePortals;
    std::vector<tBspDrawZone> drawZones;
    std::vector<uint8_t> texVecs;  // 32-byte records, opaque
    std::vector<uint8_t> fogInfos; // 40-byte records, opaque
    int32_t numTexVecs = 0;
    int32_t numFogInfos = 0;
    tBspFog fog{0, -1.0f, -1.0f, 0};
    float waterReflectionHeight = 0.0f;
    std::string entities;
    bool hasEax = false;
    std::vector<uint8_t> eaxZones; // 136-byte records
    std::vector<uint8_t> eaxRefs;  // 20-byte records
    int32_t numEaxZones = 0;
    int32_t numEaxRefs = 0;
    std::vector<uint8_t> debugBody; // line, triangle and box lists, kept whole
    int32_t numModels = 0;          // models.size()
    int32_t numNonPvsModels = 0;
    std::vector<tBspModelDef> modelDefs;
    std::vector<tBspModel> models;
    std::vector<tBspModelXform> modelXforms;
    // Read from the brush-model chunk, which is also kept whole for saving.
    std::vector<tBspShaderRef> brushModelShaders;
    std::vector<tBspBrushModel> brushModels;
    std::vector<tBezierPath> beziers;
    std::vector<uint8_t> bezierTail; // row tables and points of every patch, kept whole
    // Taken from the tail at load: every patch's row surfaces and its grid of (rows + 1) rows of
    // points, patch after patch, with each patch's first entry.
    std::vector<int32_t> bezierRowSurfs;
    std::vector<int32_t> bezierFirstRow;
    std::vector<tVect3> bezierGrid;
    std::vector<int32_t> bezierFirstGridPoint;
    // Chunks whose records this tree keeps whole until their readers exist: id and body.
    std::vector<std::pair<int, std::vector<uint8_t>>> keptChunks;
    tBspVis vis, modelVis, terrainVis, leafRVis, modelRVis, terrainRVis;
    int32_t numTriangles = 0;
    // Portal file.
    std::vector<tBspPortal> portals;
    std::vector<tVect3> portalPoints;
    std::vector<tBspLeafHull> leafHulls;
    std::vector<uint16_t> leafHullLists;
};

// The leaf of a level's tree holding a point; -1 in solid space or for a level without nodes.
int BspLeafAt(const tBspLevel& level, const tVect3& p);

class cBspModel;
class cLightTerrain;
class cModelStatic;
class cRenderCamera;
class cPathFinderInterface;
class cRSD;
struct _tBox;

// The widest bezier row the index tables and column levels serve.
constexpr int BEZIER_MAX_COLUMNS = 16;
constexpr int BEZIER_MAX_POINTS = BEZIER_MAX_COLUMNS + 1;

// The fog under water: colour 0x00RRGGBB, start and end distances, on.
struct tBspWaterFog
{
    uint32_t color;
    float start;
    float end;
    int32_t on;
};

// A group of the surface draw order: its first position in the order and its length.
struct tDrawGroup
{
    int32_t start = 0;
    int32_t count = 0;
};

// A triangle of a bezier patch as the queries see it.
struct tBspTriangle
{
    tVect3 p[3];
};

// The query-user statistics are reached through the tree (cBspTree::LogIn, cBspTree::user ...).
class cBspTree : public cBspUsers
{
public:
    static int inCompiler;
    static int inViewer;
    static int inReport;
    static int useServer;
    static uint16_t triFanIndexes[256 * 3];
    static int bezierDetail;
    static float bezierLodError;
    static int updateBezierLodError;
    static float ctbCullSizeMul;
    static int updateCtb;
    static int updateCtbInfo;

    using tDrawCallback = void (*)();

    cBspTree();
    virtual ~cBspTree();
    cBspTree(const cBspTree&) = delete;
    cBspTree& operator=(const cBspTree&) = delete;

    // 1 on success; on any failure 0, with a log line naming the chunk, and the tree empty.
    int Load(const char* path, int loadFlags, int fromPack = 0);
    // Only inside the compiler. 1 when the map (and with SAVE_PORTALS the portal file) was written.
    int Save(const char* path, int saveFlags);
    // Logs the build report of a map file.
    void Check(const char* path);

    void Free();
    void Reset();
    void Update(float dt);

    int GetLeaf(const tVect3& p) const;
    int GetZone(const tVect3& p) const;
    // The empty box while the tree holds no nodes.
    const tAABB& GetBound() const;
    int GetLeafContent(int i) const { return m_level.leafs[i].content; }
    int GetNumLeafs() const { return static_cast<int>(m_level.leafs.size()); }
    int GetNumZones() const { return static_cast<int>(m_level.zones.size()); }
    int GetNumPortals() const { return static_cast<int>(m_level.portalLeaves.size()); }
    int GetNumBrushes() const { return static_cast<int>(m_level.brushes.size()); }
    const tBspBrush& GetBrush(int i) const { return m_level.brushes[i]; }
    int IsBreakable(int i) const { return m_level.brushes[i].flags & 0x20; }
    int BrushValid(int i) const { return !(m_level.brushes[i].flags & 0x40); }
    // A broken brush (valid 0) is passed by queries that do not permit its flag 0x40; Reset mends it.
    void BrushValidate(int i, int valid);
    int GetNumSurfaces() const { return static_cast<int>(m_level.surfs.size()); }
    int GetSurfShader(int i) const { return m_level.surfs[i].shader; }
    const _tPlane& GetSurfPlane(int i) const { return m_level.planes[m_level.surfs[i].plane]; }
    int GetSurfBspShader(int i) const { return m_level.surfInfos[i].bspShader; }
    const tLightmapInfo& GetSurfLightmapInfo(int i) const { return m_level.surfInfos[i].lightmap; }
    int GetSurfLightmap(int i) const { return m_level.surfInfos[i].lightmap.currentLightmap; }
    void SetSurfLightmap(int i, int lightmap);
    int GetNumPvsModels() const { return m_level.numModels - m_level.numNonPvsModels; }
    float GetTime() const { return m_levelTime; }
    void SetTime(float t);
    // Multiplies every stored length of the level by s.
    void Scale(float s);
    // Detail 0 to 3 (clamped) sets the bezier error bound.
    static void SetBezierDetail(int detail);
    static float GetBezierLodError() { return bezierLodError; }
    static float GetCtbCullSizeMul() { return ctbCullSizeMul; }

    // Bezier level of detail. The threshold table follows the error bound and the view's field of
    // view (degrees); the level draw rebuilds it when either changed.
    static void SetBezierLodError(float error);
    void UpdateBezierLodError(float fov);
    // The square root of the largest middle-column deviation of all patches; 0 without patches.
    float GetBezierMaxError() const;
    // Picks the patch's columns for the viewer and rebuilds its surfaces when they change.
    void BezierUpdate(int patch, const tVect3& viewer);
    // Rebuilds the patch's surfaces for the columns whose bits are set (columns 0 and the last are
    // always wanted by the callers); the same bits again rebuild nothing.
    void BezierSetEnableBits(int patch, int bits);
    // The error level of an inner column (1 to points per row - 2).
    int GetBezierColumnLevel(int patch, int column) const;
    // The generated geometry of a patch surface; null for other surfaces.
    const tVXBsp* GetBezierSurfVerts(int surface, int& numVerts, int& numIndices,
                                     const uint16_t*& indexes) const;
    // The plane of a patch surface's first triangle; the level's plane 0 for other surfaces.
    const _tPlane& GetBezierSurfPlane(int surface) const;
    // Ascending table t: the index of value between lo and hi as the level's tables search it.
    static int BinarySearchFloat(const float* table, float value, int lo, int hi);
    static uint16_t bezierCapIndexes[2][BEZIER_MAX_COLUMNS * 3]; // normal, reversed winding
    static uint16_t bezierRowIndexes[2][BEZIER_MAX_COLUMNS * 6];

    // The set-up after load.
    // Makes the sky of levels with a sky record (render loads); null runs without one.
    static void SetSkyMaker(tSkyMaker maker);
    const cSky* GetSky() const { return m_sky.get(); }
    // Every surface once: sky-and-flagged, sky, opaque, blended then water groups.
    const std::vector<int32_t>& GetSurfOrder() const { return m_surfOrder; }
    // Group 0 flagged by shader and surface, 1 sky, 2 opaque, 3 blended and water.
    const tDrawGroup& GetDrawGroup(int group) const { return m_drawGroups[group]; }
    // The light a surface gets from the fixed shade direction, 128 to 255; 0 for a surface of no leaf.
    int GetSurfShade(int surface) const { return m_shade.empty() ? 0 : m_shade[size_t(surface)]; }
    int GetLeafLevel(int leaf) const { return m_leafLevels.empty() ? 0 : m_leafLevels[size_t(leaf)]; }
    int GetLightmapTexture(int page) const;
    const tBspLightmaps& GetLightmaps() const { return m_lightmaps; }
    const tBspBillboards& GetBillboards() const { return m_billboards; }
    const tBspProjectives& GetProjectives() const { return m_projectives; }
    const std::vector<tBspStaticShader>& GetStaticShaders() const { return m_staticShaders; }
    // The static-model shader table slots of a definition's makeup shaders.
    const std::vector<int>& GetDefShaderSlots(int def) const { return m_defShaderSlots[size_t(def)]; }
    const tBspFlushBlocks& GetFlushBlocks() const { return m_flush; }
    const std::vector<int16_t>& GetWaterRefModels() const { return m_waterRefModels; }
    int GetBillboardShader() const { return m_billboardShader; }
    int GetLightMapShader() const { return m_lightMapShader; }
    int GetInvBrushShader() const { return m_invBrushShader; }
    const cRSD* GetBillboardStream() const { return m_billboardStream; }

    // Distance classes of static models.
    static void SetCtbCullSizeMul(float mul);
    // |size| for the first definition of the name (without case); below 0 its models show only far
    // away. Logged and ignored for a name no definition has.
    void SetCtbCullSize(const char* name, float size);
    // Rebuild the classes when a cull size changed, and the limits when the classes or the field of
    // view (degrees) did; the level draw calls them.
    void UpdateCtbInfo();
    void UpdateCtb(float fov);
    float GetTreeScale() const { return m_treeScale; }
    const float* GetCtbClasses() const { return m_ctbClasses; }
    // Squared {far, near} limits of a class, in squared cells.
    const int32_t* GetCtbLimits(int cls) const { return m_ctbLimits[cls]; }
    // Squared cell distance of the camera (x 10, truncated) from the model's centre less its radius.
    int64_t CtbDistanceSq(int model, const tVect3& camera) const;
    // The fade alpha a classed model gets at the camera (255 for unclassed ones), -1 when culled.
    int CtbFadeAlpha(int model, const tVect3& camera) const;
    // The static-model draw callback: applies the model's projective to the shader it draws.
    static void DrawModelCallback(cModelStatic* model, int shader);
    // Starts a flush: no projective is taken as applied, and the three counters are zeroed.
    void BeginModelProjectives();
    // Callbacks, projective changes and texture swaps since BeginModelProjectives.
    int GetProjectiveStat(int i) const { return m_projectiveStats[i]; }

    // Level services.
    static tBspWaterFog waterFog;
    static void SetWaterFog(int red, int green, int blue, float start, float end, int on);
    static void GetWaterFog(int& red, int& green, int& blue, float& start, float& end, int& on);
    void SetZonePortalState(int portal, int state);
    // numLeafs rows of LeafRowBytes: the unpacked leaf rows, or all ones without them.
    void GetVisBits(uint8_t* bits) const;
    void SetVisBits(const uint8_t* bits);
    // The lightmap texel under p on the surface (top byte cleared); white without a lightmap or
    // off the page.
    void GetSurfaceColor(int surface, const tVect3& p, uint32_t& colour) const;
    // 1 when, seen from the point, surface a can shade surface b.
    int PointCastSurf(const tVect3& p, int a, int b) const;
    int DirCastSurf(const tVect3&, int, int) const { return 0; }
    // Takes the static model out of the model lists of (at most 32 of) the leaves its bound
    // touches; Reset restores them.
    void RemoveStaticModel(int index);
    void ClearModels();
    // Releases the brush-model records and their shaders: "~" names find nothing afterwards and
    // a saved map holds no brush models.
    void ClearBrushModels();
    // Makes the level's environment-sound entries (the map's ENV chunk) count long: entries past it
    // are dropped, new ones are empty; the stored count always equals the entries. 0 when the
    // entries held cannot be read (they are left as they were).
    int ReallocSounds(int count);
    int GetSkyBoxShader(int face) const;
    void Report() const {}
    void ShaderReport() const;

    int GetNumBrushModels() const { return static_cast<int>(m_level.brushModels.size()); }
    // The brush model record of the name ('~' first), compared without case; -1 when none.
    int FindBrushModel(const char* name) const;

    int GetNumStaticModels() const { return m_level.numModels; }
    const tBspModel& GetStaticModel(int i) const { return m_level.models[i]; }
    // The model instanced for static model i at load (LOAD_STATIC_MODELS); null without one.
    cModelStatic* GetModelStatic(int i) const;
    int IsBush(int i) const { return m_level.models[i].flags & 2; }
    int IsTree(int i) const { return m_level.models[i].flags & 4; }
    int GetTreeType(int i) const { return m_level.modelDefs[m_level.models[i].def].treeType; }
    // A new brush model of the record whose name ('~' first) equals name without case; null when
    // no record has it. The caller owns the model.
    cBspModel* GetModel(const char* name) const;

    // The level's path finder, made from its area path data (chunk 18, read with LOAD_PATH) or
    // else its grid path graph (chunks 11 and 14); null when the map has none or its data were
    // refused. The level owns it.
    cPathFinderInterface* GetPathFinder() const { return m_pathFinder.get(); }

    // Trees and bushes. Marks the definitions named in the table (bush when lowBush <= type <=
    // highBush, else tree) and sets up the bushes; load marks them from definition properties.
    void SetTreeTypes(const tTreeType* types, int count, int lowBush, int highBush);
    int GetNumBushes() const { return static_cast<int>(m_bushes.size()); }
    const tBspBush& GetBush(int i) const { return m_bushes[i]; }
    // The record of a bent bush; null at rest.
    const tActiveBush* GetActiveBush(int bush) const;
    // Once a frame: swings untouched bushes back, bringing those past their restore time to rest.
    void BeginBushesUpdate();
    // For each entity that moves: bends the bushes in its leaves it pushes. With box (the entity's
    // oriented box) the bend follows how deep the box reaches into the bush, else the distance.
    void UpdateBushes(const tBspEntityLinks* entity, const _tBox* box, const tVect3* dir, float extraDepth);
    // The bushes touched since BeginBushesUpdate, at most capacity.
    void EndBushesUpdate(int* list, int& count, int capacity) const;
    // The wind that sways bushes. A turn of its horizontal direction marks every bush's model with
    // 0x8000 for re-evaluation; non-finite wind is ignored.
    void SetWind(const tVect3& wind);
    const tBspWind& GetWind() const { return m_wind; }
    // Bush swing periods: 1/mul is stored (0 for 0), the period is its reciprocal.
    void SetBushSwingSpeedMul(float mul);
    void SetUnderWaterBushSwingSpeedMul(float mul);
    // The rotation the bush's model is drawn with at the level time: its rest rotation with the
    // upright row bent by its push and swayed under water or by the wind. 0 (rotation untouched)
    // for a bush at rest in still air.
    int GetBushSway(int bush, m3x3& rotation) const;

    int ZonePortalOpened(int i) const { return m_level.zonePortals[i].flags & 1; }

    // The queries stamp what they visit with the select frame; a wrapped frame clears the stamps.
    int IncSelectFrame();
    void ResetSelectFrame();
    int GetSelectFrame() const { return m_selectFrame; }

    void SetDrawAfterEntityCallback(tDrawCallback f) { m_callbacks[0] = f; }
    void SetDrawBeforeGrassCallback(tDrawCallback f) { m_callbacks[1] = f; }
    void SetDrawAfterGrassCallback(tDrawCallback f) { m_callbacks[2] = f; }
    void SetDrawAfterSkyCallback(tDrawCallback f) { m_callbacks[3] = f; }
    void SetDrawAfterTerrainCallback(tDrawCallback f) { m_callbacks[4] = f; }
    tDrawCallback GetDrawAfterEntityCallback() const { return m_callbacks[0]; }
    tDrawCallback GetDrawBeforeGrassCallback() const { return m_callbacks[1]; }
    tDrawCallback GetDrawAfterGrassCallback() const { return m_callbacks[2]; }
    tDrawCallback GetDrawAfterSkyCallback() const { return m_callbacks[3]; }
    tDrawCallback GetDrawAfterTerrainCallback() const { return m_callbacks[4]; }

    // The frame draw. Draw switches: each is read as a boolean; SetDrawFlags stores the word
    // masked with the switch's bit into it.
    static int useLightmap, useTextures, showSky, drawSky, drawBound, drawCache, drawRain, drawAfterEtity;
    static int drawGrass, drawTerrain, drawDetail, drawPortals, drawZonePortals, drawBrushGroups;
    static int drawInvisible, drawLeafs, drawOccluders, drawNonCollide, drawMirrors, drawModels, drawEnts;
    static int drawNormals, useMark, useVis, usePortals, useFlush, useOccluders, drawBezier, lockSurfs;
    static int lockSky, drawUnderWaterReflection, drawBillboards;
    static constexpr uint32_t DEFAULT_DRAW_FLAGS = 0x8FDE07CFu;
    // The word the profiler draws with.
    static constexpr uint32_t PROFILE_DRAW_FLAGS = 0x8FDE074Fu;
    static uint32_t GetDrawFlags();
    static void SetDrawFlags(uint32_t flags);
    // Bit 0 off: only the debug pass; 0x4, 0x8, 0x10, 0x20, 0x1000 pick debug views.
    static int drawmode;
    static uint32_t modelSkipFlags, leafSkipFlags;
    static int forceWaterFog;
    static int drawInvisibleEnts;
    static float drawInvisibleDist;
    static int triCount[3];
    static void SetUnderWaterCullDistance(int on, float distance);
    static void GetUnderWaterCullDistance(int& on, float& distance);

    // Draws the level for render's camera: the water-reflection pass when it applies, then the
    // main pass.
    void Draw();
    // Draw with usePortals forced on.
    void DrawZones();
    int InMirror() const { return m_inReflection || m_passDepth; }
    int GetNumVisModels() const { return m_numVisModels; }
    int GetNumVisEnts() const { return m_numVisEnts; }
    void SetSun(tBspEntityLinks* sun) { m_sun = sun; }
    tBspEntityLinks* GetSun() const { return m_sun; }
    int GetDrawFrame() const { return m_drawFrame; }
    void IncDrawFrame();
    void ResetDrawFrame();
    // Continues counting from a frame kept elsewhere (a restored view); negative frames count as 0.
    void SetDrawFrame(int frame) { m_drawFrame = frame < 0 ? 0 : frame; }
    const tBspFlush& GetFlush() const { return m_pass; }
    // The leaves the last pass saw, in marking order.
    int GetNumVisLeafs() const { return m_pass.numVisLeafs; }
    // Neighbours of the draw that come from other rooms; null leaves them out.
    void SetGrass(std::unique_ptr<cTerrainGrass> grass) { m_grass = std::move(grass); }
    cTerrainGrass* GetGrass() const { return m_grass.get(); }
    void SetRain(std::unique_ptr<cBspRain> rain) { m_rain = std::move(rain); }
    cBspRain* GetRain() const { return m_rain.get(); }

    // Projected shadows on the level's world surfaces and, while drawTerrain is on, the terrain's
    // receiver (SetTerrain installs one over the terrain's drawn triangles; a game may set its own,
    // null for none). Each call counts one query of its kind.
    void CircleShadow(const tVect3& centre, float radius, float depth, float alpha, int shader, float lift);
    void BoxShadow(const _tBox& box, float grow, float drop, float depth, float alpha, int shader,
                   float lift);
    void DirShadow(const tVect3& dir, float reach, const tAABB& bound, tShadowData& data, int withGeometry,
                   float intensity, float lift);
    void PointShadowFake(const tVect3& lightPos, float range, const tAABB& bound, tShadowData& data,
                         int withGeometry, float lift);
    void SetTerrainShadowReceiver(cShadowReceiver* receiver);
    // The shadow maker with this frame's receivers.
    cBspShadows& Shadows();
    void UpdateTerrain(int leaf, const tVect3* pos);

    // Marking of a pass: each node knows the span of leaf numbers below it, so that the walk
    // leaves subtrees without a potentially visible leaf before any plane test.
    void MarkLeafs(tBspFlush& pass, const tCFrustum& frustum, uint32_t mask);
    void BuildNodeLeafSpans();
    // Makes the next marking find the spans afresh (a new tree).
    void ForgetNodeLeafSpans();
    // node: a node index (0 the root) or the complement of a leaf.
    void MarkLeafsRec(int node, tBspFlush& pass, const tCFrustum& frustum, uint32_t mask);
    void MarkModels(tBspFlush& pass, const tCFrustum& frustum, uint32_t modeMask);
    void MarkEnts(tBspFlush& pass, const tCFrustum& frustum);
    void MarkSimple(tBspFlush& pass, const tCFrustum& frustum);
    // The marked world surfaces of positions first .. end - 1 of the surface draw order.
    void FlushSurfs(tBspFlush& pass, int first, int end);
    void PushSurf(int surface);
    bool StaticSurfsReady();
    void BuildStaticSurfs();
    void ReleaseStaticSurfs();
    void DrawStaticSurfs();
    void FlushBillboards(tBspFlush& pass);
    void FlushBillboards(tBspFlush& pass, int kind, int first, int count, int customTexture);
    // The eight corners of an instance's two quads, as the billboard flush builds them.
    void BillboardQuads(int kind, int model, tVect3 (&corners)[8]) const;

    // Debug drawing, flushed at the end of every pass.
    static constexpr int MAX_DEBUG_ITEMS = 2048;
    void AddDebugLine(const tVect3& a, const tVect3& b, uint32_t colour);
    void AddDebugTri(const tVect3& a, const tVect3& b, const tVect3& c, uint32_t colour);
    void AddDebugAABB(const tAABB& box, uint32_t colour);
    void AddStaticDebugLine(const tVect3& a, const tVect3& b, uint32_t colour);
    void AddStaticDebugTri(const tVect3& a, const tVect3& b, const tVect3& c, uint32_t colour);
    void AddStaticDebugAABB(const tAABB& box, uint32_t colour);
    void DrawHitCache();
    // The leaf's hull from the portal file, outlined in white.
    void DrawLeafHull(int leaf);
    // The side polygons of every invisible brush, then of every brush, for DrawInvisible.
    void GenerateInvBrushesSides();
    void ClearInvBrushesSides();
    // The colour of a leaf that can see that many triangles in the visibility-cost view.
    static uint32_t VisCountColour(int count);
    // Times the draw from a point in every leaf in 16 directions; writes the times to path.
    void DrawProfile(const char* path, float height, int repeats);

    // A view through a zone portal: 1 with out filled when the portal is seen through in.
    int ClipZoner(const tVect3& eye, const tFrustum& in, const tBspZonerGroup& portal, int flip,
                  tFrustum& out);
    // One mirrored pass through the zone portal's plane, drawn from its linked leaves at depth + 1
    // (odd depths reverse culling); depth is that of the pass it is seen from. 0 at depth < 0.
    int DrawMirror(const tFrustum& frustum, const tBspZonerGroup& portal, int startZone, int depth,
                   float value);

    int GetPvsCacheHits() const;
    int GetPvsCacheMisses() const;
    const tBspLevel& Level() const { return m_level; }
    // The builder fills the level in memory, then saves it.
    tBspLevel& EditLevel() { return m_level; }
    // The level's terrain; null when it has none.
    cTerrain* GetTerrain() const { return m_terrain.get(); }
    // The builder's terrain, saved with the level, or a drawing stand-in; null for none.
    void SetTerrain(std::unique_ptr<cTerrain> terrain);

    // Visibility.
    tLeafPvs GetLeafPvs(int leaf, bool withModels) const;
    void GetLeafPvs(tLeafPvs& pvs, int leaf, bool withModels) const;
    void GetPvs(tLeafPvs& pvs, const tVect3& p, bool withModels) const;
    void MergePvs(uint8_t* destLeafs, uint8_t* destModels, const tLeafPvs& source) const;
    void CopyPvs(uint8_t* destLeafs, uint8_t* destModels, const tLeafPvs& source) const;
    void VisUpdateFog();
    size_t LeafRowBytes() const { return (m_level.leafs.size() + 7) / 8; }
    size_t ModelRowBytes() const { return (static_cast<size_t>(GetNumPvsModels()) + 7) / 8; }
    const tLeafPvs& GetDefaultPvs() const { return m_defaultPvs; }

    int LoadPrtFile(const char* mapPath, int fromPack);

    // The leaf lists of a leaf: portals, bezier patches, static models, invisible brushes.
    const uint16_t* LeafPortals(int leaf) const;
    const uint16_t* LeafBeziers(int leaf) const;
    const uint16_t* LeafModels(int leaf) const;
    const uint16_t* LeafInvBrushes(int leaf) const;

    // What the segment start + dir * length hits first. 1 hit (hit filled), 0 nothing, -1 the
    // start lies inside a brush, invisible brush or tested model box (hit untouched), 2 a world
    // hit whose surface was asked for and not found. Non-finite arguments hit nothing.
    int RayHit(const tVect3& start, const tVect3& dir, float length, tRayHitInfo& hit, uint32_t flags);
    // As RayHit for in; out gets where the ray leaves the hit wall, brush or patch (kind -1 when
    // there is nothing to tell).
    int RayHit(const tVect3& start, const tVect3& dir, float length, tRayHitInfo& in, tRayHitInfo& out,
               uint32_t flags);
    // The first sky surface (flag 0x1) the segment crosses, in leaf and surface order.
    int RayHitSky(const tVect3& start, const tVect3& dir, float length, tVect3& point, tVect3& normal) const;
    // A sky surface of the last leaf the segment reaches, met by the line through start along dir.
    int RayHitLastSky(const tVect3& start, const tVect3& dir, float length, tRayHitInfo& hit);
    // Casts with RAY_VISITED_LEAFS append the leaves they enter here, at most capacity of them.
    void SetVisitedLeafList(int* list, int capacity);
    int GetNumVisitedLeafs() const { return m_visitedCount; }

    // 1 when no solid space lies between a and b.
    int Point2Point(const tVect3& a, const tVect3& b);
    // 1 when nothing the flags select blocks the segment. Past 1024 leaves it reports blocked.
    int Point2Point(const tVect3& a, const tVect3& b, uint32_t flags);
    // The leaves along the segment in segment order, at most capacity; returns the count.
    int RayHitLeafs(const tVect3& a, const tVect3& b, int* list, int capacity) const;
    // 1 when the segment crosses the surface (either side), with the point and normal when asked.
    int RayHitSurf(const tVect3& a, const tVect3& b, int surface, tVect3* point, tVect3* normal) const;
    // The surfaces the segment crosses, at most capacity; returns the count.
    int RayHitSurfs(const tVect3& a, const tVect3& b, int* list, int capacity);

    // Bound and point queries. Lists take their capacity in count (or capacity) and return what
    // they wrote; nothing is written past the capacity.
    void LeafsInBound(const tAABB& box, int* list, int& count) const;
    // Calls back for each leaf whose bound overlaps the box until the callback returns 0 (then 0).
    int UserLeafsInBound(const tAABB& box, int (*callback)(int leaf, void* data), void* data) const;
    void BreakableInBound(const tAABB& box, int* list, int& count) const;
    // The linked entities whose bound overlaps the box, each once; AIsInBound only those flagged
    // as AI.
    void EntsInBound(const tAABB& box, tBspEntityLinks** list, int& count);
    void AIsInBound(const tAABB& box, tBspEntityLinks** list, int& count);
    void ModelsInBound(const tAABB& box, int* list, int& count);
    int SurfsInBound(const tAABB& box, int* list, int capacity);
    // 1 when the point lies in solid space, inside a brush or an invisible brush the flags permit.
    int PointInSolid(const tVect3& p, uint32_t flags) const;
    // 1 (water) inside the brush model of a water entity, else the leaf's content; 0 outside the
    // level.
    int GetContent(const tVect3& p) const;
    // The first water entity (KIND_WATER with a brush model) of p's leaf whose model holds p.
    tBspEntityLinks* GetWaterEntity(const tVect3& p) const;
    // Surfaces in the box seen from a light at p: in p's visible leaves, facing p.
    int LightSurfsInBound(const tAABB& box, const tVect3& p, int* list, int capacity);
    // 0 dry, 1 submerged, 2 partly, with the water height, for a box of a linked entity: water
    // leaves and the parts of water entities' brush models in its leaves.
    int EntInWater(const tBspEntityLinks* entity, const tAABB& box, float& height) const;
    // 1 when a leaf of b is visible from a leaf of a.
    int EntSeeEnt(const tBspEntityLinks* a, const tBspEntityLinks* b) const;
    // At the first leaf pair that sees each other: whether the flags let the eyes see each other.
    int EntSeeEnt(const tBspEntityLinks* a, const tVect3& eyeA, const tBspEntityLinks* b, const tVect3& eyeB,
                  uint32_t flags);

    // Entity links of the side useServer selects: an entity relinks after it moves, and is
    // cleared before it goes away. An entity is always updated and cleared with the same side.
    void UpdateEntity(tBspEntityLinks* entity);
    void ClearEntity(tBspEntityLinks* entity);
    // Walks over a leaf's entities and an entity's leaves (null / -1 at the end).
    tBspEntityLinks* FindFirstEnt(int leaf);
    tBspEntityLinks* FindNextEnt();
    int FindFirstLeaf(const tBspEntityLinks* entity);
    int FindNextLeaf();

    // The collision data inside the box for the solvers, datas emptied first: the physics
    // collision data of entity meshes and static models (those rays test), the leaves' surfaces
    // as triangles, with RAY_BRUSHES the brushes' side surfaces, with RAY_PHYS_SHAPES the
    // invisible brushes as plane lists, with RAY_BEZIER_COARSE (every fourth column) or RAY_BEZIER
    // the bezier triangles whose plane passes through the box. Brushes and patches the flags do
    // not permit are left out, as the casts leave them. 1 complete; 0 when a limit of datas or
    // the leaves looked at cut it short.
    int CollDataInBound(const tAABB& box, cCollDatas& datas, uint32_t flags);
    // The world surfaces inside the box as polygons for decals (sky left out; 0x22 surfaces only
    // with RAY_CONTENT), and bezier triangles (every fourth column unless RAY_BEZIER). The
    // vertices stay valid until the next call. count gets the number written; 1 complete, 0 when
    // the capacity or the vertex store cut it short.
    int ProjSurfsInBound(const tAABB& box, tProjSurf* list, int& count, int capacity, uint32_t flags);

    // Places p on surface along the plane's dominant axis, with the normal there. Curved surfaces
    // use their triangles; outside them only with nearest set. 1 when a point was produced.
    int PointProjOnSurf(int surface, const tVect3& p, tVect3& out, tVect3* normal, int nearest) const;

    // Caches the brushes, invisible brushes, surfaces and bezier patches inside box for many short
    // rays, and with RAY_PHYS_SHAPES has entity meshes and static models cache their physics
    // collision models.
    void SetHitCache(const tAABB& box, uint32_t flags);
    // A ray against the cache; rays leaving the cached box, or an overflowed cache, take RayHit.
    int HitCache(const tVect3& start, const tVect3& dir, float length, tRayHitInfo& hit);
    bool HitCacheValid() const { return m_hitCache.valid; }

private:
    // The frame draw.
    void DrawPass(int depth, const tFrustum* frustum, const int* leafs, int numLeafs);
    void DrawReflection(float level);
    bool ReflectionWanted(float level) const;
    void MarkPass(int depth, const tFrustum* frustum, const int* leafs, int numLeafs);
    void SizePass();
    void UpdateVis(tBspFlush& pass, int leaf);
    void UpdateVis(tBspFlush& pass, const int* leafs, int count);
    void UpdateTables();
    void FlushPass(tBspFlush& pass);
    void FlushStages(tBspFlush& pass);
    void SortByProjectiveGroup(tBspFlush& pass);
    // Draws the entries of the list; second: only entries of the back-to-front pass, last first.
    void DrawModelList(tBspModelList& list, int which);
    void DrawModelEntry(const tBspModelEntry& entry);
    void DrawLateLists(bool inWater);
    void DrawEntityLists(tBspFlush& pass);
    void ForEachVisEnt(tBspFlush& pass, void (cBspEntityDraw::*call)(), bool shadowsOnly);
    void MarkModel(tBspFlush& pass, int model, uint32_t mask, const tCFrustum& frustum, uint32_t modeMask);
    void AddBillboardInstance(tBspFlush& pass, int model, int alpha);
    void MarkLeafSurfaces(tBspFlush& pass, int leaf);
    void ShiftSurfLightmap(int surface);
    void FlushDebug(tBspFlush& pass);
    void FlushDebugBuf();
    void DrawInvisible(tBspFlush& pass);
    void DrawStaticPhysColl(const _tPlane (&view)[6]);
    void DrawSidePolygons(int hull, int count, uint32_t outline, uint32_t fill);
    void DrawSurfWire(int surface, uint32_t colour);
    void ReadStoredDebug();
    void FlushLeafs(tBspFlush& pass);
    void FlushZones(tBspFlush& pass);
    void FlushLevels();
    void FlushWire(tBspFlush& pass);
    void FlushVisCount(tBspFlush& pass);
    void MakeVisCount();
    void FlushModelBounds(tBspFlush& pass);
    void TimeProfileLeaf(int leaf, int repeats, int32_t* times);
    bool ProfilePoint(int leaf, float height, const float* offsets, tVect3& point) const;

    struct tDebugLine
    {
        tVect3 a, b;
        uint32_t colour;
    };
    struct tDebugTri
    {
        tVect3 a, b, c;
        uint32_t colour;
    };
    struct tDebugBox
    {
        tAABB box;
        uint32_t colour;
    };
    struct tDebugLists
    {
        std::vector<tDebugLine> lines;
        std::vector<tDebugTri> tris;
        std::vector<tDebugBox> boxes;
    };

    static constexpr int MAX_SEGMENT_LEAFS = 1024;
    static constexpr int MAX_GATHERED_LEAFS = 1024;
    static constexpr int HIT_CACHE_LEAFS = 256;
    static constexpr int HIT_CACHE_ITEMS = 64;
    static constexpr int HIT_CACHE_BEZIERS = 16;
    static constexpr int HIT_CACHE_SLABS = 32;
    static constexpr int HIT_CACHE_SLAB_LEVELS = 6; // runs of 1, 2, 4 ... 32 slabs
    static constexpr int PROJ_STORE_VERTS = 1024;

    // A cached record with its bound beside it, so rejecting it reads no record.
    struct tHitCacheItem
    {
        int index;
        tAABB bound;
    };
    // The cached box cut into slabs along each axis; bit i of a word is set when item i of a list
    // reaches into a run of slabs, so a ray gathers its candidates with two words per axis.
    enum eHitCacheList
    {
        HIT_CACHE_LIST_BRUSHES,
        HIT_CACHE_LIST_INV_BRUSHES,
        HIT_CACHE_LIST_SURFS,
        HIT_CACHE_LIST_BEZIERS,
        HIT_CACHE_LISTS
    };
    struct tHitCacheSlabs
    {
        tVect3 scale{0, 0, 0}; // slabs per unit along each axis
        uint64_t items[HIT_CACHE_LISTS][3][HIT_CACHE_SLAB_LEVELS]
                      [HIT_CACHE_SLABS]; // [list][axis][log2 run][first]
    };
    // A model's own cache of its physics collision model inside the cached box.
    struct tHitCacheModel
    {
        int index; // static model
        int handle;
    };
    struct tHitCacheEntity
    {
        tBspEntityLinks* entity;
        int handle;
    };
    struct tHitCache
    {
        int numEntities = 0;
        tHitCacheEntity entities[HIT_CACHE_ITEMS];
        int numModels = 0;
        tHitCacheModel models[HIT_CACHE_ITEMS];
        int numBrushes = 0;
        tHitCacheItem brushes[HIT_CACHE_ITEMS];
        int numInvBrushes = 0;
        tHitCacheItem invBrushes[HIT_CACHE_ITEMS];
        int numSurfs = 0;
        tHitCacheItem surfs[HIT_CACHE_ITEMS];
        int numBeziers = 0;
        tHitCacheItem beziers[HIT_CACHE_BEZIERS];
        tAABB box{0, 0, 0, 0, 0, 0};
        uint32_t flags = 0;
        bool valid = false;
        tHitCacheSlabs slabs{};
    };

    bool FillHitCache();
    // Physics collision of entity meshes and static models. A model qualifies when it has such a
    // model (flag 0x40000) and the query permits its 0x100000 filter; bushes are posed at rest.
    static bool PhysCollPermitted(const tBspModel& model, uint32_t flags);
    static bool EntityMeshTested(const tBspEntityLinks& entity);
    cModelStatic* PosedPhysCollModel(int index) const;
    // The next entity mesh after link (start at -2: the leaf's first) that this query meets for the
    // first time and whose bound touches the box; null at the end of the leaf's list.
    tBspEntityLinks* NextNewEntityMesh(int leaf, int32_t& link, const tAABB& box);
    // The nearest hit on (a, best) among the leaf's entity meshes and static models' physics
    // shapes: its kind (best moved there), 0 none, -1 the segment starts inside one.
    int RayHitPhysShapes(const tVect3& a, tVect3& best, uint32_t flags, int leaf);
    bool PointInPhysShapes(const tVect3& p, uint32_t flags, int leaf) const;
    bool FillHitCacheModels(int leaf);
    // As RayHitPhysShapes against the cached models' own caches.
    int HitCacheModels(const tVect3& start, tVect3& best, tRayHitInfo& hit) const;
    bool CollDataOfModels(int leaf, const tAABB& box, cCollDatas& datas, uint32_t flags);
    void InvalidateHitCache() { m_hitCache.valid = false; }
    void FillHitCacheSlabs();
    void EntitiesInBound(const tAABB& box, tBspEntityLinks** list, int& count, uint16_t requiredFlags);
    // True when a leaf of b is visible from a leaf of a.
    bool LeafsSeeEachOther(const tBspEntityLinks* a, const tBspEntityLinks* b) const;
    // The leaves the box reaches, at most MAX_GATHERED_LEAFS; false when it reaches more.
    bool GatherLeafs(const tAABB& box, int* leafs, int& count) const;
    // Marks brush as visited by the current select frame; false when it already was.
    bool SelectBrush(int brush);
    bool AddSurfTriangles(int surface, cCollDatas& datas) const;
    bool CollDataInLeaf(int leaf, const tAABB& box, cCollDatas& datas, uint32_t flags);
    bool BrushSidesCollData(const tBspLeaf& leaf, const tAABB& box, cCollDatas& datas, uint32_t flags);
    tBspLinkPools& Pools() { return m_links[useServer ? 1 : 0]; }
    void AddEnt2Leaf(tBspEntityLinks* entity, int leaf);
    void AddEnt2Leafs(tBspEntityLinks* entity);
    void RemEntFromLeaf(tBspEntityLinks* entity, int leaf);
    void RemEntFromLeafs(tBspEntityLinks* entity);
    void AddLeaf2Ent(int leaf, tBspEntityLinks* entity);
    void AddLeaf2Cache(tBspEntityLinks* entity, int value);
    void ClearEntityLeafs(tBspEntityLinks* entity);
    void ClearEntityCache(tBspEntityLinks* entity);
    void MakeEntityCache(tBspEntityLinks* entity, int node);
    // Drops one side's links, leaving its entities unlinked rather than pointing into freed pools.
    void ForgetEntities(int side);
    int HitCacheSurface(int surface, const tVect3& a, const tVect3& b, tVect3& point) const;
    bool StraddlesGeneralPlane(const tAABB& box, const _tPlane& plane) const;

    int RayHitRec(const tVect3& a, const tVect3& b, uint32_t flags, int node);
    int RayHitInLeaf(const tVect3& a, const tVect3& b, uint32_t flags, int leaf);
    bool RayHitEntities(const tVect3& a, tVect3 best, uint32_t flags, int leaf);
    int RayHitStaticModels(const tVect3& a, tVect3& best, uint32_t flags, int leaf);
    void FinishRayHit(tRayHitInfo& hit, uint32_t flags, int& result) const;
    // The terrain's answers to the casts when the flags ask for it: 1 with hit made a terrain hit.
    int TerrainRayHit(const tVect3& start, const tVect3& end, uint32_t flags, tRayHitInfo& hit) const;
    int TerrainHitCache(const tVect3& start, const tVect3& end, tRayHitInfo& hit);
    // A vertical ray asking for content changes ends at the terrain's water surface (end moved).
    bool TerrainWaterClip(const tVect3& start, const tVect3& dir, uint32_t flags, tVect3& end) const;
    int TerrainWaterHit(const tVect3& surface, const tVect3& dir, tRayHitInfo& hit) const;
    // Starts a cast: 0 when its arguments give nothing to walk.
    bool BeginRayHit(const tVect3& start, const tVect3& dir, float length, uint32_t& flags);
    void RayHitExit(const tRayHitInfo& in, const tVect3& end, uint32_t flags, tRayHitInfo& out);
    // Visits every leaf the segment touches, leaving the working leaf and point at the last one.
    void RayHitLastRec(const tVect3& a, const tVect3& b, int node);
    // 1 hit (point, side), 0 miss, -1 a inside.
    int RayHitBrush(int brush, const tVect3& a, const tVect3& b, tVect3& point, int& side) const;
    int RayHitFaceBrush(const tBspBrush& brush, const tVect3& a, const tVect3& b, tVect3& point,
                        int& side) const;
    int RayHitInvBrush(int brush, const tVect3& a, const tVect3& b, tVect3& point, int& side) const;
    struct tBezierHit
    {
        tVect3 point;
        tVect3 normal; // not unit
        int surface;
    };
    // With hit: the nearest triangle the segment enters from the front (1). Without: 1 when the
    // segment crosses any triangle, either way.
    int RayHitBezier(int patch, const tVect3& a, const tVect3& b, int lod, tBezierHit* hit) const;
    // Calls add (triangle, unit normal, surface) for the patch's triangles whose bound overlaps the
    // box and whose plane passes through it, until add returns false (then false).
    bool
    BezierTrianglesInBound(int patch, int lod, const tAABB& box,
                           const std::function<bool(const tBspTriangle&, const tVect3&, int)>& add) const;
    // Calls visit (triangle, surface) for the triangles of the patch's surfaces whose bound
    // reaches is true for, until visit returns false (then false).
    template <class tReaches, class tVisit>
    bool VisitBezierTriangles(int patch, int lod, const tReaches& reaches, const tVisit& visit) const;
    static bool BezierPermitted(int32_t patchFlags, uint32_t flags);
    // Marks the patch as visited by the current select frame; false when it already was or the
    // flags do not permit it.
    bool SelectBezier(int patch, uint32_t flags);
    // False when the list or the projection store is full.
    bool AddProjTriangle(const tBspTriangle& t, const tVect3& normal, int surface, tProjSurf* list,
                         int& count, int capacity);
    // Full resolution with RAY_BEZIER, else every fourth column.
    static int BezierLod(uint32_t flags);
    int GetHitLeafSurf(tRayHitInfo& rec) const;
    void SetInvBrushHit(int brush, int side, tRayHitInfo& hit) const;
    bool ModelFiltered(const tBspModel& model) const;
    bool BrushPermitted(int32_t brushFlags, uint32_t flags) const;
    void ModelFilterFor(uint32_t flags);
    int Point2PointRec(const tVect3& a, const tVect3& b, int node, int* leafs, int& count) const;
    void RayHitLeafsRec(const tVect3& a, const tVect3& b, int node, int* list, int& count,
                        int capacity) const;
    bool SegmentBlockedInLeaf(const tVect3& a, const tVect3& b, uint32_t flags, int leaf);
    bool StaticModelBlocks(const tVect3& a, const tVect3& b, uint32_t flags, int leaf);
    bool EntityBlocks(const tVect3& a, const tVect3& b, int leaf);
    bool InsideSurface(int surface, const tVect3& p, int u, int v) const;
    void AfterLoad(int loadFlags);
    void InstanceStaticModels();
    void ReleaseStaticModels();
    void CreatePathFinder();
    // The grass of the kept grass chunk, when the level has a terrain; none when its chunk is refused.
    void CreateGrass();
    // Logs once per definition when the model's skin or definition differs from the one compiled.
    void CheckStaticModelCrcs(tBspModelDef& def, const cModelStatic& model) const;
    // Flag 0x40000 on the static models whose skin has a physics collision model.
    void MarkStaticModelPhysColl();
    // The definition's properties, null without a model.
    const char* DefProp(int def, const char* name) const;
    // Marks from the definitions' properties.
    void SetTreeTypes();
    void ResetTreeTypes();
    // Flags the marked models and makes one bush each.
    void MakeBushes();
    void BushToRest(tBspBush& bush);
    // The bush's upright axis, bent by its active record.
    tVect3 BushUp(const tBspBush& bush) const;
    // A free active record for the bush, null when all are in use.
    tActiveBush* ActivateBush(int bush, const tBspEntityLinks* entity);
    void PushBushByBox(int bush, const tBspEntityLinks* entity, const _tBox& box, const tVect3* dir,
                       float extraDepth);
    void PushBushByDistance(int bush, const tBspEntityLinks* entity);
    void SetParents(int node, int parent);
    int SavePrtFile(const char* mapPath) const;

    // Bezier level of detail.
    struct tBezierSurf
    {
        int32_t firstVert = 0; // into m_bezierVerts
        int32_t capacity = 0;  // vertices placed for it
        int32_t numVerts = 0;
        int32_t numIndices = 0;
        const uint16_t* indexes = nullptr; // null: not a patch surface
    };
    struct tBezierAttrs // byte offsets of a patch's attribute blocks in the tail
    {
        size_t caps[2];
        size_t rows;
    };
    static void FillBezierIndexTables();
    const tVect3& BezierPoint(int patch, int row, int column) const;
    // The largest squared distance, over the rows, of the column's point from the line through
    // its parent columns' points.
    float BezierColumnError(int patch, int column) const;
    void SetUpBezierGeometry();
    void SetUpBezierLevels();
    void SetUpBezierPlanes();
    void BuildBezierCap(int patch, int cap, const int* cols, int n);
    void BuildBezierRow(int patch, int row, const int* cols, int n);
    void ShiftBezierLightmap(int surface);
    static float bezierLevelErrors[256]; // squared deviation of each error level
    static float bezierThresholds[256];  // squared view distance of each level

    // The set-up after load, its steps in the order they run.
    const std::vector<uint8_t>* KeptChunk(int id) const;
    void TakeKeptRecords(int loadFlags);
    void TakeLightmaps();
    void TakeBillboards();
    void TakeProjectives();
    void RegisterProjectiveTextures(int loadFlags);
    void CreateSky();
    std::unique_ptr<cTriangleShadowReceiver> MakeLevelShadowReceiver() const;
    // The rain from its kept chunk; none when the chunk is refused.
    void CreateRain(bool render);
    // The kept rain chunk rewritten from the rain (after scaling).
    void KeepRainBody();
    void ResetModelDefs();
    void MoveCtbFlagsToDefs();
    void SetUpDefaultRows();
    void SetUpTerrainVis();
    void ClassifyStaticModels();
    void ApplyGroundProjective() const;
    void SetUpStaticShaderTable();
    void CreateBillboardStream();
    void SetUpBillboards();
    void ClearBillboardFlags();
    void MakeFlushBlocks();
    void FindWaterRefModels();
    void CreateLightmapTextures();
    void UnpackAllVis();
    void WarnAboutVis() const;
    void SetUpGeometry(int loadFlags);
    void SetUpShade();
    void SetUpLeafLevels();
    void SetLeafLevels(int node, int depth);
    void LoadLevelShaders();
    void SortSurfaces();
    void SetBrushFlagsFromShaders();
    void SetPatchFlagsFromShaders();
    void SetCtbSizesFromDefs();
    void SetModelColours();
    void ReleaseLevelShaders();
    void ReleaseLightmaps();
    void ReleaseBillboards();
    void ReleaseProjectives();
    void ApplyModelProjective(const cModelStatic& model, int shader);
    float CtbClassSize(const tBspModel& record) const;
    // True when some edge of surface from, seen from p on the given side, has every vertex of
    // surface to on its outer side.
    bool EdgesSeparate(const tVect3& p, int from, float side, int to) const;

    struct tLeafLevelStats
    {
        int min = 99999;
        int max = -99999;
        float average = 0.0f;
    };

    tBspLevel m_level;
    std::vector<int16_t> m_savedModelCounts;
    std::vector<uint8_t> m_allLeafs;
    std::vector<uint8_t> m_allModels;
    tLeafPvs m_defaultPvs;
    std::unique_ptr<cPvsCache> m_pvsCache;
    float m_levelTime = 0.0f;
    int m_levelMs = 0;
    int m_selectFrame = -1;
    int m_drawFrame = 0;
    tDrawCallback m_callbacks[5] = {};
    tRayHitInfo m_ray;
    tVect3 m_rayEnd{0.0f, 0.0f, 0.0f};
    uint32_t m_modelFilter = 0;
    int* m_visited = nullptr;
    int m_visitedCapacity = 0;
    int m_visitedCount = 0;
    tHitCache m_hitCache;
    std::vector<int32_t> m_brushSelectFrames;
    std::array<tVect3, PROJ_STORE_VERTS> m_projVerts{};
    int m_numProjVerts = 0;
    tBspLinkPools m_links[2]; // client, server
    int m_entWalkCursor = 65535;
    int m_leafWalkCursor = -1;
    std::vector<cModelStatic*> m_staticModels; // per static model
    std::vector<cModelStatic*> m_defModels;    // per definition: its last instance
    std::vector<tBspBush> m_bushes;
    static constexpr int MAX_ACTIVE_BUSHES = 256;
    std::array<tActiveBush, MAX_ACTIVE_BUSHES> m_activeBushes{};
    int m_numActiveBushes = 0;
    int m_bushFrame = 1;
    tBspWind m_wind;
    float m_bushSwingInv = 1.0f;
    float m_underWaterBushSwingInv = 1.0f;

    std::vector<tBezierSurf> m_bezierSurfs; // per surface
    std::vector<tVXBsp> m_bezierVerts;
    std::vector<tBezierAttrs> m_bezierAttrs; // per patch
    std::vector<uint8_t> m_bezierLevels;     // per inner column
    std::vector<int32_t> m_bezierFirstLevel; // per patch
    std::vector<int32_t> m_surfBezierPlane;  // per surface, into m_bezierPlanes
    std::vector<_tPlane> m_bezierPlanes;
    tBspLightmaps m_lightmaps;
    tBspBillboards m_billboards;
    tBspProjectives m_projectives;
    std::unique_ptr<cSky> m_sky;
    std::unique_ptr<cPathFinderInterface> m_pathFinder;
    std::unique_ptr<cTerrain> m_terrain;
    std::unique_ptr<cTerrainGrass> m_grass;
    int m_terrainVisLevel = 3;
    int m_terrainCells = 0;
    cRSD* m_billboardStream = nullptr;
    int m_billboardShader = -1;
    int m_lightMapShader = -1;
    int m_invBrushShader = -1;
    std::vector<tBspStaticShader> m_staticShaders;
    std::vector<std::vector<int>> m_defShaderSlots; // per definition, into m_staticShaders
    int m_lastProjectiveDef = -1;
    int m_lastProjective = -1;
    int m_projectiveStats[3] = {};
    std::vector<int16_t> m_waterRefModels;
    tBspFlushBlocks m_flush;
    std::vector<int32_t> m_surfOrder;
    tDrawGroup m_drawGroups[4];
    tBspStaticSurfs m_staticSurfs;
    std::vector<uint8_t> m_shade;
    std::vector<int32_t> m_leafLevels;
    tLeafLevelStats m_leafLevelStats;
    float m_treeScale = 1.0f;
    // The frame draw.
    tBspFlush m_pass;
    int m_inReflection = 0;
    int m_passDepth = 0;
    int m_numVisModels = 0;
    int m_numVisEnts = 0;
    float m_lastFov = 0.0f;
    bool m_fovChanged = false;
    int m_terrainLeaf = -2; // the leaf UpdateTerrain handed over last; -2 none
    int m_cachedRvisLeaf = -1;
    std::vector<uint8_t> m_rvisLeafRow, m_rvisModelRow;
    // Per node: the lowest and highest leaf number below it (first > last: none); any row bit in
    // it lets the walk in. With leaves numbered in walk order a span holds only the node's own
    // leaves; otherwise it is wider and the walk only tests more bounds.
    struct tNodeLeafSpan
    {
        int32_t first, last;
    };
    std::vector<tNodeLeafSpan> m_nodeLeafSpans;
    tBspEntityLinks* m_sun = nullptr;
    std::unique_ptr<cBspRain> m_rain;
    std::unique_ptr<cBspShadows> m_shadows;
    std::unique_ptr<cTriangleShadowReceiver> m_levelShadowTris; // made on the first shadow call
    cShadowReceiver* m_terrainShadows = nullptr;
    std::unique_ptr<cShadowReceiver> m_terrainDrawTris; // over m_terrain, installed by SetTerrain
    std::unique_ptr<cLightTerrain> m_terrainLights;     // over m_terrain, handed to the light engine
    void DrawDebugLists(const tDebugLists& lists);
    tDebugLists m_debugQueue;
    tDebugLists m_debugStored;
    std::vector<std::vector<tVect3>> m_sidePolys; // per side: invisible brushes first, then brushes
    std::vector<int32_t> m_sideFirst;             // per invisible brush, then brush: its first side
    bool m_sidesBuilt = false;
    std::vector<int32_t> m_visCounts; // per leaf, made on first use
    float m_ctbClasses[256] = {};
    int32_t m_ctbLimits[256][2] = {};
};

extern cBspTree* g_bsp;

// "name.prt" beside the map path.
std::string BspPortalFileName(const char* mapPath);
