// cTerrain: the level's heightfield terrain. A grid of square blocks of (2^L + 1)² raw 16-bit
// height samples, each block with a quadtree of node records holding byte height bounds and error
// levels. The level reads it from its map chunks, calls AfterLoad once the map is read, then asks
// it for heights, normals, map values and segment tests; nothing is valid before AfterLoad.
// Results are 1 for success or hit, 0 otherwise; a 0 leaves the outputs untouched.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/plane.h"
#include "quorblet/vector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct tRayHitInfo;
class cTerNodeSink;
namespace PHYSICS
{
class cCollDataSet;
}

enum eTerrainType
{
    TERRAIN_BASE = 0,
    TERRAIN_COLORMAP = 1,
    TERRAIN_BLEND = 2,
};

// A node height byte back to height units (the single-precision value just above 65536/255).
constexpr float TER_HEIGHT_BYTE = 257.00394f;
constexpr int TER_MAX_LEVELS = 16;
constexpr uint16_t TER_EMPTY_SQUARE = 0xFFFF;
constexpr uint16_t TER_NODE_INVISIBLE = 0x0400;
constexpr int TER_KIND_DATA_SIZE = 44;
constexpr int TER_HIT_CACHE_CELLS = 128;

// One block of the grid. The pointers lead into the terrain's own arrays.
struct tTerBlock
{
    int32_t x = 0; // square column
    int32_t z = 0; // square row
    uint16_t* heights = nullptr;
    uint8_t* holeBits = nullptr; // bit cx + (cz << L) per cut-out cell; null without invisible nodes
    uint32_t* invisible = nullptr;
    uint16_t numInvisible = 0;
    uint16_t rootCache = 0;
    int32_t shader = -1;
    uint8_t kindData[TER_KIND_DATA_SIZE] = {};
};

// An invisible-node code: depth in bits 28-31, node x in bits 14-27, node z in bits 0-13.
constexpr int TerCodeDepth(uint32_t code)
{
    return int(code >> 28);
}
constexpr int TerCodeX(uint32_t code)
{
    return int((code >> 14) & 0x3FFF);
}
constexpr int TerCodeZ(uint32_t code)
{
    return int(code & 0x3FFF);
}

// One quadtree node of a block map.
struct tTerNode
{
    uint8_t minHeight = 0; // floor(min · 255 / 65536)
    uint8_t maxHeight = 0; // floor(max · 255 / 65536) + 1
    uint16_t flags = 0;
    uint8_t maxError = 0;
    uint8_t centerError = 0;
    uint8_t rightError = 0;
    uint8_t bottomError = 0;
};

// One item of the node cache: a node chosen for drawing this frame. Children are item indices,
// unsigned so that a cache of 65535 items never reads a negative index.
constexpr uint16_t TER_NO_ITEM = 0xFFFF;
constexpr int TER_MAX_CACHE_ITEMS = 65535;
struct tTerCacheNode
{
    uint8_t minHeight = 0;
    uint8_t maxHeight = 0;
    uint16_t flags = 0; // the node's flags; 0x4000 back faces tested, 0x8000 faces the camera
    uint16_t child[4] = {TER_NO_ITEM, TER_NO_ITEM, TER_NO_ITEM, TER_NO_ITEM};
    uint16_t vertexMask = 0;  // vertices present << 7: bit 7 the centre, the high byte the border
    uint16_t heights[9] = {}; // raw samples by vertex number
};

// The view volume in grid terms (x, z in cells, y in height bytes); boxes are six floats in the
// order min x, min y, min z, max x, max y, max z and a point is inside when normal · p <= d.
struct tTFrustum
{
    struct tPlane
    {
        tVect3 normal;
        float d;
        int near[3]; // the box indices of the corner that minimises normal · p
        int far[3];  // of the corner that maximises it
    };
    tPlane planes[6];
};

// Triangles gathered for projected effects, into the caller's arrays.
struct tTerBuffer
{
    int32_t numVerts = 0;
    int32_t maxVerts = 0;
    int32_t numIndices = 0;
    int32_t maxIndices = 0;
    tVect3* vertices = nullptr;
    uint16_t* indices = nullptr;
};

