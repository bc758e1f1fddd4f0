// cPathGrid: the level's node-grid path finder. A request first finds a chain of beacons from the
// start's sector towards the goal's sector, then a node path to the next beacon, confined to the
// sectors on the way, smoothed by line-of-sight tests as wide as the agent. The agent asks for
// each further leg with ContinueSolution. Moving boxes block the nodes under them.
#pragma once

#include "quorblet/path_finder.h"
#include "quorblet/path_grid_graph.h"
#include "quorblet/path_queue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

// An agent's size: the half-width of the corridor it needs, the height of its reference point
// above the ground and how far below a segment the ground may lie.
struct _tAiDim
{
    float halfWidth = 0.42f;
    float height = 1.0f;
    float reach = 0.55f;
};

enum : uint8_t
{
    PATH_SEEK_BEACONS_ONLY = 1, // stop after the beacon path
    PATH_SEEK_NO_SMOOTH = 2,
    PATH_SEEK_ON_GROUND = 4, // start, goal and their leaves are given as they are
};

// One request and its answer.
struct _tPathSeek
{
    tVect3 start{0.0f, 0.0f, 0.0f};
    tVect3 goal{0.0f, 0.0f, 0.0f};
    int startLeaf = -1;
    int goalLeaf = -1;
    int startNode = -1;
    int goalNode = -1;
    std::vector<int> beacons; // the beacon path, first beacon first
    std::vector<int> nodes;   // the node path, start first
    int beaconCount = 0;
    int nodeCount = 0;
    int cursor = -1; // the place in the beacon path of the beacon the node path leads to
    uint8_t flags = 0;
    _tAiDim dims;

    void ReleaseBeacons();
    void ReleaseNodes();
    void ReleaseBoth();
};

// A moving obstacle's share of the grid: the nodes its box covers.
class cBlocker
{
public:
    static constexpr int MAX_NODES = 50;

    cBlocker() : nodes(MAX_NODES, 0) {}
    virtual ~cBlocker() = default;

