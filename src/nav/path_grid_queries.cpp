// Position queries of the grid finder: the nearest node to a point, a random destination away
// from an agent, and the node under a point.
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/path_grid.h"

#include <cstdlib>

namespace
{
// Maps points to graph nodes through BSP leaves: a ray down to the ground gives a leaf, and the
// leaf's node range is scanned for the closest node, starting from this limit. NearestNode widens
// the scan to neighbouring leaves, SeekNode does not, and SupplyNode falls back on it to find
// where the agent stands. The scan passes over node 0.
constexpr float kNoDistance = 9999999.0f;

// Keeps the nearest node of a leaf's range to a point in best, below bestDistance.
void NearestInLeaf(const cPathGridGraph& graph, int leaf, const tVect3& p, bool skipBlocked, int& best,
                   float& bestDistance)
{
    if (leaf < 0 || leaf >= static_cast<int>(graph.leaves.size())) return;
    const tPathRange range = graph.leaves[static_cast<size_t>(leaf)];
    for (int n = range.first; n < range.first + range.count; ++n)
    {
        if (n <= 0 || n >= graph.NodeCount()) continue;
        const _tPathNod& node = graph.nodes[static_cast<size_t>(n)];
        if (skipBlocked && (node.flags & PATH_NODE_BLOCKED)) continue;
        const float distance = VectLenSquared(node.position - p);
        if (distance < bestDistance)
        {
            best = n;
            bestDistance = distance;
        }
    }
}
} // namespace

int cPathGrid::NearestNode(int leaf, const tVect3& position, bool skipBlocked)
{
    int best = -1;
    float bestDistance = kNoDistance;
    NearestInLeaf(m_graph, leaf, position, skipBlocked, best, bestDistance);
    // The neighbours are tried only when the leaf itself gave nothing, so a nearer node across a
    // portal does not win over one in the leaf.
    if (best >= 0 || !m_level || leaf < 0 || leaf >= m_level->GetNumLeafs()) return best;
    const tBspLevel& level = m_level->Level();
    const uint16_t* portals = m_level->LeafPortals(leaf);
    for (int k = 0; k < level.leafs[static_cast<size_t>(leaf)].numPortals; ++k)
    {
        const tBspPortalLeaves& sides = level.portalLeaves[portals[k]];
        // A portal joins two leaves; the one that is not ours is the neighbour.
        const int other = sides.leafs[0] == leaf ? sides.leafs[1] : sides.leafs[0];
        NearestInLeaf(m_graph, other, position, skipBlocked, best, bestDistance);
    }
    return best;
}

int cPathGrid::SupplyNode(tVect3& position, tVect3& out, int slot, float distance)
{
    if (NodeCount() == 0) return 0;
    int r = std::rand() % NodeCount();
    int c = -1;
    if (const cBlocker* blocker = BlockerAt(slot))
        for (int k = 0; k < blocker->count && c < 0; ++k)
        {
            const int n = blocker->nodes[static_cast<size_t>(k)];
            if (n > 0 && n < NodeCount()) c = n;
        }
    if (c < 0)
    {
        int leaf = -1;
        // GroundProject moves position itself, so the caller's point ends up one unit above the
        // ground; GetValidPos hands over its own copy.
        if (!m_level || !GroundProject(position, leaf, 1.0f)) return 0;
        c = NearestNode(leaf, position, false);
        if (c < 0) return 0;
    }
    const float threshold = distance * distance;
    if (GetHeuristic(c, r) < threshold)
    {
        const auto labelOf = [&](int n)
        { return m_graph.labels[static_cast<size_t>(m_graph.nodes[static_cast<size_t>(n)].sector)]; };
        if (m_graph.labels.empty() || labelOf(c) != labelOf(r))
        {
            int beacon = -1;
            // GetBotNod works with negated GetHeuristic values. A distance of 7 gives a threshold
            // of 49, and a beacon valued -50 is accepted because -49 is greater.
            if (!GetBotNod(c, -threshold, beacon)) return 0;
            r = m_graph.beacons[static_cast<size_t>(beacon)].node;
        }
    }
    out = NodePos(r);
    return 1;
}

tVect3 cPathGrid::GetValidPos(tVect3 position, int)
{
    tVect3 out = nullVect;
    return SupplyNode(position, out, -1, 7.0f) ? out : nullVect;
}

int cPathGrid::SeekNode(tVect3 position, int skipBlocked)
{
    if (!m_level) return -1;
    tRayHitInfo hit;
    if (m_level->RayHit(position, yNegAxis, GROUND_RAY, hit, LEVEL_FLAGS) < 0 || hit.leaf < 0) return -1;
    int best = -1;
    float bestDistance = kNoDistance;
    // The hit point is raised by one unit before measuring, as the ground projection in SupplyNode
    // does.
    NearestInLeaf(m_graph, hit.leaf, hit.point + tVect3{0.0f, 1.0f, 0.0f}, skipBlocked != 0, best,
                  bestDistance);
    return best;
}
