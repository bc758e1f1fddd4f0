// The grid finder's two A* searches: over beacons from the start's sector towards the goal's, and
// over nodes between two nodes, confined to the sectors on the way. Both stop growing at
// SEARCH_LIMIT queued entries and then answer with the best partial path.
#include "quorblet/path_grid.h"

#include <algorithm>
#include <cmath>

namespace
{
// Runs three best-first searches on one set of steps: BeaconSearch and NodeSearch look for a path,
// GetBotNod for a beacon far from a node. A search seeds its queue, takes the next entry through
// TakeNext, offers its neighbours to Relax and files it with CloseCurrent. Entries live in a
// common pool and name their parent by pool slot, so ChainLength can walk back from the last one.
// Pool, records and place arrays are shared, which is why ResetLists runs before a search and
// again once its result is out.
constexpr double kNoBest = 1e11;
} // namespace

struct cPathGrid::tSide
{
    cPathQueue& queue;
    cPathClosedList& closed;
    bool beacons;
};

namespace
{
// The place arrays m_openCells and m_closedPlaces are indexed by node in every search here, so a
// beacon index is mapped to the node it stands on. The records of a beacon search are indexed by
// the beacon itself.
int NodeIndexOf(const cPathGridGraph& graph, int index, bool beacons)
{
    return beacons ? graph.beacons[static_cast<size_t>(index)].node : index;
}
} // namespace

cPathGrid::tSearchNode& cPathGrid::Record(const tSide& side, int index)
{
    return (side.beacons ? m_beaconRecords : m_searchNodes)[static_cast<size_t>(index)];
}

void cPathGrid::PrefetchLinks(const tSearchNode& node) const
{
    __builtin_prefetch(m_graph.nodeLinks.data() + node.firstLink);
    if (!m_linkLengths.empty()) __builtin_prefetch(m_linkLengths.data() + node.firstLink);
}

void cPathGrid::PrefetchNeighbours(const tSearchNode& node) const
{
    const int32_t* links = m_graph.nodeLinks.data() + node.firstLink;
    for (int k = 0; k < node.linkCount; ++k)
        __builtin_prefetch(m_searchNodes.data() + links[k]);
    if (!m_linkLengths.empty()) __builtin_prefetch(m_linkLengths.data() + node.firstLink);
}

// Offers a new way to an index and answers whether it was taken. An index not met yet gets a new
// entry, a queued one is lowered in place, and a closed one is taken out and queued again. The
// caller stores the estimate afterwards, since only state and key are set here.
bool cPathGrid::Relax(tSide& side, int index, double f2, double g2, int parent, int& best)
{
    const size_t n = static_cast<size_t>(NodeIndexOf(m_graph, index, side.beacons));
    tSearchNode& node = Record(side, index);
    if (Beaten(node, f2)) return false;
    _tAsNod entry{f2, g2, index, -1, parent};
    const uint8_t was = node.state;
    node.state = kQueued;
    node.key = f2;
    if (was == kQueued)
    {
        // Its key only drops: the entry keeps its slot and rises from its cell, at a fraction of
        // the cost of taking it out and queueing it afresh.
        const int cell = m_openCells[n];
        entry.poolIndex = side.queue.EntryAt(cell);
        m_pool.Add(entry);
        side.queue.Lower(cell, f2, g2);
        return true;
    }
    if (was == kClosed)
    {
        // The old pool slot is reused, so entries that name it as their parent follow the new
        // route. It must be read before RemoveFast gives the place away.
        entry.poolIndex = side.closed[m_closedPlaces[n]];
        // The best closed entry is leaving the closed list, so CutOffEntry must no longer look it
        // up there.
        if (index == best) best = -1;
        side.closed.RemoveFast(m_closedPlaces[n]);
    }
    side.queue.Push(m_pool.Add(entry));
    return true;
}

void cPathGrid::CloseCurrent(tSide& side, int entry, double& best, int& bestIndex)
{
    const _tAsNod& current = m_pool[entry];
    if (best > current.f)
    {
        best = current.f;
        bestIndex = current.index;
    }
    const size_t n = static_cast<size_t>(NodeIndexOf(m_graph, current.index, side.beacons));
    Record(side, current.index).state = kClosed;
    m_closedPlaces[n] = side.closed.Add(entry);
}

