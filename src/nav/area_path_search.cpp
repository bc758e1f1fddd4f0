// The area finder's search: queued requests worked through one at a time by Update within a
// budget of nodes per frame, each a greedy best-first search over the cells towards the goal.
#include "quorblet/area_path_finder.h"
#include "quorblet/area_path_sol.h"
#include "quorblet/debug_system.h"

#include "nav/area_path_cell_lookup.h"
#include "nav/area_path_directions.h"

#include <algorithm>
#include <bit>

namespace
{
// A cell's two visit marks share one 16-bit word of eight cells (the seen bit in the low byte, the
// closed bit in the high one), so the test that a neighbour is unmarked is a single load.
constexpr unsigned kSeen = 0x001, kClosed = 0x100;

unsigned MarksOf(const std::vector<uint16_t>& marks, int bit)
{
    return unsigned(marks[static_cast<size_t>(bit >> 3)]) >> (bit & 7);
}
void SetMark(std::vector<uint16_t>& marks, int bit, unsigned mark)
{
    marks[static_cast<size_t>(bit >> 3)] |= static_cast<uint16_t>(mark << (bit & 7));
}
} // namespace

cPathSolInterface* cAreaPathFinder::CreateSolution(int owner)
{
    auto* solution = new cAreaPathSol(this, owner);
    m_solutions.push_back(solution);
    return solution;
}

void cAreaPathFinder::DestroySolution(cPathSolInterface*& solution)
{
    if (solution)
        delete solution;
    else
        DeleteHelper(nullptr); // the tracked heap reports the null delete
    solution = nullptr;
}

void cAreaPathFinder::Forget(cAreaPathSol* solution)
{
    m_solutions.erase(std::remove(m_solutions.begin(), m_solutions.end(), solution), m_solutions.end());
}

int cAreaPathFinder::FindSolution(tVect3 start, tVect3 goal, cPathSolInterface* request)
{
    auto* solution = dynamic_cast<cAreaPathSol*>(request);
    if (!solution || solution->m_finder != this) return 0; // only its own solutions join its queue
    solution->Reset();
    solution->m_state = AREA_PATH_QUEUED;
    solution->m_start = start;
    solution->m_goal = goal;
    solution->m_next = nullptr;
    const int owner = solution->GetOwner();
    SwitchBlocker(owner, false);
    m_cache.layer = -1;
    m_cache.area = -1;
    m_nodeSearchRadius = 4;
    bool snapped = GetAreaInfo(solution->m_start, solution->m_startInfo, solution->m_goal) != 0;
    if (snapped)
    {
        m_nodeSearchRadius = 20;
        snapped = GetAreaInfo(solution->m_goal, solution->m_goalInfo, solution->m_start) != 0;
    }
    SwitchBlocker(owner, true);
    if (!snapped)
    {
        solution->m_state = AREA_PATH_IDLE;
        return 0;
    }
    cAreaPathSol** tail = &m_queue;
    while (*tail)
        tail = &(*tail)->m_next;
    *tail = solution;
    return 1;
}

void cAreaPathFinder::Update()
{
    m_frameCount = 0;
    while (m_queue)
    {
        cAreaPathSol* head = m_queue;
        if (head->m_state == AREA_PATH_SEARCHING) head->m_state = MainLoop();
        if (head->m_state & 1)
        {
            SaveSolution();
            m_queue = head->m_next;
            head->m_next = nullptr;
        }
        if (!m_queue) break;
        if (m_queue->m_state != AREA_PATH_SEARCHING) StartNew();
        if (m_frameCount >= m_budget) break;
    }
}

