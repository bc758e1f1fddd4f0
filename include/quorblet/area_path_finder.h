// cAreaPathFinder: the level's area path finder. A grid of square cells seen from above, repeated
// on layers for stacked floors and cut into square areas; each area is empty, open at its base
// height, or described cell by cell. Links at cells close directions or lead onto another layer,
// jump links join distant cells. Searches are greedy best-first over the cells, queued by
// FindSolution and advanced by Update within a per-frame budget of nodes; blockers close the
// cells under moving boxes and deflectors bend paths away from points.
#pragma once

#include "quorblet/path_finder.h"

#include <cstdint>
#include <limits>
#include <vector>

class cAreaPathSol;

// The four values of the data's attribute block: value 0 (float) lowers blocker and deflector
// height bands, value 2 (float) is the height of the debug markers; 1 and 3 are kept unread.
struct tPathGridAttrib
{
    uint32_t value[4];

    float Float(int index) const;
};

enum : uint16_t
{
    AREA_FILL_EMPTY = 0xFFFF, // no walkable cell
    AREA_FILL_OPEN = 0xFFFE,  // every cell walkable at the area's base height
};

struct tPathArea
{
    int32_t firstLink;  // index of the area's first link
    uint16_t linkCount; // 0 = none
    uint16_t fill;      // AREA_FILL_EMPTY, AREA_FILL_OPEN, or described by its cell block
    uint16_t low;       // base: low x heightCells / 255 cells
    uint16_t high;      // top: high x heightCells / 255 cells
    uint16_t block;     // index of the area's cell block
    uint16_t spare;
};

struct tAreaLink
{
    uint16_t cell;      // in-area cell offset; an area's links are sorted by it
    uint8_t directions; // bit d: direction d
    uint8_t layer;      // the cell's own layer closes its directions, another one leads there
};

struct tJumpLink
{
    int32_t from; // global cell index; the jump links are sorted by it
    int32_t to;
    int32_t kind; // the debug drawing marks kind 4; the search follows every kind
};

// The state of the last cell lookup, and the position SetPosCache remembers.
struct tAreaCache
{
    int areaX, areaZ;
    int originX, originZ;
    int cellX, cellZ;
    int layer;
    int area;
    const tPathArea* record;
    int blocker;
    tVect3 position;
    float base, span; // the area's base and height span, in cells
    const uint8_t* block;
};

// Where a position snapped to.
struct tAreaInfo
{
    int areaX, areaZ;
    int cellX, cellZ;
    int layer;
    int cell; // global cell index
    int area;
};

struct tPathNode
{
    int32_t cell;
    int32_t markBit;
    float key;
    float height;    // in cells above min.y
    uint16_t parent; // pool index, PATH_NODE_NO_PARENT for the start
    uint16_t depth;
    uint16_t x, z;
    int16_t area;
    uint8_t layer;
    uint8_t directions; // the directions to try when the node is expanded
    uint8_t linkType;   // 1 walked or changed layer, 2 jumped
    uint8_t areaX, areaZ;
};

inline constexpr uint16_t PATH_NODE_NO_PARENT = 0xFFFF;

struct tBoundBlocker
{
    int16_t id;              // its slot, -1 when free
    uint16_t x0, z0, x1, z1; // covered cells, inclusive
    uint16_t areas[8];
    int8_t areaCount;
    uint8_t disabled;
};

struct tPathDeflector
{
    int16_t id; // its slot, -1 when free
    uint16_t cellX, cellY, cellZ;
    uint16_t cellRadius;
    float squaredRadius; // in cells
    float strength;
    float weight; // strength / radius^2 in world units
    uint16_t areas[32];
    int8_t areaCount;
    uint8_t disabled;
};

// The "PathGen 3.2" chunk body as records: what a finder saves, and what the map builder and
// tests make. N5, the count of cell blocks, is cellBlocks.size() / areaSize^2.
struct tAreaPathData
{
    tPathGridAttrib attrib{};
    tVect3 min{}, max{};
    float cellSize = 0.0f;
    int32_t areaSize = 0, layers = 0, xCells = 0, zCells = 0;
    std::vector<tPathArea> areas;
    std::vector<tAreaLink> links;
    std::vector<uint8_t> bytes; // opaque, kept as read
    std::vector<tJumpLink> jumpLinks;
    std::vector<uint8_t> cellBlocks;
};