// Queues the beacons of a sector as starting points. cost gives the value so far and the estimate,
// and the parent of -1 ends the chain for ChainLength. A sector without beacons gives 0 and leaves
// the queue empty, so the search fails without a step.
int cPathGrid::SeedSector(tSide& side, int sector, const std::function<std::pair<double, float>(int)>& cost)
{
    const tPathRange refs = m_graph.sectors[static_cast<size_t>(sector)];
    for (int k = 0; k < refs.count; ++k)
    {
        const int b = m_graph.beaconRefs[static_cast<size_t>(refs.first + k)];
        const auto [g, h] = cost(b);
        _tAsNod entry{g + h, g, b, -1, -1};
        const int stored = m_pool.Add(entry);
        tSearchNode& node = Record(side, b);
        node.state = kQueued;
        node.key = entry.f;
        node.estimate = h;
        side.queue.Push(stored);
    }
    return refs.count;
}

int cPathGrid::TakeNext(tSide& side)
{
    const int entry = side.queue.Pop();
    // While it is expanded the entry is in neither list. If the search ends on it, ResetLists will
    // not meet it, so its state is cleared here.
    Record(side, m_pool[entry].index).state = 0;
    return entry;
}

namespace
{
// The entry to answer with once the search has grown too large: the next queued one, or the best
// closed one when that promised less.
int CutOffEntry(const cPathGridGraph& graph, const std::vector<int32_t>& places, const cAsNodPool& pool,
                cPathQueue& queue, const cPathClosedList& closed, bool beacons, double best, int bestIndex)
{
    int entry = queue.Pop();
    if (best < pool[entry].f && bestIndex >= 0)
    {
        const int place = places[static_cast<size_t>(NodeIndexOf(graph, bestIndex, beacons))];
        if (place >= 0 && place <= closed.GetLast()) entry = closed[place];
    }
    return entry;
}
} // namespace

// Writes the indices from the entry back to the start into m_work, so they lie in reverse order. A
// chain of more than PATH_LIMIT entries gives -1, and the path searches then fail.
int cPathGrid::ChainLength(int entry)
{
    int count = 0;
    for (int e = entry; e >= 0; e = m_pool[e].parent)
    {
        if (count >= PATH_LIMIT) return -1;
        m_work[static_cast<size_t>(count++)] = m_pool[e].index;
    }
    return count;
}

// Finds beacons that lead from the start's sector to one that links to the goal's sector; the way
// from there to the goal is left to NodeSearch. On failure it returns 0 and leaves the seek's
// beacons as they were.
int cPathGrid::BeaconSearch(_tPathSeek& seek, int startNode, int goalNode)
{
    if (startNode == goalNode) return 0;
    ResetLists();
    const int startSector = m_graph.nodes[static_cast<size_t>(startNode)].sector;
    const int goalSector = m_graph.nodes[static_cast<size_t>(goalNode)].sector;
    if (!m_graph.labels.empty())
    {
        // Different labels rule out a path without a search. The list of known failures is asked
        // only when no labels are loaded.
        if (m_graph.labels[static_cast<size_t>(startSector)] !=
            m_graph.labels[static_cast<size_t>(goalSector)])
            return 0;
    }
    else if (KnownFailure(startSector, goalSector))
        return 0;

    tSide side{m_beaconQueue, m_beaconClosed, true};
    const auto beaconPos = [&](int b) { return m_beaconRecords[static_cast<size_t>(b)].position; };
    auto beaconsOf = [&](int sector) { return m_graph.sectors[static_cast<size_t>(sector)]; };
    const tVect3 startPos = NodePos(startNode), goalPos = NodePos(goalNode);
    int queued = SeedSector(side, startSector,
                            [&](int b)
                            {
                                return std::pair{static_cast<double>(VectLen(startPos - beaconPos(b))),
                                                 VectLen(beaconPos(b) - goalPos)};
                            });

    double best = kNoBest;
    int bestBeacon = -1;
    int found = -1;
    while (found < 0 && !m_beaconQueue.IsEmpty())
    {
        // queued counts the seeds and each accepted Relax, lowered entries included, so it bounds
        // the work done and not the present length of the queue.
        if (queued > SEARCH_LIMIT)
        {
            found = CutOffEntry(m_graph, m_closedPlaces, m_pool, m_beaconQueue, m_beaconClosed, true, best,
                                bestBeacon);
            break;
        }
        const int current = TakeNext(side);
        const _tAsNod c = m_pool[current];
        const _tBalize& bal = m_graph.beacons[static_cast<size_t>(c.index)];
        for (int s = 0; s < bal.sectorLinkCount && found < 0; ++s)
        {
            const int sector = m_graph.sectorLinks[static_cast<size_t>(bal.firstSectorLink + s)];
            if (sector == goalSector)
            {
                found = current;
                break;
            }
            const tPathRange refs = beaconsOf(sector);
            for (int k = 0; k < refs.count; ++k)
            {
                const int b = m_graph.beaconRefs[static_cast<size_t>(refs.first + k)];
                // A linked sector may list this beacon too. Its state is 0 during its own
                // expansion, so without this test it could be queued again as new.
                if (b == c.index) continue;
                const double g2 = c.g + VectLen(beaconPos(b) - beaconPos(c.index));
                tSearchNode& next = m_beaconRecords[static_cast<size_t>(b)];
                const float h = next.state != 0 ? next.estimate : VectLen(beaconPos(b) - goalPos);
                if (Beaten(next, g2 + h)) continue;
                if (Relax(side, b, g2 + h, g2, current, bestBeacon))
                {
                    next.estimate = h;
                    ++queued;
                }
            }
        }
        if (found < 0) CloseCurrent(side, current, best, bestBeacon);
    }
    if (found < 0)
    {
        ResetLists();
        // Here the queue ran dry. A search cut off at the limit has an entry in found, so it is
        // not remembered as a failure.
        RememberFailure(startSector, goalSector);
        return 0;
    }
    const int count = ChainLength(found);
    ResetLists();
    if (count < 0) return 0;
    // The skip relies on m_work holding PATH_LIMIT entries. With a limit of 100, say, and three
    // beacons, the copy starts at rbegin() + 97, which is m_work[2], and ends with m_work[0], so
    // the beacon nearest the start of the chain comes first.
    seek.beacons.assign(m_work.rbegin() + (PATH_LIMIT - count), m_work.rend());
    seek.beaconCount = count;
    return 1;
}