// The direction map: a lighting value 0..3 per cell in 16 × 16 tiles from the terrain origin.
struct tTerDirMap
{
    float cellSizeX = 0, cellSizeZ = 0;
    int32_t tilesX = 0, tilesZ = 0, tileCount = 0;
    std::vector<uint16_t> index; // < 0x4000 a stored tile, else the whole tile has value entry >> 14
    std::vector<uint32_t> tiles; // 16 rows a tile, two bits a cell
};

// The water map: water surface samples in 16 × 16 tiles.
struct tTerWaterMap
{
    float originX = 0, heightOffset = 0, originZ = 0;
    float spacingX = 0, heightScale = 0, spacingZ = 0;
    int32_t tilesX = 0, tilesZ = 0, samplesX = 0, samplesZ = 0, tileCount = 0;
    std::vector<uint16_t> index; // 0 dry tile, t stored tile t - 1
    std::vector<uint16_t> tiles; // 256 samples a tile, 0xFFFF no water
};

class cTerrain
{
public:
    cTerrain();
    cTerrain(const cTerrain&) = delete;
    cTerrain& operator=(const cTerrain&) = delete;
    virtual ~cTerrain();

    // The kind interface.
    virtual eTerrainType GetType() const { return TERRAIN_BASE; }
    virtual int GetNumSplits() const { return 0; }
    virtual int GetSplitShader(int) const { return -1; }
    virtual void ReloadShaders() {}
    // The kind's data after the samples and codes of the chunk; 0 refuses the chunk.
    // The kind may check and adjust the blocks read (they are taken only when it returns 1).
    virtual int LoadExtra(const uint8_t*, size_t, std::vector<tTerBlock>& /*blocks*/, int /*blockSize*/)
    {
        return 1;
    }
    virtual void SaveExtra(std::vector<uint8_t>&) const {}
    virtual void LoadShaders() {}

    // The terrain chunk body (ids 40, 41). Every count, grid entry, block position and code is
    // checked against the body; a damaged body gives 0 with a log line and leaves the terrain
    // empty.
    int Load(const uint8_t* body, size_t size);
    void Save(std::vector<uint8_t>& out) const;
    // The direction map (id 42) and water map (id 50) chunk bodies; a damaged body gives 0 with a
    // log line and keeps the map the terrain had.
    int LoadDirMap(const uint8_t* body, size_t size);
    void SaveDirMap(std::vector<uint8_t>& out) const;
    int LoadWaterMap(const uint8_t* body, size_t size);
    void SaveWaterMap(std::vector<uint8_t>& out) const;

    void AfterLoad(int loadShaders);
    void Scale(float factor);
    int GetLocalHeight(int gx, int gz) const;
    void SetLocalHeight(int gx, int gz, unsigned short h);
    void OnChangeHeights() { MakeBlockMaps(); }

    // Node state of the block maps. EnableBlock shows a node and splits its ancestors down to it;
    // EnableVertex shows one vertex of a node (0 the centre, 1 .. 4 the middles of the z-minimum,
    // x-minimum, x-maximum and z-maximum edges) and its twin in the neighbouring node; ResetBlocks
    // clears what they did, keeping cut-out, reflection and cache bits.
    void EnableBlock(int block, int depth, int x, int z);
    void EnableVertex(int block, int depth, int x, int z, int vertex);
    void ResetBlocks();
    void SetInvisible(int block, int depth, int x, int z) { SetInvisibleRec(block, depth, x, z); }
    // Limits block updates to the box grown by 0.01; null for no limit.
    void SetUpdateBoundClip(const tAABB* box);
    const tAABB& GetUpdateBoundClip() const { return m_updateClip; }

    // Visibility: the level's rows hold one bit per node of depth L - visLevel of every block.
    // A level outside 0 .. L is refused with a log line and leaves everything visible. Rows are
    // taken by pointer: the row already held is not copied again. Null rows mean all visible.
    int GetGridSize() const { return m_blockSize; }
    int GetCellCount() const { return m_numBlocks; }
    void SetPvsLevel(int visLevel);
    void SetPvs(const uint8_t* row);
    void SetRefPvs(const uint8_t* row);
    virtual void SetPvsPk(const uint8_t* packed, int size);
    virtual void SetRefPvsPk(const uint8_t* packed, int size);
    // Whether node (depth, x, z) of a block is visible in the normal or the reflected view.
    bool IsNodeVisible(int block, int depth, int x, int z, bool reflected = false) const;
    // Marks every node lying partly below (0x1000) and partly above (0x2000) the water height.
    void SetReflectionHeight(float worldHeight);
    void SetClipFarOffset(float offset) { m_clipFarOffset = offset; }