    int count = 0;
    tAABB snapped{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    tAABB given{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    std::vector<int> nodes;
};

// What the grid's debug drawing shows, by bit.
enum : int
{
    GRID_DRAW_SECTORS = 0x01, // a mark below each node in its sector's colour
    GRID_DRAW_NODES = 0x02,
    GRID_DRAW_LINKS = 0x04,
    GRID_DRAW_MARKED = 0x08,
    GRID_DRAW_BEACONS = 0x10, // every beacon to the beacons of the sectors it leads into
    GRID_DRAW_BLOCKED = 0x20,
    GRID_DRAW_LABELS = 0x40, // sector marks coloured by component label
};

// What the last FindSolution failed on.
enum ePathGridResult
{
    PATH_GRID_NO_LEVEL = 1,
    PATH_GRID_NO_START = 2,
    PATH_GRID_NO_GOAL = 3,
    PATH_GRID_NO_BEACON_PATH = 4,
    PATH_GRID_NO_NODE_PATH = 5,
    PATH_GRID_NO_SMOOTH_PATH = 6,
};

class cPathHandle;

class cPathGrid : public cPathFinderInterface
{
public:
    // Full searches done; the host sets it back to 0 to grant more (three at a time).
    static int m_called;
    static int m_doTrace;
    static int m_DrawGrid;
    static int m_stDeb;
    static int m_edDeb;

    static constexpr int SEARCH_LIMIT = 15000;
    static constexpr int PATH_LIMIT = 50000;
    static constexpr int FAILURE_CACHE_SIZE = 50;
    static constexpr uint32_t LEVEL_FLAGS = 0x107abd;
    static constexpr float GROUND_RAY = 100000.0f;

    cPathGrid();
    ~cPathGrid() override;
    cPathGrid(const cPathGrid&) = delete;
    cPathGrid& operator=(const cPathGrid&) = delete;

    // The finder interface.
    int AddBlocker(const tAABB& box) override;
    void RemoveBlocker(int slot) override;
    void UpdateBlocker(int slot, const tAABB& box) override { UpdateBlocker(slot, box, 0); }
    int FindSolution(tVect3 start, tVect3 goal, cPathSolInterface* solution) override;
    int Load(cFile* file) override;
    void Save(FILE* stream) override { m_graph.Save(stream); }
    void Scale(float factor) override;
    void SetBSP(cBspTree* level) override { m_level = level; }
    int SaveExtra(FILE* stream) override { return m_graph.SaveExtra(stream); }
    int LoadExtra(cFile* file) override { return m_graph.LoadExtra(file); }
    void UnBlockAll() override;
    cPathSolInterface* CreateSolution(int owner) override;
    void DestroySolution(cPathSolInterface*& solution) override;
    tVect3 GetValidPos(tVect3 position, int blocker) override;
    int GetType() override { return 0; }

    // Requests, with the requesting agent's blocker slot and its target's (-1 for none).
    virtual int FindSolution(_tPathSeek& seek, int ownSlot, int targetSlot, uint8_t flags);
    virtual int ContinueSolution(_tPathSeek& seek, int ownSlot, int targetSlot, uint8_t flags);
    virtual void UpdateBlocker(int slot, const tAABB& box, int unused);
    int GetLastResult() const { return m_lastResult; }
    // Debug lines of the nodes seen from the leaf under a position (all nodes for the null vector).
    void DrawGrid(tVect3 position, int mode);
    virtual void Draw(const tAABB& /*box*/, tVect3 position, eDrawGridType /*what*/)
    {
        DrawGrid(position, 0x25);
    }
    using cPathFinderInterface::Draw;
    // The graph's own file: read straight from disk, written in the current format, or an old
    // file rewritten in place.
    int Load(const char* path);
    void Save(const char* path);
    int Convert(const char* path) { return m_graph.Convert(path); }

    // Blocking.
    void BlockNodes(const int* list, int count);
    void UnBlockNodes(const int* list, int count);
    void BlockNode(int node) { BlockNodes(&node, 1); }
    void UnBlockNode(int node) { UnBlockNodes(&node, 1); }
    void UpdateEntity(cBlocker& blocker, int unused);
    void ReleaseEntity(cBlocker& blocker);
    const cBlocker* GetBlocker(int slot) const;

    // Queries.
    int SupplyNode(tVect3& position, tVect3& out, int slot, float distance);
    int GetBotNod(int node, float threshold, int& beacon);
    int SeekNode(tVect3 position, int skipBlocked);
    // The nearest free node to a position in a leaf or, failing that, in its portal neighbours.
    int NearestNode(int leaf, const tVect3& position, bool skipBlocked);

    // Smooths count nodes of source into destination (which may be source) in mode 1, 4 or 32;
    // 0 when either is missing.
    int Smooth(const int* source, int* destination, int& count, const _tAiDim& dims, int mode);
    int AdjustPath(const std::vector<int>& source, std::vector<int>& out, int& count, const _tAiDim& dims,
                   int mode);

    // Inline: the searches ask for these once per link they follow.
    float GetHeuristic(int a, int b) const { return VectLen(NodePos(a) - NodePos(b)); }
    float GetHeuristic2D(int a, int b) const
    {
        const tVect3 d = NodePos(a) - NodePos(b);
        return std::sqrt(d.x * d.x + d.z * d.z);
    }
    float GetPHeuristic(int a, int b, int beacon, int sector) const;

    // Empties every search container and clears the marks they left in the nodes.
    void ResetLists();

    // The node searches' work since the grid was made: entries taken from the open queue and
    // entries queued (a lowered key counts as one). Benchmarks and tests read it.
    struct tSearchEffort
    {
        int64_t taken = 0;
        int64_t queued = 0;
    };
    const tSearchEffort& Effort() const { return m_effort; }

    float SnapToGridMin(float x) const;
    float SnapToGridMax(float x) const;
    float GetGridStep() const { return m_gridStep; }

    cPathGridGraph& Graph() { return m_graph; }
    const cPathGridGraph& Graph() const { return m_graph; }
    int NodeCount() const { return m_graph.NodeCount(); }
    const tVect3& NodePos(int node) const { return m_graph.nodes[static_cast<size_t>(node)].position; }
    // Points the search containers at the graph's arrays and measures its links; after any change
    // to them.
    void BindGraph();

private:
    struct tSide; // a search's queue, closed list and how entries name nodes

    int BeaconSearch(_tPathSeek& seek, int startNode, int goalNode);
    int NodeSearch(int startNode, int goalNode, bool confined, std::vector<int>& out, int& count, int offset,
                   bool& reached);
    int BridgeSector(int startNode, int goalNode) const;
    void MeasureLinks();
    // Copies node positions, sectors and links into the search records and beacon positions.
    void CopySearchNodes();
    struct tSearchNode;
    // Starts fetching a node's links and their lengths, for the node a search takes next.
    void PrefetchLinks(const tSearchNode& node) const;
    // The record a search keeps its marks in for a node or a beacon.
    tSearchNode& Record(const tSide& side, int index);
    // Starts fetching the records of a node's neighbours (the neighbours lie anywhere in the node
    // array), for the node a search takes next: its links are at hand since it was queued.
    void PrefetchNeighbours(const tSearchNode& node) const;
    bool Relax(tSide& side, int index, double f2, double g2, int parent, int& best);
    void CloseCurrent(tSide& side, int entry, double& best, int& bestIndex);
    // Queues the beacons of a sector with their cost so far and estimate to go; how many.
    int SeedSector(tSide& side, int sector, const std::function<std::pair<double, float>(int)>& cost);
    // Takes the first queued entry and clears its node's open mark.
    int TakeNext(tSide& side);
    int ChainLength(int entry);
    bool GroundProject(tVect3& point, int& leaf, float raise);
    bool KnownFailure(int startSector, int goalSector) const;
    void RememberFailure(int startSector, int goalSector);
    void Reblock(cBlocker* own, cBlocker* target);
    void Unblock(cBlocker* own, cBlocker* target);
    cBlocker* BlockerAt(int slot) const;
    void DrawNode(int node, int mode);
    int OwnStartNode(const cBlocker& own, const tVect3& start) const;
    bool SegmentPasses(const tVect3& p, const tVect3& q, const _tAiDim& dims, int mode);
    int FailFind(_tPathSeek& seek, cBlocker* own, cBlocker* target, int code);
    int FailContinue(_tPathSeek& seek, cBlocker* own, cBlocker* target);
    int ExtendShortPath(_tPathSeek& seek);
    bool SmoothSeek(_tPathSeek& seek);

    cPathGridGraph m_graph;
    cAsNodPool m_pool;
    cPathQueue m_nodeQueue;
    cPPathQueue m_beaconQueue;
    cPPathQueue m_distanceQueue;
    cPathClosedList m_nodeClosed;
    cPathClosedList m_beaconClosed;
    cPathClosedList m_distanceClosed;
    // The length of each entry of the node-link array, as GetHeuristic gives it; empty when two
    // nodes share a link entry that leads them different distances (or a length is not a number).
    std::vector<float> m_linkLengths;
    // Whether no link is shorter than the octile distance over its horizontal offset (the links
    // run along the eight compass directions, as on a builder's grid). Confined node searches then
    // estimate with that distance: never above the cost to go, exact on open ground, so a search
    // opens little more than its path; otherwise with the straight-line one.
    bool m_octileEstimate = false;
    static double HorizontalOctile(const tVect3& d)
    {
        const double ax = std::fabs(d.x), az = std::fabs(d.z);
        // The float constant, as diagonal links measure sqrt(2.0f): keys along an open diagonal
        // then tie exactly.
        return std::max(ax, az) + static_cast<double>(std::sqrt(2.0f) - 1.0f) * std::min(ax, az);
    }
    // Per node, what a search reads at every node it takes and every link it follows, in one
    // record of a cache line's half: where the node stands, its sector and links, whether its
    // entry is queued or closed, and that entry's key and the node's estimate to the goal.
    struct alignas(32) tSearchNode
    {
        double key;
        tVect3 position;
        uint16_t sector;
        uint8_t state; // kQueued, kClosed or 0
        int8_t linkCount;
        int32_t firstLink;
        float estimate; // to the goal, while state is not 0
    };
    static constexpr uint8_t kQueued = 1;
    static constexpr uint8_t kClosed = 2;
    // Whether the node's held entry promises less than a new key: most links lead to such a node,
    // and its record answers without a visit to the queue, the closed list or the pool.
    static bool Beaten(const tSearchNode& node, double key) { return node.state != 0 && node.key < key; }
    std::vector<tSearchNode> m_searchNodes;
    // Per beacon, a record of its own with its node's position: the beacon searches keep their
    // marks here, in a small array, and measure positions by the thousand.
    std::vector<tSearchNode> m_beaconRecords;
    // Per node: its entry's cell in the open queue and place in the closed list.
    std::vector<int32_t> m_openCells;
    std::vector<int32_t> m_closedPlaces;
    std::vector<int> m_work;
    std::vector<int> m_smoothScratch;
    cBspTree* m_level = nullptr;
    std::array<int, 128> m_leafBuffer{};
    int m_lastResult = 0;
    tSearchEffort m_effort;
    float m_gridStep = 60.0f;
    float m_gridOffset = 30.0f;
    std::array<std::array<int, 2>, FAILURE_CACHE_SIZE> m_failures{};
    int m_failureHead = 0;
    int m_failureCount = 0;
    std::vector<std::unique_ptr<cBlocker>> m_blockers;
    std::priority_queue<int, std::vector<int>, std::greater<int>> m_freeSlots;
    // The handles bound to it, cut loose when it goes first (the level is freed before its agents).
    std::vector<cPathHandle*> m_handles;

    friend class cPathHandle;
};

// A solution of the grid finder: one request and the grid that answers it.
class cPathHandle : public cPathSolInterface
{
public:
    explicit cPathHandle(int owner, cPathGrid* grid = nullptr);
    ~cPathHandle() override;
    cPathHandle(const cPathHandle&) = delete;
    cPathHandle& operator=(const cPathHandle&) = delete;

    void Reset() override;
    int Empty() override;
    int Completed() override { return 1; }
    int ContinueSolution() override;
    int GetNodeCount() override { return m_seek.nodeCount; }
    tVect3 GetNode(int index) override;
    void SetGrid(cPathGrid* grid);
    // Debug boxes and darts along the beacon path and the node path.
    virtual void Draw();
    using cPathSolInterface::Draw;

    _tPathSeek& Seek() { return m_seek; }

private:
    friend class cPathGrid;

    _tPathSeek m_seek;
    cPathGrid* m_grid = nullptr;
};