// Finds a sector that links of both nodes lead into, so that a confined search may pass through
// it. Two nodes of one sector get that sector; -1 means there is none in common.
int cPathGrid::BridgeSector(int startNode, int goalNode) const
{
    const auto sectorOf = [&](int n)
    { return static_cast<int>(m_graph.nodes[static_cast<size_t>(n)].sector); };
    if (sectorOf(startNode) == sectorOf(goalNode)) return sectorOf(startNode);
    // Link counts are stored in a signed byte, so at most 127 sectors can be collected.
    std::array<int, 128> collected{};
    int collectedCount = 0;
    const _tPathNod& start = m_graph.nodes[static_cast<size_t>(startNode)];
    for (int k = 0; k < start.linkCount; ++k)
    {
        const int s = sectorOf(m_graph.nodeLinks[static_cast<size_t>(start.firstLink + k)]);
        if (std::find(collected.begin(), collected.begin() + collectedCount, s) ==
            collected.begin() + collectedCount)
            collected[static_cast<size_t>(collectedCount++)] = s;
    }
    int bridge = -1;
    const _tPathNod& goal = m_graph.nodes[static_cast<size_t>(goalNode)];
    for (int k = 0; k < goal.linkCount && collectedCount > 0; ++k)
    {
        const int s = sectorOf(m_graph.nodeLinks[static_cast<size_t>(goal.firstLink + k)]);
        // Once a bridge above 0 is found, just the first collected sector can replace it. With {4,
        // 7} collected and goal links into 7 and then 4, the bridge is first 7 and ends as 4.
        const int compared = bridge > 0 ? 1 : collectedCount;
        for (int c = 0; c < compared; ++c)
            if (collected[static_cast<size_t>(c)] == s)
            {
                bridge = s;
                break;
            }
    }
    return bridge;
}