// The chunk body's bytes, little-endian, field by field.
std::vector<uint8_t> WriteAreaPathData(const tAreaPathData& data);

// A binary min-heap of node pointers on their key (1-based). The search's hot operations are
// defined here so that they inline into it.
class cPathNodeHeap
{
public:
    cPathNodeHeap();
    virtual ~cPathNodeHeap() = default;

    virtual int Push(tPathNode* node) { return PushEntry({node->key, node}); }
    // The caller makes sure the heap is not empty.
    virtual int Pop(tPathNode*& out)
    {
        out = m_items[1].node;
        const tEntry last = m_items[static_cast<size_t>(m_count--)];
        if (m_count >= 1) SiftDown(1, last);
        return 1;
    }
    virtual tPathNode* Get(int position) { return m_items[static_cast<size_t>(position)].node; }
    // Out of line: the search calls it only when the open list is full.
    virtual void RemoveAt(int position);
    // Push, then RemoveAt(Count() - 1) when the count has reached limit (at least 2).
    void PushWithin(tPathNode* node, int limit)
    {
        if (m_count + 1 < limit)
            PushEntry({node->key, node});
        else
            PushReplacingLast({node->key, node});
    }
    virtual void Clear() { m_count = 0; }
    virtual int Count() const { return m_count; }
    virtual int IsEmpty() const { return m_count <= 0 ? 1 : 0; }
    virtual int Find(int cell) const;

private:
    // An entry keeps its node's key beside the pointer, so that ordering reads no node.
    struct tEntry
    {
        float key;
        tPathNode* node;
    };

    void Grow();
    [[gnu::always_inline]] int PushEntry(tEntry entry)
    {
        if (static_cast<int>(m_items.size()) - 1 - m_count < 2) Grow();
        ++m_count;
        return SiftUp(m_count, entry);
    }
    // PushWithin into a full list, in one pass: the entry the push would leave at the last position
    // climbs from the one before instead. Out of line, as RemoveAt.
    void PushReplacingLast(tEntry entry);
    // Moves an entry down from start while its key is not below the smaller child's (the
    // right child on a tie). The hole runs down the chain of smaller children first, one
    // comparison a level, then the entry climbs back past those it does not reach: the chain is
    // ordered, so it rests where stopping on the way down would put it. The slot past the last
    // entry holds a NaN key, which no left child is at or above, so a lone left child needs no
    // test and the choice of child compiles without a branch. Two levels are taken at a time while
    // both have children: the six keys load together and both choices come from them, which halves
    // the chain of dependent loads.
    void SiftDown(int start, tEntry entry)
    {
        tEntry* const items = m_items.data();
        // Unsigned, pointer-wide positions: the chain of dependent loads then needs no widening.
        const size_t count = static_cast<size_t>(m_count), top = static_cast<size_t>(start);
        items[count + 1].key = std::numeric_limits<float>::quiet_NaN();
        size_t position = top;
        while (position * 4 + 2 <= count)
        {
            const tEntry* const children = items + position * 2;
            const tEntry* const grandchildren = items + position * 4;
            const size_t right = children[0].key >= children[1].key ? 1 : 0;
            const size_t leftPair = grandchildren[0].key >= grandchildren[1].key ? 1 : 0;
            const size_t rightPair = grandchildren[2].key >= grandchildren[3].key ? 1 : 0;
            const size_t child = position * 2 + right;
            const size_t grandchild = child * 2 + (right ? rightPair : leftPair);
            items[position] = items[child];
            items[child] = items[grandchild];
            position = grandchild;
        }
        for (size_t child = position * 2; child <= count; child = position * 2)
        {
            child += items[child].key >= items[child + 1].key ? 1 : 0;
            items[position] = items[child];
            position = child;
        }
        while (position > top && !(entry.key >= items[position / 2].key))
        {
            items[position] = items[position / 2];
            position /= 2;
        }
        items[position] = entry;
    }
    // Moves an entry up from start while it is strictly less than its parent; where it stops.
    int SiftUp(int start, tEntry entry)
    {
        tEntry* const items = m_items.data();
        size_t position = static_cast<size_t>(start);
        while (position > 1 && entry.key < items[position / 2].key)
        {
            items[position] = items[position / 2];
            position /= 2;
        }
        items[position] = entry;
        return static_cast<int>(position);
    }