    // Drawing, as the level's frame drives it (virtual: the level's tests put doubles in place).
    // Mark refines the blocks around the view position
    // and fills the node cache; Flush draws the cache in the kind's way.
    virtual void Mark(const tVect3& camera);
    void UpdateBlocks(const tVect3& pos, const tVect3& dir, float fov, float farDistance);
    virtual void Flush();
    // The camera's planes in grid terms (x, z in cells, y in height bytes).
    tTFrustum MakeFrustum(const _tPlane* planes) const;
    // Water passes: frozen (1) with the pass kind 1 (camera below the water) or 2 (above); the
    // node cache is kept and only nodes on the pass's side of the water height are drawn.
    virtual void SetReflection(int frozen, int passKind);
    virtual int GetReflectionSide() const { return m_passKind; }
    // Bit 0 draws; bit 4 adds the node cache as lines.
    virtual void SetDrawMode(int mode) { m_drawFlags = mode; }
    virtual void SetUseFlush(int on) { useFlush = on; }
    // Tells the next Mark to refine from scratch (the camera's leaf changed).
    void SetVisChanged() { m_visChanged = 1; }

    // The node cache of the last Mark, in drawing order.
    int GetNumCachedBlocks() const { return m_numCachedBlocks; }
    int GetCachedBlock(int i) const { return m_cachedBlocks[size_t(i)]; }
    int GetNodeCacheCount() const { return m_nodeCacheCount; }
    int GetNodeCacheCapacity() const { return int(m_nodeCache.size()); }
    const tTerCacheNode& GetCacheItem(int item) const { return m_nodeCache[size_t(item)]; }
    // Calls visit(first vertex, second, third) in world space for every triangle the node cache
    // shows of one block (back faces included); returns the count.
    using tTriangleVisit = std::function<void(const tVect3&, const tVect3&, const tVect3&)>;
    int ForEachCachedTriangle(int block, const tTriangleVisit& visit) const;

    // The full-resolution triangles whose plane cuts the box, for the collision solvers.
    void CollDataInBound(const tAABB& box, PHYSICS::cCollDataSet& out) const;
    // The triangles as drawn (the node cache) that overlap the box, clipped to it or to the planes
    // (at most 32) when clip is not 0. A full buffer ends the gathering; both return 1.
    int GetDrawTrisInBound(const tAABB& box, tTerBuffer& buf, int clip) const;
    int GetDrawTrisInVolume(const tAABB& box, const _tPlane* planes, int planeCount, tTerBuffer& buf,
                            int clip) const;

    // Point queries in world x, z.
    int GetHeight(float x, float z, float& height) const;
    int GetNormal(float x, float z, tVect3& normal) const;
    int GetHeightAndNormal(float x, float z, float& height, tVect3& normal) const;
    float GetDirMap(float x, float z) const;
    int GetWaterMap(float x, float z, float& height) const;

    // Segment queries in world space: the first entry into the surface from above; whether the
    // line is clear. Cut-out cells are transparent to both.
    int RayHit(const tVect3& start, const tVect3& end, tRayHitInfo& hit) const;
    int Point2Point(const tVect3& start, const tVect3& end) const;

    // The cells under a box, prepared once for many short rays inside it.
    void SetHitCache(const tAABB& box);
    int HitCache(const tVect3& start, const tVect3& end, tRayHitInfo& hit);

    // Detail settings shared by every terrain.
    static void SetDetail(int level);
    static void SetLodError(float error);
    static float GetLodError() { return lodError; }
    static void SetDetailRadius(float radius) { detailRadius = radius; }
    static float GetDetailRadius() { return detailRadius; }
    static void SetMipMapKBias(float bias) { mipMapKBias = bias; }
    static float GetMipMapKBias() { return mipMapKBias; }