// Writes the path into out from offset on and sets count to the new size. reached tells a full
// path from a partial one; the two early returns leave it alone, so callers give it a value first.
int cPathGrid::NodeSearch(int startNode, int goalNode, bool confined, std::vector<int>& out, int& count,
                          int offset, bool& reached)
{
    if (startNode == goalNode) return 0;
    const _tPathNod& goal = m_graph.nodes[static_cast<size_t>(goalNode)];
    bool goalReachable = false;
    // A goal without links, or with blocked neighbours only, is given up at once instead of after
    // searching everything around it.
    for (int k = 0; k < goal.linkCount && !goalReachable; ++k)
        goalReachable =
            !(m_graph.nodes[static_cast<size_t>(m_graph.nodeLinks[static_cast<size_t>(goal.firstLink + k)])]
                  .flags &
              PATH_NODE_BLOCKED);
    if (!goalReachable) return 0;
    ResetLists();
    m_doTrace = 0;

    const int bridge = confined ? BridgeSector(startNode, goalNode) : -1;
    const int startSector = m_graph.nodes[static_cast<size_t>(startNode)].sector;
    const int goalSector = goal.sector;
    const tVect3 goalPos = NodePos(goalNode);
    const bool octile = confined && m_octileEstimate;
    const auto estimate = [&](int n) -> double
    {
        const tVect3 d = m_searchNodes[static_cast<size_t>(n)].position - goalPos;
        if (octile) return HorizontalOctile(d);
        return confined ? std::sqrt(d.x * d.x + d.z * d.z) : VectLen(d);
    };
    tSide side{m_nodeQueue, m_nodeClosed, false};
    _tAsNod seed{estimate(startNode), 0.0, startNode, -1, -1};
    m_nodeQueue.Push(m_pool.Add(seed));
    m_searchNodes[static_cast<size_t>(startNode)].state = kQueued;
    m_searchNodes[static_cast<size_t>(startNode)].key = seed.f;
    m_searchNodes[static_cast<size_t>(startNode)].estimate = static_cast<float>(seed.f);
    PrefetchNeighbours(m_searchNodes[static_cast<size_t>(startNode)]);
    int queued = 1;
    ++m_effort.queued;

    double best = kNoBest;
    int bestNode = -1;
    int found = -1;
    reached = false;
    while (found < 0 && !m_nodeQueue.IsEmpty())
    {
        if (queued > SEARCH_LIMIT)
        {
            found = CutOffEntry(m_graph, m_closedPlaces, m_pool, m_nodeQueue, m_nodeClosed, false, best,
                                bestNode);
            break;
        }
        const int current = TakeNext(side);
        ++m_effort.taken;
        const _tAsNod c = m_pool[current];
        const tSearchNode& cn = m_searchNodes[static_cast<size_t>(c.index)];
        const int32_t* links = m_graph.nodeLinks.data() + cn.firstLink;
        // The node taken next is most likely the one first in the queue now.
        if (!m_nodeQueue.IsEmpty()) __builtin_prefetch(m_searchNodes.data() + m_nodeQueue.At(1).node);
        const float* lengths = m_linkLengths.empty() ? nullptr : m_linkLengths.data() + cn.firstLink;
        for (int k = 0; k < cn.linkCount; ++k)
        {
            const int m = links[k];
            if (m == c.index) continue;
            // The goal is never queued: meeting it as a neighbour ends the search, and it is
            // appended to the path below.
            if (m == goalNode)
            {
                reached = true;
                found = current;
                break;
            }
            const int sector = m_searchNodes[static_cast<size_t>(m)].sector;
            // A bridge of -1 matches no sector, which leaves the sectors of start and goal.
            if (confined && sector != bridge && sector != startSector && sector != goalSector) continue;
            const double g2 = c.g + (lengths ? lengths[k] : GetHeuristic(m, c.index));
            // A node met before in this search kept its straight-line estimate (most links lead
            // to one); the octile one is cheaper to compute than to keep, and exact.
            tSearchNode& next = m_searchNodes[static_cast<size_t>(m)];
            const double h = next.state != 0 && !octile ? next.estimate : estimate(m);
            if (Beaten(next, g2 + h)) continue; // spares the call for most links
            if (Relax(side, m, g2 + h, g2, current, bestNode))
            {
                next.estimate = static_cast<float>(h);
                ++queued;
                ++m_effort.queued;
                // Fetched now, its links are at hand by the time the queue gives it back.
                PrefetchLinks(next);
            }
        }
        if (found >= 0) break;
        CloseCurrent(side, current, best, bestNode);
        if (!m_nodeQueue.IsEmpty())
            PrefetchNeighbours(m_searchNodes[static_cast<size_t>(m_nodeQueue.At(1).node)]);
    }
    if (found < 0)
    {
        ResetLists();
        return 0;
    }
    int chain = ChainLength(found);
    ResetLists();
    if (chain < 0) return 0;
    // The chain holds the start but not the goal. With offset 2, a chain of 2 and the goal
    // reached, out gets 5 nodes; anything longer from before is cut off.
    out.resize(static_cast<size_t>(offset + chain + (reached ? 1 : 0)));
    std::reverse_copy(m_work.begin(), m_work.begin() + chain, out.begin() + offset);
    if (reached) out.back() = goalNode;
    count = static_cast<int>(out.size());
    return 1;
}

// Direction matters: a failure from sector 3 to 8 says nothing about 8 to 3.
bool cPathGrid::KnownFailure(int startSector, int goalSector) const
{
    for (int k = 0; k < m_failureCount; ++k)
    {
        const auto& pair = m_failures[static_cast<size_t>((m_failureHead + k) % FAILURE_CACHE_SIZE)];
        if (pair[0] == startSector && pair[1] == goalSector) return true;
    }
    return false;
}