void cAreaPathFinder::StartNew()
{
    cAreaPathSol& solution = *m_queue;
    m_current = nullptr;
    m_goalCell = solution.m_goalInfo.cell;
    m_goalX = solution.m_goalInfo.cellX;
    m_goalZ = solution.m_goalInfo.cellZ;
    solution.m_goal.x = m_goalX * m_cellSize + m_min.x;
    solution.m_goal.z = m_goalZ * m_cellSize + m_min.z;
    solution.m_start.x = solution.m_startInfo.cellX * m_cellSize + m_min.x;
    solution.m_start.z = solution.m_startInfo.cellZ * m_cellSize + m_min.z;
    m_open.Clear();
    m_pops = 0;
    m_usedNodes = 1;
    SwitchBlocker(solution.GetOwner(), false);

    tPathNode& node = m_pool[0];
    m_goalHeight =
        NodeAvailable(m_goalX, m_goalZ, solution.m_goalInfo.layer, &node) >= 0 ? node.height : 0.0f;
    node = {};
    solution.m_state = AREA_PATH_SEARCHING;
    if (NodeAvailable(solution.m_startInfo.cellX, solution.m_startInfo.cellZ, solution.m_startInfo.layer,
                      &node) < 0)
        return; // nothing to search from: the search ends at once without points
    node.parent = PATH_NODE_NO_PARENT;
    node.depth = 0;
    node.key = 0.0f;
    node.directions = 0xFF;
    node.linkType = 1;
    PushNode(&node);
}

// A cell the search may enter: where it is and what its node needs (its height is read only when
// a node is filled).
struct cAreaPathFinder::tCellRef
{
    int x, z, layer;
    int area, areaX, areaZ, inCell;
    int cell, markBit;
    const uint8_t* block; // the area's cell block, null for an open area
    float base, span;
};

bool cAreaPathFinder::LookUpRef(int x, int z, int layer, tCellRef& ref)
{
    int inCell = 0, cell = 0;
    const int area = LookUpCell(x, z, layer, inCell, cell);
    if (area < 0) return false;
    ref = {x,
           z,
           layer,
           area,
           x - m_cache.originX,
           z - m_cache.originZ,
           inCell,
           cell,
           m_markers[area] * m_areaMarkBytes * 8 + inCell,
           m_cache.block,
           m_cache.base,
           m_cache.span};
    return true;
}

int cAreaPathFinder::NodeAvailable(int x, int z, int layer, tPathNode* node)
{
    tCellRef ref;
    if (!LookUpRef(x, z, layer, ref) || (MarksOf(m_marks, ref.markBit) & kClosed)) return -1;
    FillNode(*node, ref);
    return ref.area;
}

inline void cAreaPathFinder::FillNode(tPathNode& node, const tCellRef& ref)
{
    node.area = static_cast<int16_t>(ref.area);
    node.areaX = static_cast<uint8_t>(ref.areaX);
    node.areaZ = static_cast<uint8_t>(ref.areaZ);
    node.markBit = ref.markBit;
    node.cell = ref.cell;
    node.x = static_cast<uint16_t>(ref.x);
    node.z = static_cast<uint16_t>(ref.z);
    node.layer = static_cast<uint8_t>(ref.layer);
    node.height = ref.block ? ref.base + CellHeightFraction(ref.block[ref.inCell]) * ref.span : ref.base;
}

int cAreaPathFinder::PushNode(tPathNode* node)
{
    if (!Unmarked(node->markBit)) return 0;
    PushUnmarked(node);
    return 1;
}

inline void cAreaPathFinder::PushUnmarked(tPathNode* node)
{
    SetMark(m_marks, node->markBit, kSeen);
    m_open.PushWithin(node, OPEN_LIST_LIMIT);
}

tPathNode* cAreaPathFinder::PopNode()
{
    tPathNode* node = nullptr;
    m_open.Pop(node);
    SetMark(m_marks, node->markBit, kClosed);
    ++m_pops;
    m_current = node;
    return node;
}

int cAreaPathFinder::MainLoop()
{
    const int depthLimit = 2 * std::max(m_xCells, m_zCells);
    while (!m_open.IsEmpty())
    {
        PopNode();
        if (m_usedNodes >= COMPACT_AT) CompactPool();
        if (m_current->cell == m_goalCell) return AREA_PATH_ENDED;
        if (m_current->depth < depthLimit) AddNeighbors(m_current);
        if (m_frameCount++ >= m_budget) return AREA_PATH_SEARCHING;
    }
    return AREA_PATH_ENDED;
}

