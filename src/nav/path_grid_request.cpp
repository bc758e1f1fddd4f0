// Requests to the grid finder: the first leg of a path (FindSolution) and each further leg
// (ContinueSolution). The two blockers named by a request are lifted for its search, so an agent
// is not stopped by its own box or its target's, and put back before the call returns.
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/path_grid.h"

// Turns a request into a node path, one leg per call. FindSolution places start and goal on nodes,
// finds a beacon chain when their sectors differ, and searches nodes up to the first useful
// beacon. ContinueSolution goes on from the beacon at the cursor to the next, and from the last
// one to the goal. The seek carries beacons, cursor and nodes between calls, and an empty beacon
// list means that no leg is left.
void _tPathSeek::ReleaseBeacons()
{
    beacons.clear();
    beaconCount = 0;
}

void _tPathSeek::ReleaseNodes()
{
    nodes.clear();
    nodeCount = 0;
}

void _tPathSeek::ReleaseBoth()
{
    ReleaseBeacons();
    ReleaseNodes();
}

// Moves the point onto the ground below it, lifted by raise, and reports the leaf that was hit.
// The level is used without a test, so callers check it first.
bool cPathGrid::GroundProject(tVect3& point, int& leaf, float raise)
{
    tRayHitInfo hit;
    if (m_level->RayHit(point, yNegAxis, GROUND_RAY, hit, LEVEL_FLAGS) != 1) return false;
    point = hit.point + tVect3{0.0f, raise, 0.0f};
    leaf = hit.leaf;
    return leaf >= 0;
}

int cPathGrid::OwnStartNode(const cBlocker& own, const tVect3& start) const
{
    int best = -1;
    float bestDistance = 0.0f;
    for (int k = 0; k < own.count; ++k)
    {
        const int n = own.nodes[static_cast<size_t>(k)];
        // Runs after Unblock, so a count other than 0 means that some other blocker still holds
        // the node.
        if (n <= 0 || n >= NodeCount() || m_graph.blockCounts[static_cast<size_t>(n)] != 0) continue;
        const tVect3 d = NodePos(n) - start;
        const float distance = d.x * d.x + d.z * d.z;
        if (best < 0 || distance < bestDistance)
        {
            best = n;
            bestDistance = distance;
        }
    }
    return best;
}

// Puts the blockers back and returns 0, so callers can return its result directly. It belongs
// after Unblock; the failures before that point return by themselves.
int cPathGrid::FailFind(_tPathSeek& seek, cBlocker* own, cBlocker* target, int code)
{
    seek.ReleaseBoth();
    Reblock(own, target);
    m_lastResult = code;
    return 0;
}

int cPathGrid::FailContinue(_tPathSeek& seek, cBlocker* own, cBlocker* target)
{
    seek.ReleaseBoth();
    Reblock(own, target);
    return 0;
}

// Appends the leg from the path's last node towards the beacon after the cursor, or the goal after
// the last beacon. 1 when it got there, 0 when the search stopped short, -1 when it failed. A path
// already standing on that node needs no leg.
int cPathGrid::ExtendShortPath(_tPathSeek& seek)
{
    int next = seek.goalNode;
    if (seek.cursor < seek.beaconCount - 1)
        next = m_graph.beacons[static_cast<size_t>(seek.beacons[static_cast<size_t>(seek.cursor + 1)])].node;
    else
        seek.ReleaseBeacons();
    ++seek.cursor;
    const int last = seek.nodes[static_cast<size_t>(seek.nodeCount - 1)];
    if (next == last) return 1;
    bool reached = false;
    // The new leg begins with the last node again, so it is written over that slot. With nodes 4,
    // 7, 9 and a leg 9, 12, 15 the offset is 2 and the path becomes 4, 7, 9, 12, 15.
    if (!NodeSearch(last, next, true, seek.nodes, seek.nodeCount, seek.nodeCount - 1, reached)) return -1;
    return reached ? 1 : 0;
}