void cPathGrid::RememberFailure(int startSector, int goalSector)
{
    if (m_failureCount < FAILURE_CACHE_SIZE)
        m_failures[static_cast<size_t>((m_failureHead + m_failureCount++) % FAILURE_CACHE_SIZE)] = {
            startSector, goalSector};
    else
    {
        // The ring is full, so the oldest pair is overwritten. With a size of 4, say, and the head
        // at 0, the new pair goes to slot 0 and slot 1 becomes the oldest.
        m_failures[static_cast<size_t>(m_failureHead)] = {startSector, goalSector};
        m_failureHead = (m_failureHead + 1) % FAILURE_CACHE_SIZE;
    }
}

// Clears the marks of the last search by walking its lists, so the cost follows the size of that
// search and not of the graph. The records come first, because the lists give the pool slots and
// the pool gives the indices; emptying either earlier would lose them.
void cPathGrid::ResetLists()
{
    if (!m_graph.nodes.empty())
    {
        const auto clear = [&](int entry, bool beacons)
        {
            const size_t index = static_cast<size_t>(m_pool[entry].index);
            std::vector<tSearchNode>& records = beacons ? m_beaconRecords : m_searchNodes;
            if (index < records.size()) records[index].state = 0;
        };
        const auto clearAll = [&](cPathQueue& queue, const cPathClosedList& closed, bool beacons)
        {
            for (int place = 0; place <= closed.GetLast(); ++place)
                clear(closed[place], beacons);
            tOpenItem item{0.0, -1, -1};
            for (int more = queue.LFirst(item); more; more = queue.LNext(item))
                clear(item.entry, beacons);
        };
        clearAll(m_nodeQueue, m_nodeClosed, false);
        if (!m_graph.beacons.empty())
        {
            clearAll(m_beaconQueue, m_beaconClosed, true);
            clearAll(m_distanceQueue, m_distanceClosed, true);
        }
    }
    for (cPathQueue* queue :
         {static_cast<cPathQueue*>(&m_nodeQueue), static_cast<cPathQueue*>(&m_beaconQueue),
          static_cast<cPathQueue*>(&m_distanceQueue)})
        queue->Empty();
    m_nodeClosed.Empty();
    m_beaconClosed.Empty();
    m_distanceClosed.Empty();
    m_pool.Reset();
}

// Spreads from the node's sector over linked beacons. Values are negated GetHeuristic results, so
// the lowest belongs to the farthest beacon, and the first one taken below the threshold ends the
// search: with -49, a beacon at -64 is accepted. f and g are the same value, as the route to a
// beacon does not count.
int cPathGrid::GetBotNod(int node, float threshold, int& beacon)
{
    ResetLists();
    tSide side{m_distanceQueue, m_distanceClosed, true};
    const auto awayFrom = [&](int b)
    { return -static_cast<double>(GetHeuristic(node, m_graph.beacons[static_cast<size_t>(b)].node)); };
    int queued = SeedSector(side, m_graph.nodes[static_cast<size_t>(node)].sector,
                            [&](int b) {
                                return std::pair{awayFrom(b), 0.0f};
                            });
    double best = kNoBest;
    int bestBeacon = -1;
    int found = -1;
    while (found < 0 && !m_distanceQueue.IsEmpty())
    {
        if (queued > SEARCH_LIMIT)
        {
            // At the limit the answer is the best at hand and may fall short of the threshold.
            found = CutOffEntry(m_graph, m_closedPlaces, m_pool, m_distanceQueue, m_distanceClosed, true,
                                best, bestBeacon);
            break;
        }
        const int current = TakeNext(side);
        const _tAsNod c = m_pool[current];
        if (threshold > c.g)
        {
            found = current;
            break;
        }
        const _tBalize& bal = m_graph.beacons[static_cast<size_t>(c.index)];
        for (int s = 0; s < bal.sectorLinkCount; ++s)
        {
            const tPathRange refs = m_graph.sectors[static_cast<size_t>(
                m_graph.sectorLinks[static_cast<size_t>(bal.firstSectorLink + s)])];
            for (int k = 0; k < refs.count; ++k)
            {
                const int b = m_graph.beaconRefs[static_cast<size_t>(refs.first + k)];
                if (b != c.index && Relax(side, b, awayFrom(b), awayFrom(b), current, bestBeacon)) ++queued;
            }
        }
        CloseCurrent(side, current, best, bestBeacon);
    }
    // Read before ResetLists empties the pool. Without a find the caller's beacon is left
    // untouched.
    if (found >= 0) beacon = m_pool[found].index;
    ResetLists();
    return found >= 0 ? 1 : 0;
}