    int m_count = 0;
    int m_growStep = 128;
    std::vector<tEntry> m_items; // [0] unused
};

class cAreaPathFinder : public cPathFinderInterface
{
public:
    static constexpr int NODE_POOL_SIZE = 6010;
    static constexpr int COMPACT_AT = 6000;
    static constexpr int OPEN_LIST_LIMIT = 300;
    static constexpr int DEFAULT_BUDGET = 1500;

    cAreaPathFinder();
    ~cAreaPathFinder() override;
    cAreaPathFinder(const cAreaPathFinder&) = delete;
    cAreaPathFinder& operator=(const cAreaPathFinder&) = delete;

    void Update() override;
    int AddBlocker(const tAABB& box) override;
    void RemoveBlocker(int id) override;
    void UpdateBlocker(int id, const tAABB& box) override;
    int AddDeflector(tVect3 centre, float radius, float strength) override;
    void RemoveDeflector(int id) override;
    void EnableDeflector(int id, int on) override;
    void UpdateDeflector(int id, tVect3 centre, float radius, float strength) override;
    int FindSolution(tVect3 start, tVect3 goal, cPathSolInterface* solution) override;
    void Draw(const tAABB& box, tVect3 point, eDrawGridType what, float scale) override;
    int Load(cFile* file) override;
    void Save(FILE* stream) override;
    float WalkDist(tVect3 from, tVect3 displacement, int blocker) override;
    tAreaCache* SetPosCache(tVect3 position, int blocker) override;
    float WalkDistCache(tVect3 displacement) override;
    int LoadPoints(char* /*text*/) override { return 1; }
    void UnBlockAll() override;
    cPathSolInterface* CreateSolution(int owner) override;
    void DestroySolution(cPathSolInterface*& solution) override;
    tVect3 GetValidPos(tVect3 position, int blocker) override;
    int GetType() override { return 1; }

    virtual void MaxFrameNodes(int budget) { m_budget = budget; }
    // Nodes the last Update counted against the budget.
    int GetFrameNodes() const { return m_frameCount; }
    virtual void DisableBlocker(int id);
    virtual void EnableBlocker(int id);
    virtual float GetPathGridCellSize() { return m_cellSize; }
    virtual tPathGridAttrib& GetPathGridAttrib() { return m_attrib; }

    // The record of a slot; a free record for an id that names no slot.
    const tBoundBlocker& GetBlocker(int id) const;
    const tPathDeflector& GetDeflector(int id) const;

    // Takes a solution out of the search queue; drops its search when it was under way.
    void AbortSearch(cAreaPathSol* solution);
    // A solution it made is being deleted.
    void Forget(cAreaPathSol* solution);

    // The cell lookup: the area index, or -1 when the cell is outside the grid, in an empty area
    // or blocked. Fills the lookup cache with the cell's area.
    int CheckMask(int x, int z, int layer, int& inCell, int& cellIndex);
    // Snaps a position to the nearest free cell within m_nodeSearchRadius rings; 1 when found.
    int GetAreaInfo(tVect3& position, tAreaInfo& info);
    // The same, leaning towards another point (FindSolution's form).
    int GetAreaInfo(tVect3& position, tAreaInfo& info, const tVect3& other);

    // The radius in rings of the last snapping: 4, 20 or 100.
    static int m_nodeSearchRadius;

protected:
    int AreaIndex(int ax, int az, int layer) const { return ax + az * m_areasX + layer * m_areasPerLayer; }
    int CellIndex(int x, int z, int layer) const { return x + z * m_xCells + layer * m_cellsPerLayer; }
    void AreaPosition(int index, int& ax, int& az, int& layer) const;
    void CellPosition(int index, int& x, int& z, int& layer) const;
    int AreaPosInCells(int& x, int& z, int layer);