// Keeps only the chain from the start to the node just taken. A parent always sits at a lower
// pool index than its child, so the chain moves down in place without overwriting itself.
void cAreaPathFinder::CompactPool()
{
    m_open.Clear();
    for (uint16_t& word : m_marks)
        word &= 0xFF00; // the seen bits go, the closed ones stay
    const int depth = m_current->depth;
    std::vector<int> chain(static_cast<size_t>(depth) + 1);
    int index = static_cast<int>(m_current - m_pool.data());
    for (int d = depth; d >= 0; --d)
    {
        chain[d] = index;
        SetMark(m_marks, m_pool[index].markBit, kClosed);
        index = m_pool[index].parent;
    }
    for (int d = 0; d <= depth; ++d)
    {
        m_pool[d] = m_pool[chain[d]];
        m_pool[d].parent = d == 0 ? PATH_NODE_NO_PARENT : static_cast<uint16_t>(d - 1);
    }
    m_usedNodes = depth + 1;
    m_current = &m_pool[depth];
}

int cAreaPathFinder::FirstLinkAt(const tPathArea& area, int inCell) const
{
    const tAreaLink* first = m_links.data() + area.firstLink;
    const tAreaLink* last = first + area.linkCount;
    const tAreaLink* found = std::lower_bound(
        first, last, inCell, [](const tAreaLink& link, int cell) { return link.cell < cell; });
    return found != last && found->cell == inCell ? static_cast<int>(found - m_links.data()) : -1;
}

int cAreaPathFinder::FirstJumpFrom(int cell) const
{
    const auto found = std::lower_bound(m_jumpLinks.begin(), m_jumpLinks.end(), cell,
                                        [](const tJumpLink& link, int from) { return link.from < from; });
    return found != m_jumpLinks.end() && found->from == cell ? static_cast<int>(found - m_jumpLinks.begin())
                                                             : -1;
}

void cAreaPathFinder::PushNeighbour(const tPathNode& from, int x, int z, int layer, uint8_t directions,
                                    uint8_t linkType)
{
    tCellRef ref;
    if (LookUpRef(x, z, layer, ref) && Unmarked(ref.markBit)) PushCell(from, ref, directions, linkType);
}

// A cell already taken or waiting is never pushed again: callers skip it before filling a node.
inline bool cAreaPathFinder::Unmarked(int markBit) const
{
    return !(MarksOf(m_marks, markBit) & (kSeen | kClosed));
}

[[gnu::always_inline]] inline void cAreaPathFinder::PushCell(const tPathNode& from, const tCellRef& ref,
                                                             uint8_t directions, uint8_t linkType)
{
    if (m_usedNodes >= NODE_POOL_SIZE) return; // the pool is full: this neighbour waits
    tPathNode& node = m_pool[m_usedNodes];
    FillNode(node, ref);
    node.directions = directions;
    node.linkType = linkType;
    node.parent = PoolIndex(from);
    node.depth = static_cast<uint16_t>(from.depth + 1);
    const float dx = float(m_goalX - node.x), dz = float(m_goalZ - node.z), dh = m_goalHeight - node.height;
    node.key = dx * dx + dz * dz + dh * dh;
    if (!m_areaDeflectors.empty()) node.key *= DeflectorFactor(node);
    PushUnmarked(&node);
    ++m_usedNodes;
}