    const tAABB& GetBound() const { return m_bound; }
    const tVect3& GetPos() const { return m_pos; }
    float GetUnitSize() const { return m_unitSize.x; }
    const tVect3& GetUnitSizes() const { return m_unitSize; }
    int GetXUnits() const { return m_blocksX << m_levels; }
    int GetZUnits() const { return m_blocksZ << m_levels; }
    float GetMinHeight() const { return m_bound.min.y; }
    float GetMaxHeight() const { return m_bound.max.y; }
    int GetLevels() const { return m_levels; }
    int GetNumBlocks() const { return m_numBlocks; }
    const tTerBlock& GetBlock(int i) const { return m_blocks[size_t(i)]; }
    const tAABB& GetBlockBound(int i) const { return m_blockBounds[size_t(i)]; }
    // The node record (depth < L) of a block's quadtree.
    const tTerNode& GetNode(int block, int depth, int x, int z) const;
    float GetErrorTableEntry(int level) const { return m_errorTable[size_t(level)]; }
    int GetLodDistSq(int level) const { return m_lodDistSq[size_t(level)]; }
    // The fan of a node's border pattern (bit k: border vertex k shown): its first index in the
    // fan indices and its triangle count, 0 for a pattern that would crack.
    struct tFanEntry
    {
        int32_t first = 0, count = 0;
    };
    const tFanEntry& GetFan(int pattern) const { return m_fanTable[size_t(pattern)]; }
    const std::vector<uint16_t>& GetFanIndices() const { return m_fanIndices; }
    void SetTime(float t) { m_time = t; }
    int CheckDirMap() const { return m_hasDirMap; }
    int CheckWaterMap() const { return m_hasWaterMap; }
    int GetDirMapSize() const;
    int GetWaterMapSize() const;

    static float lodError;
    static int updateLodError;
    static const float lodDetailTable[5];
    static float detailRadius;
    static float mipMapKBias;
    static const int quadTab[4][4];
    static int scaleShift;
    static float scaleStep;
    static int useFlush;
    static int maxRenderTextures;
    static int useVMap;
    static int drawCaustics;

    // The fan's vertices of a cache item in vertex-number order, as (x, sample, z) relative to the
    // node's first cell, and its pattern; returns the vertex count.
    int ItemVertices(const tTerCacheNode& item, int depth, int out[9][3]) const;

protected:
    // Each block's shader by name, "DefaultTerrainShader" when that fails; and their release.
    void LoadBlockShaders(const std::function<std::string(int block)>& name);
    void FreeBlockShaders();
    // The kind's drawing of the node cache; the base kind draws nothing.
    virtual void RenderBlocks(const tTFrustum&) {}
    // Grows the node cache by 2048 items up to 65535; 0 when it cannot grow.
    int ReallocNodes();
    // Walks one block's cached nodes from an item: culls by the frustum planes in flags bits 0..5,
    // asks the sink to filter and batch, tests back faces once per item and prunes children that
    // show nothing. Returns the item's flags & 0x81E0, or 1 for a node culled or filtered.
    int WalkNodeCache(int item, int block, int depth, int x, int z, const tTFrustum& frustum, int flags,
                      cTerNodeSink& sink);
    // Grid terms (x, z in cells, y in samples) to world.
    m4x4 GridToWorld() const
    {
        return {m_unitSize.x, 0,       0,       0, 0, m_unitSize.y, 0, 0, 0, 0, m_unitSize.z, 0,
                m_pos.x,      m_pos.y, m_pos.z, 1};
    }
    // Walks every cached block in drawing order, flushing the sink's batch before a block with
    // another shader (kept in shader) and after the last; beforeBlock runs before each block.
    void WalkCachedBlocks(const tTFrustum& frustum, int flags, cTerNodeSink& sink, int& shader,
                          const std::function<void(int block)>& beforeBlock);
    bool FacesUpdateBox(const int local[9][3], const uint16_t* tris, int count, int gx0, int gz0) const;
    // The camera's grid position and the detail radii in cells, set by the drawing kind.
    float m_camGridX = 0, m_camGridZ = 0;
    // The sides (0x1000 below, 0x2000 above the water height) a node of the pass may show.
    uint16_t PassMask() const;