    // Search steps.
    void StartNew();
    int MainLoop();
    void AddNeighbors(tPathNode* node);
    int NodeAvailable(int x, int z, int layer, tPathNode* node);
    int PushNode(tPathNode* node);
    // PushNode for a node whose cell is known to carry neither mark.
    void PushUnmarked(tPathNode* node);
    tPathNode* PopNode();
    void SaveSolution();
    // One straightening pass; SaveSolution forgets the failed walks of the path's nodes first.
    int ImprovePath(std::vector<tPathNode*>& path);
    float CheckSegment(int x0, int z0, int x1, int z1, int layer);
    // CheckSegment's walk: the cells it passes (n + 1 for the whole segment), n set to the
    // segment's length in steps (0 for a single cell).
    int WalkSegment(int x0, int z0, int x1, int z1, int layer, int& n);
    // Whether CheckSegment would give 1.0, without the division on the way to the answer.
    bool SegmentClear(int x0, int z0, int x1, int z1, int layer);
    enum eOpenCellWalk
    {
        OPEN_WALK_CLEAR,
        OPEN_WALK_BLOCKED,
        OPEN_WALK_NEEDS_LOOKUP, // no masks, or it met a link's area or left the whole areas
    };
    // SegmentClear's walk on the open-cell masks alone, blockers unseen: for a finder without any.
    eOpenCellWalk WalkOpenCells(int x0, int z0, int x1, int z1, int layer) const;

    // Blockers and deflectors of one area.
    void BuildAreaBlockers(int area);
    int CellBlocked(int x, int z) const;
    void BuildAreaDeflectors(int area);

    // CheckMask's body, inline where cells are looked up by the thousand (area_path_cell_lookup.h).
    int LookUpCell(int x, int z, int layer, int& inCell, int& cellIndex);
    // The height in cells of the cell the lookup cache was just filled for.
    float CachedCellHeight(int inCell) const;
    int CellFree(int x, int z, int layer, int& inCell, int& cellIndex, float& height);

private:
    struct tSnapQuery;
    struct tSnapBest;

    void Clear();
    bool ReadData(cFile& file);
    bool CheckData() const;
    void DeriveSizes();
    void BuildMarkers();
    // Whether the cell lookup accepts a cell, read from the data alone (no cache).
    bool CellWalkable(int x, int z, int layer) const;
    // The walkable steps of an area's cells, by in-area cell: bit d set when the step in direction
    // d on the same layer meets a cell the lookup accepts. Made the first time a search expands a
    // cell of the area, so memory follows the areas searched rather than the grid's size.
    const uint8_t* WalkableSteps(int area);
    int BuildWalkableSteps(int area);
    void BuildAreaHeights();
    void BuildFilledAreaSums();
    // Whether any area that is not empty meets the cells x0..x1, z0..z1 (inclusive) on a layer.
    bool AnyFilledArea(int layer, int x0, int z0, int x1, int z1) const;
    void FillLookupCache(int ax, int az, int layer);
    // Points the lookup cache at the area of a cell; false when no area record holds it. Out of
    // line, so that the cached path of the lookup inlines where cells are walked.
    bool RefillLookupCache(int x, int z, int layer);
    int Snap(tVect3& position, tAreaInfo& info, const tVect3* other);
    // The first ring around a cell, up to radius, whose square meets an area that is not empty.
    int FirstRingMeetingAreas(int cx, int cz, int layer, int radius) const;
    void VisitRingCandidate(const tSnapQuery& query, int i, int j, int layer, tSnapBest& best);
    // The cell a world coordinate rounds to along one axis (unclamped).
    int CellOf(float value, float origin) const;
    void ClearMarks();
    void CompactPool();
    uint16_t PoolIndex(const tPathNode& node) const { return static_cast<uint16_t>(&node - m_pool.data()); }
    // Whether the straight walk from a reaches c, remembering the pair when it does not.
    bool Reaches(const tPathNode& a, const tPathNode& c);
    struct tCellRef;
    // The cell lookup's answer as a cell the search may enter; false when it is rejected.
    bool LookUpRef(int x, int z, int layer, tCellRef& ref);
    void FillNode(tPathNode& node, const tCellRef& ref);
    void PushNeighbour(const tPathNode& from, int x, int z, int layer, uint8_t directions, uint8_t linkType);
    bool Unmarked(int markBit) const;
    // Fills the next pool node for a cell carrying neither mark and pushes it.
    void PushCell(const tPathNode& from, const tCellRef& ref, uint8_t directions, uint8_t linkType);
    void PushWalkingNeighbours(const tPathNode& from, unsigned walking);
    // The walkable neighbour in direction d, in the node's area or across its edge.
    tCellRef NeighbourRef(const tPathNode& from, int d) const;
    float DeflectorFactor(const tPathNode& node) const;
    int FirstLinkAt(const tPathArea& area, int inCell) const;
    int FirstJumpFrom(int cell) const;
    int CollectAreas(int x0, int z0, int x1, int z1, int lo, int hi, uint16_t* areas, int limit) const;
    void SwitchBlocker(int id, bool on);
    float SegmentDistance(int x0, int z0, int x1, int z1, int layer);
    void BuildOpenCellMasks();
    void DrawCells(int x0, int z0, int x1, int z1, eDrawGridType what, float scale);
    void RemoveFromQueue(cAreaPathSol* solution);