// A walking neighbour on the node's layer: its area is the node's own or, across the edge, that one
// stepped by one, so the lookup cache (and its refill) is left alone.
[[gnu::always_inline]] inline cAreaPathFinder::tCellRef cAreaPathFinder::NeighbourRef(const tPathNode& from,
                                                                                      int d) const
{
    const int x = from.x + kStepX[d], z = from.z + kStepZ[d];
    const int ax = from.areaX + kStepX[d], az = from.areaZ + kStepZ[d];
    const int stepX = ax < 0 ? -1 : ax >= m_areaSize ? 1 : 0;
    const int stepZ = az < 0 ? -1 : az >= m_areaSize ? 1 : 0;
    const int area = from.area + stepX + stepZ * m_areasX;
    const tPathArea& record = m_areas[static_cast<size_t>(area)];
    const int localX = ax - stepX * m_areaSize, localZ = az - stepZ * m_areaSize;
    const int inCell = localZ * m_areaSize + localX;
    const uint8_t* block =
        record.fill == AREA_FILL_OPEN
            ? nullptr
            : m_cellBlocks.data() + static_cast<size_t>(record.block) * m_areaSize * m_areaSize;
    return {x,
            z,
            from.layer,
            area,
            localX,
            localZ,
            inCell,
            CellIndex(x, z, from.layer),
            m_markers[static_cast<size_t>(area)] * m_areaMarkBytes * 8 + inCell,
            block,
            m_areaBase[static_cast<size_t>(area)],
            m_areaSpan[static_cast<size_t>(area)]};
}

inline const uint8_t* cAreaPathFinder::WalkableSteps(int area)
{
    int at = m_walkableStepsAt[static_cast<size_t>(area)];
    if (at < 0) at = BuildWalkableSteps(area);
    return m_walkableSteps.data() + at;
}

// Walking neighbours are found from the node itself, inside its area and across its edge alike; no
// walking step needs the cell lookup. One form for both: whether a step leaves the area follows no
// pattern a branch could learn, so the area is chosen arithmetically.
void cAreaPathFinder::PushWalkingNeighbours(const tPathNode& from, unsigned walking)
{
    const int inCell = from.areaZ * m_areaSize + from.areaX;
    // Steps onto cells the lookup rejects are left out before the loop.
    for (unsigned left = walking & WalkableSteps(from.area)[inCell]; left; left &= left - 1)
    {
        const int d = std::countr_zero(left);
        const tCellRef ref = NeighbourRef(from, d);
        if (Unmarked(ref.markBit)) PushCell(from, ref, kSuccessorMask[d], 1);
    }
}

void cAreaPathFinder::AddNeighbors(tPathNode* node)
{
    const tPathNode from = *node; // pool entries are not moved while it expands, but keep it stable
    if (!m_blockers.empty())
    {
        BuildAreaBlockers(from.area);
        if (!m_areaBlockers.empty() && CellBlocked(from.x, from.z)) return;
    }
    if (!m_deflectors.empty()) BuildAreaDeflectors(from.area);
    unsigned walking = from.directions;
    const tPathArea& area = m_areas[from.area];
    if (area.linkCount)
    {
        const int inCell = from.areaZ * m_areaSize + from.areaX;
        for (int i = FirstLinkAt(area, inCell);
             i >= 0 && i < area.firstLink + area.linkCount && m_links[i].cell == inCell; ++i)
        {
            const tAreaLink link = m_links[i];
            walking &= ~unsigned(link.directions);
            if (link.layer == from.layer) continue;
            for (int d = 0; d < 8; ++d)
                if (link.directions & (1u << d))
                    PushNeighbour(*node, from.x + kStepX[d], from.z + kStepZ[d], link.layer, 0xFF, 1);
        }
    }
    PushWalkingNeighbours(*node, walking);
    for (int i = m_jumpLinks.empty() ? -1 : FirstJumpFrom(from.cell);
         i >= 0 && i < static_cast<int>(m_jumpLinks.size()) && m_jumpLinks[i].from == from.cell; ++i)
    {
        int x = 0, z = 0, layer = 0;
        CellPosition(m_jumpLinks[i].to, x, z, layer);
        PushNeighbour(*node, x, z, layer, 0xFF, 2);
    }
}

void cAreaPathFinder::ClearMarks()
{
    std::fill(m_marks.begin(), m_marks.end(), 0);
}