    // Thresholds of the error levels; the block update calls it before a full update.
    void UpdateLodError();
    void MakeBlockMaps();
    void MakeIndexTable();
    int ErrorLevel(float squaredError) const;

    int32_t m_passKind = 0;
    float m_reflectionHeight = 0;
    int32_t m_frozen = 0;
    tVect3 m_pos{0, 0, 0};
    tVect3 m_unitSize{1, 1, 1};
    tVect3 m_invUnitSize{1, 1, 1};
    int32_t m_blocksX = 0, m_blocksZ = 0;
    int32_t m_blockSize = 0;
    int32_t m_levels = 0;
    int32_t m_numBlocks = 0;
    std::vector<tTerBlock> m_blocks;
    std::vector<uint16_t> m_blockGrid;
    std::vector<tAABB> m_blockBounds;
    int32_t m_visChanged = 1;
    tTerDirMap m_dirMap;
    tTerWaterMap m_waterMap;
    int m_hasDirMap = 0, m_hasWaterMap = 0;
    std::vector<uint32_t> m_invisibleCodes;
    std::vector<uint8_t> m_holeBits;
    std::vector<uint16_t> m_heights;
    std::array<int32_t, 256> m_lodDistSq{};
    std::array<float, 256> m_errorTable{};
    std::vector<uint16_t> m_fanIndices;
    std::array<tFanEntry, 256> m_fanTable{};
    std::vector<tTerNode> m_blockMaps;
    int32_t m_nodesPerBlock = 0;
    std::array<int32_t, TER_MAX_LEVELS> m_levelOffset{};
    // Visibility levels 0 .. m_pvsMip of the normal set, then of the reflected set.
    int32_t m_pvsMip = -1;
    std::array<int32_t, TER_MAX_LEVELS + 2> m_pvsMipOffset{};
    std::vector<uint8_t> m_pvsBuffer;
    const uint8_t* m_lastPvs = nullptr;
    const uint8_t* m_lastPvsPk = nullptr;
    const uint8_t* m_lastRefPvs = nullptr;
    const uint8_t* m_lastRefPvsPk = nullptr;
    float m_time = 0;
    float m_clipFarOffset = 0;
    int32_t m_drawFlags = 1;
    // The block update and the node cache.
    tAABB m_updateBox{};
    std::array<int32_t, 256> m_lodDistSqClamped{};
    std::vector<tTerCacheNode> m_nodeCache;
    int32_t m_nodeCacheCount = 0;
    std::vector<uint16_t> m_cachedBlocks;
    int32_t m_numCachedBlocks = 0;
    // The update box in grid terms and fixed point, and the view directions handled from it. Kept
    // per terrain, so a second terrain (a level change) starts afresh.
    struct tUpdateState
    {
        std::array<tVect3, 16> viewDirs{};
        int32_t numViewDirs = 0;
        float boxGrid[6] = {};
        int32_t boxCenterX = 0, boxCenterZ = 0, boxHalfX = 0, boxHalfZ = 0;
        int32_t boxCenterY2 = 0, boxHalfY2 = 0;
        int32_t heightToFixed = 0;
        tVect3 backNormal{0, 0, 0};
        float backDist = 0;
        int32_t backSign = 0;
    };
    tUpdateState m_update;
    tAABB m_updateClip{};
    float m_invBlockCells = 1;
    tAABB m_bound{};

private:
    struct tHitCell;
    struct tSegment;