    // Grid.
    tPathGridAttrib m_attrib{};
    tVect3 m_min{}, m_max{};
    float m_cellSize = 0.0f;
    int m_areaSize = 0;
    int m_areasX = 0, m_areasZ = 0, m_areasPerLayer = 0;
    int m_layers = 0;
    int m_xCells = 0, m_zCells = 0, m_cellsPerLayer = 0;
    float m_heightCells = 0.0f;
    std::vector<tPathArea> m_areas;
    std::vector<uint8_t> m_bytes;
    std::vector<tAreaLink> m_links;
    std::vector<tJumpLink> m_jumpLinks;
    std::vector<uint16_t> m_markers;
    std::vector<uint16_t> m_marks;          // the seen and closed bits of eight cells a word
    std::vector<int32_t> m_walkableStepsAt; // per area, where its steps start; -1 until made
    std::vector<uint8_t> m_walkableSteps;
    std::vector<uint8_t> m_cellBlocks;
    std::vector<float> m_areaBase, m_areaSpan; // per area, in cells: what every cell lookup reads
    // Per area of a power-of-two size up to 8: bit lz * areaSize + lx set when the lookup accepts
    // the cell, none for an empty area or one with links. Empty for other sizes.
    std::vector<uint64_t> m_openCellMasks;
    // Per layer, the counts of areas that are not empty in each corner rectangle of the area grid
    // ((areasX + 1) x (areasZ + 1) a layer): snapping skips rings that meet none.
    std::vector<int> m_filledAreaSums;
    int m_areaShift = -1;    // log2 of the area size when it is a power of two
    int m_areaMarkBytes = 1; // per finder, so two levels of different area sizes never share it
    int m_originCacheX = 100000, m_originCacheZ = 0, m_originCacheArea = 0;

    // Search.
    cPathNodeHeap m_open;
    std::vector<tPathNode> m_pool;
    // By pool index, for the nodes of a path being straightened: the node a straight walk from it
    // last failed to reach (PATH_NODE_NO_PARENT for none).
    std::vector<uint16_t> m_failedReach;
    int m_usedNodes = 0;
    int m_pops = 0;
    int m_frameCount = 0;
    tPathNode* m_current = nullptr;
    int m_goalCell = 0, m_goalX = 0, m_goalZ = 0;
    float m_goalHeight = 0.0f;
    int m_budget = DEFAULT_BUDGET;

    // Blockers and deflectors.
    std::vector<tBoundBlocker> m_blockers;
    std::vector<uint16_t> m_areaBlockers;
    int m_blockerArea = -1;
    std::vector<tPathDeflector> m_deflectors;
    std::vector<uint16_t> m_areaDeflectors;
    int m_deflectorArea = -1;

    cAreaPathSol* m_queue = nullptr;
    std::vector<cAreaPathSol*> m_solutions; // every live solution it made, detached when it goes
    tAreaCache m_cache{};
};