namespace
{
// Whether the path turns at n: the step from the point before it (last, towards the end) to n
// differs from the step from n to its parent.
bool TurnsAt(const tPathNode& last, const tPathNode& n, const tPathNode& next)
{
    return n.x - last.x != next.x - n.x || n.z - last.z != next.z - n.z;
}
} // namespace

void cAreaPathFinder::SaveSolution()
{
    cAreaPathSol& solution = *m_queue;
    ClearMarks();
    solution.m_points.clear();
    solution.m_linkTypes.clear();
    if (!m_current || m_current->parent == PATH_NODE_NO_PARENT)
    {
        solution.m_state = AREA_PATH_IDLE;
        SwitchBlocker(solution.GetOwner(), true);
        return;
    }
    solution.m_found = m_current->cell == m_goalCell ? 1 : 0;
    std::vector<tPathNode*> path;
    path.reserve(static_cast<size_t>(m_current->depth) + 1);
    path.push_back(m_current);
    tPathNode* n = &m_pool[m_current->parent];
    while (n->parent != PATH_NODE_NO_PARENT)
    {
        const tPathNode& last = *path.back();
        tPathNode& next = m_pool[n->parent];
        if (last.linkType != 1 || n->linkType != 1 || TurnsAt(last, *n, next)) path.push_back(n);
        n = &next;
    }
    path.push_back(n);
    for (const tPathNode* p : path)
        m_failedReach[PoolIndex(*p)] = PATH_NODE_NO_PARENT;
    for (int pass = 0; pass < 5 && ImprovePath(path); ++pass)
    {
    }
    solution.m_state = AREA_PATH_ENDED;
    for (auto it = path.rbegin(); it != path.rend(); ++it)
    {
        const tPathNode& p = **it;
        solution.m_points.push_back(
            {p.x * m_cellSize + m_min.x, p.height * m_cellSize + m_min.y, p.z * m_cellSize + m_min.z});
        solution.m_linkTypes.push_back(p.linkType);
    }
    SwitchBlocker(solution.GetOwner(), true);
}

// A straight walk from a to c reads only cells and blockers, which stay as they are while a path
// is saved: a walk that failed is remembered, and a later pass that meets the same pair skips it.
bool cAreaPathFinder::Reaches(const tPathNode& a, const tPathNode& c)
{
    uint16_t& failed = m_failedReach[PoolIndex(a)];
    if (failed == PoolIndex(c)) return false;
    if (SegmentClear(a.x, a.z, c.x, c.z, a.layer)) return true;
    failed = PoolIndex(c);
    return false;
}

// Removing a point and testing its position again is a walk that keeps each point it does not
// drop: a is the last point kept, so the list closes up in place, with no moves per removal.
int cAreaPathFinder::ImprovePath(std::vector<tPathNode*>& path)
{
    if (path.size() < 3) return 0;
    size_t kept = 1;
    for (size_t i = 1; i + 1 < path.size(); ++i)
    {
        const tPathNode& a = *path[kept - 1];
        tPathNode* b = path[i];
        const tPathNode& c = *path[i + 1];
        if (!(a.linkType == 1 && b->linkType == 1 && Reaches(a, c))) path[kept++] = b;
    }
    path[kept++] = path.back();
    const bool removed = kept < path.size();
    path.resize(kept);
    return removed ? 1 : 0;
}

void cAreaPathFinder::RemoveFromQueue(cAreaPathSol* solution)
{
    for (cAreaPathSol** link = &m_queue; *link; link = &(*link)->m_next)
        if (*link == solution)
        {
            *link = solution->m_next;
            solution->m_next = nullptr;
            return;
        }
}

void cAreaPathFinder::AbortSearch(cAreaPathSol* solution)
{
    const bool runningHead = m_queue == solution && solution->m_state == AREA_PATH_SEARCHING;
    RemoveFromQueue(solution);
    if (!runningHead) return;
    ClearMarks();
    m_open.Clear();
    m_current = nullptr;
    SwitchBlocker(solution->GetOwner(), true);
}