    const uint16_t* BlockAt(int gx, int gz, int& lx, int& lz) const;
    bool IsCutOut(int gx, int gz) const;
    const uint16_t* CellSamples(float x, float z, float& fx, float& fz, int& ix, int& iz) const;
    int SurfaceNormal(float x, float z, tVect3& normal, tVect3& first) const;
    tTerNode& Node(int block, int depth, int x, int z);
    void SetNodeHeights(int block);
    // The lowest and highest of the 3 × 3 samples of a node of depth L - 1.
    void FinestNodeRange(int block, int x, int z, int& lo, int& hi) const;
    float NodeError(int block, int depth, int x, int z, float errors[3]) const;
    void GetMaxErrorRec(int block, int depth, int x, int z, float& maxErr) const;
    int SetBlockErrors(int block, int depth, int x, int z);
    void SetInvisibleRec(int block, int depth, int x, int z);
    void ResetBlockRec(int block, int depth, int x, int z);
    void MakeBlockBounds();
    void ResetUpdateState();
    void SetPvsRow(int set, const uint8_t* row, const uint8_t* packed, int size);
    void GeneratePvsMips(uint8_t* set);
    void UpdateBlock(int block, int depth, int x, int z, bool backPlaneTest);
    void CacheBlocks();
    uint16_t CacheBlockRec(int block, int depth, int x, int z);
    void GetDrawTrisInBoundRec(int block, int item, int depth, int x, int z, const int* localBox,
                               tTerBuffer& buf) const;
    int GatherDrawTris(const tAABB& box, tTerBuffer& buf) const;
    tVect3 ToGrid(const tVect3& p) const;
    int RayHitPatch(int col, int row, const tSegment& seg, tRayHitInfo& hit) const;
    // The node walks take a node the segment meets, with its place in its level's quadtree order
    // (see m_rayBounds) and its height bounds, and test its children's bounds before descending;
    // a node above the cells tests its cells with its own bounds. Hidden from the library's
    // exports, so that the descents call themselves directly rather than through the symbol table.
    [[gnu::visibility("hidden")]] int RayHitRec(int block, const tSegment& seg, tRayHitInfo& hit, int x,
                                                int z, int order, int depth, float bottom, float top) const;
    [[gnu::visibility("hidden")]] int RayHitCell(int block, const tSegment& seg, tRayHitInfo& hit, int x,
                                                 int z, float bottom, float top) const;
    int Point2PointPatch(int col, int row, const tSegment& seg) const;
    // 0 when the segment is blocked under the node.
    [[gnu::visibility("hidden")]] int Point2PointHiRec(int block, const tSegment& seg, int x, int z,
                                                       int order, int depth, float bottom, float top) const;
    // Whether the segment crosses a triangle of the cell.
    [[gnu::visibility("hidden")]] bool Point2PointCellBlocks(int block, const tSegment& seg, int x, int z,
                                                             float bottom, float top) const;
    // The bounds of a node of the segment queries, and whether the segment meets it (not when it
    // is cut out).
    [[gnu::visibility("hidden")]] bool SegmentMeetsNode(const tSegment& seg, int block, int depth, int order,
                                                        int x, int z, float& bottom, float& top) const;
    bool CellCutOut(int block, int x, int z) const;
    // Starts loading the bounds of a node's grandchildren, which its descent reaches next but one.
    void PrefetchGrandchildren(int block, int depth, int order) const;
    void MakeRayBounds();
    int HitCacheSquare(const tVect3& start, const tVect3& end, int cx, int cz, tRayHitInfo& hit);
    void PrepareHitCell(tHitCell& cell, int cx, int cz) const;

    // A node's height bounds for the segment queries; a cut-out node has bottom 255 and top 0.
    struct tRayBounds
    {
        uint8_t bottom = 255, top = 0;
    };
    // The node bounds of every block for the segment queries, at m_levelOffset[depth] in each
    // block's share, each level in quadtree order (a node's four children side by side): a
    // descent reads a quarter of the node records' bytes, mostly from cache lines it holds.
    std::vector<tRayBounds> m_rayBounds;

    // The hit cache: the recorded cells' rectangle, two bits a cell (testable, prepared) and the
    // prepared corners and planes.
    struct tHitCell
    {
        tVect3 corner[4];
        tVect3 plane[2];
        tVect3 unitNormal[2];
        float planeDist[2];
        int computed;
    };
    int32_t m_hitX0 = 0, m_hitX1 = 0, m_hitZ0 = 0, m_hitZ1 = 0;
    int32_t m_hitCacheValid = 0;
    int32_t m_hitCacheEmpty = 0;
    std::array<uint32_t, 8> m_hitCellBits{};
    std::array<tHitCell, TER_HIT_CACHE_CELLS> m_hitCells{};
};