int cPathGrid::FindSolution(_tPathSeek& seek, int ownSlot, int targetSlot, uint8_t flags)
{
    if (!m_level)
    {
        seek.beaconCount = seek.nodeCount = 0;
        m_lastResult = PATH_GRID_NO_LEVEL;
        return 0;
    }
    seek.ReleaseBoth();
    if (seek.dims.height < 0.0f) seek.dims = _tAiDim{};
    seek.flags = flags;
    cBlocker* own = BlockerAt(ownSlot);
    cBlocker* target = BlockerAt(targetSlot);
    const auto holdsOwnNode = [&](const cBlocker* b)
    {
        if (!b) return false;
        for (int k = 0; k < b->count; ++k)
        {
            const int n = b->nodes[static_cast<size_t>(k)];
            // A count of 1 means that this blocker alone holds the node, so lifting it will free
            // the node.
            if (n > 0 && n < NodeCount() && m_graph.blockCounts[static_cast<size_t>(n)] == 1) return true;
        }
        return false;
    };
    const bool ownMode = own && (holdsOwnNode(own) || holdsOwnNode(target));
    // In own mode the start node is picked from the nodes the agent's blocker holds, so the start
    // point is not projected.
    if (!ownMode && !(flags & PATH_SEEK_ON_GROUND))
    {
        seek.startLeaf = -1;
        if (!GroundProject(seek.start, seek.startLeaf, seek.dims.height))
        {
            m_lastResult = PATH_GRID_NO_START;
            return 0;
        }
    }
    if (!(flags & PATH_SEEK_ON_GROUND))
    {
        seek.goalLeaf = -1;
        if (!GroundProject(seek.goal, seek.goalLeaf, seek.dims.height))
        {
            m_lastResult = PATH_GRID_NO_GOAL;
            return 0;
        }
    }
    // From here on each way out must put the blockers back, directly or through FailFind.
    Unblock(own, target);
    const int startNode =
        ownMode ? OwnStartNode(*own, seek.start) : NearestNode(seek.startLeaf, seek.start, true);
    if (startNode < 0) return FailFind(seek, own, target, PATH_GRID_NO_START);
    seek.startNode = startNode;
    // Counting from 0, three requests may search, those of ContinueSolution included. Later ones
    // get a path of just the start node, without a search.
    if (m_called > 2)
    {
        seek.nodes.assign(1, startNode);
        seek.nodeCount = 1;
        Reblock(own, target);
        return 1;
    }
    ++m_called;
    const int goalNode = NearestNode(seek.goalLeaf, seek.goal, true);
    if (goalNode < 0) return FailFind(seek, own, target, PATH_GRID_NO_GOAL);
    seek.goalNode = goalNode;

    // The path leads to the first beacon that does not stand on the start node itself.
    int cursor = 0;
    int targetNode = goalNode;
    if (m_graph.nodes[static_cast<size_t>(goalNode)].sector !=
        m_graph.nodes[static_cast<size_t>(startNode)].sector)
    {
        if (!BeaconSearch(seek, startNode, goalNode))
            return FailFind(seek, own, target, PATH_GRID_NO_BEACON_PATH);
        const auto beaconNode = [&](int k)
        { return m_graph.beacons[static_cast<size_t>(seek.beacons[static_cast<size_t>(k)])].node; };
        // With beacons on nodes 5, 5 and 9 and a start on 5, the cursor stops at 2 and the leg
        // leads to 9. NodeSearch would fail on a leg from a node to itself.
        while (cursor < seek.beaconCount && beaconNode(cursor) == startNode)
            ++cursor;
        if (cursor < seek.beaconCount)
            targetNode = beaconNode(cursor);
        else
        {
            seek.ReleaseBeacons();
            cursor = 0;
        }
    }
    if (flags & PATH_SEEK_BEACONS_ONLY)
    {
        Reblock(own, target);
        return 1;
    }
    bool reached = false;
    if (!NodeSearch(startNode, targetNode, true, seek.nodes, seek.nodeCount, 0, reached))
        return FailFind(seek, own, target, PATH_GRID_NO_NODE_PATH);
    seek.cursor = cursor;
    if (seek.nodeCount < 4 && targetNode != goalNode)
    {
        const int extended = ExtendShortPath(seek);
        if (extended < 0) return FailFind(seek, own, target, PATH_GRID_NO_NODE_PATH);
        if (extended == 0) seek.ReleaseBoth();
    }
    if (!(flags & PATH_SEEK_NO_SMOOTH) && !SmoothSeek(seek))
        return FailFind(seek, own, target, PATH_GRID_NO_SMOOTH_PATH);
    Reblock(own, target);
    return 1;
}

int cPathGrid::ContinueSolution(_tPathSeek& seek, int ownSlot, int targetSlot, uint8_t flags)
{
    if (!m_level) return 0;
    cBlocker* own = BlockerAt(ownSlot);
    cBlocker* target = BlockerAt(targetSlot);
    // Also the normal end of a path: the last leg releases the beacons, and the next call answers
    // 0 here.
    if (seek.beaconCount < 1 || seek.beaconCount > static_cast<int>(seek.beacons.size()) || seek.cursor < 0 ||
        seek.cursor >= seek.beaconCount)
    {
        seek.ReleaseBoth();
        return 0;
    }
    const auto beaconNode = [&](int k)
    { return m_graph.beacons[static_cast<size_t>(seek.beacons[static_cast<size_t>(k)])].node; };
    if (m_called > 2)
    {
        // The cursor stays put, so a later call can still run this leg in full.
        seek.nodes.assign(1, beaconNode(seek.cursor));
        seek.nodeCount = 1;
        return 1;
    }
    ++m_called;
    Unblock(own, target);
    if (flags & PATH_SEEK_BEACONS_ONLY)
    {
        Reblock(own, target);
        return 1;
    }
    seek.ReleaseNodes();
    const int from = beaconNode(seek.cursor);
    // Taken before the cursor moves. With three beacons and the cursor at 1, this call goes from
    // beacon 1 to beacon 2, and the next one from beacon 2 to the goal.
    const bool lastBeacon = seek.cursor >= seek.beaconCount - 1;
    const int to = lastBeacon ? seek.goalNode : beaconNode(seek.cursor + 1);
    bool reached = true;
    // Both ends may stand on the same node. NodeSearch refuses such a leg, so it becomes a path of
    // one node.
    if (from == to)
    {
        seek.nodes.assign(1, from);
        seek.nodeCount = 1;
    }
    else if (!NodeSearch(from, to, true, seek.nodes, seek.nodeCount, 0, reached))
        return FailContinue(seek, own, target);
    ++seek.cursor;
    if (lastBeacon)
        seek.ReleaseBeacons();
    else if (!reached)
        seek.ReleaseBoth();
    else if (seek.nodeCount < 4)
    {
        const int extended = ExtendShortPath(seek);
        if (extended < 0) return FailContinue(seek, own, target);
        if (extended == 0) seek.ReleaseBoth();
    }
    if (!(flags & PATH_SEEK_NO_SMOOTH) && !SmoothSeek(seek)) return FailContinue(seek, own, target);
    Reblock(own, target);
    return 1;
}
