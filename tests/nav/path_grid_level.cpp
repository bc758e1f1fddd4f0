/*
 * Builds a room, lays a graph over its floor and answers plain questions about that graph for
 * tests to compare with. The constructor writes the level, loads its tree, collects the free floor
 * places and sorts them by tree leaf before numbering them, because links, leaf runs and beacons
 * all refer to those numbers. The finished graph reaches the grid as saved bytes; Dijkstra and
 * Linked read the copy kept here, so later changes inside the grid do not show in their answers.
 */
#include "path_grid_level.h"

#include "../world/world_level.h"
#include "area_grid.h"
#include "path_grid_fixture.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <string>

namespace test
{
namespace
{
struct tCandidate
{
    int leaf, x, z;
};

bool InPillar(const tFloorPlan& plan, int x, int z)
{
    for (const tPillar& p : plan.pillars)
        if (x >= p.x0 && x <= p.x1 && z >= p.z0 && z <= p.z1) return true;
    return false;
}

std::string LevelText(const tFloorPlan& plan)
{
    std::string text =
        "open 0 0 0 " + std::to_string(plan.width) + " 4 " + std::to_string(plan.depth) + " 0\n";
    // Half a unit around the nodes it covers, so no node lies on a leaf's side.
    const auto at = [](int v, float shift) { return std::to_string(static_cast<float>(v) + shift); };
    // A pillar over nodes 6 to 9 becomes a solid from 5.5 to 9.5.
    for (const tPillar& p : plan.pillars)
        text += "solid " + at(p.x0, -0.5f) + " 0 " + at(p.z0, -0.5f) + " " + at(p.x1, 0.5f) + " 4 " +
                at(p.z1, 0.5f) + "\n";
    return text;
}

// Takes the last start not beyond x, so the starts must ascend: with 0, 8 and 16, column 7 is in
// sector 0 and column 8 in sector 1.
int SectorOf(const tFloorPlan& plan, int x)
{
    int sector = 0;
    for (size_t k = 0; k < plan.sectorStarts.size(); ++k)
        if (plan.sectorStarts[k] <= x) sector = static_cast<int>(k);
    return sector;
}
} // namespace

cGridLevel::cGridLevel(const tFloorPlan& plan, float scale)
{
    const std::string map = dir.File("level.bsp");
    EXPECT_EQ(1, mapbuilder::WriteLevel(Describe(LevelText(plan)), map.c_str()));
    EXPECT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY | LOAD_VIS));

    std::vector<tCandidate> candidates;
    // Places on the room's sides are left out, so a 24 by 8 room gives 23 * 7 = 161 before
    // pillars.
    for (int x = 1; x < plan.width; ++x)
        for (int z = 1; z < plan.depth; ++z)
            if (!InPillar(plan, x, z))
                candidates.push_back(
                    {tree.GetLeaf({static_cast<float>(x), 0.5f, static_cast<float>(z)}), x, z});
    // A leaf names its nodes as one run, a first and a count, so nodes of the same leaf need
    // consecutive numbers.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const tCandidate& a, const tCandidate& b) { return a.leaf < b.leaf; });
    for (size_t i = 0; i < candidates.size(); ++i)
        m_nodeAt[{candidates[i].x, candidates[i].z}] = static_cast<int>(i);

    graph.leaves.assign(static_cast<size_t>(tree.GetNumLeafs()), tPathRange{0, 0});
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const tCandidate& c = candidates[i];
        _tPathNod node{};
        // The leaf was looked up in room units above; only the stored position is scaled.
        node.position = tVect3{static_cast<float>(c.x), 0.5f, static_cast<float>(c.z)} * scale;
        node.sector = static_cast<uint16_t>(SectorOf(plan, c.x));
        node.firstLink = static_cast<int32_t>(graph.nodeLinks.size());
        for (int dx = -1; dx <= 1; ++dx)
            for (int dz = -1; dz <= 1; ++dz)
            {
                const bool diagonal = dx != 0 && dz != 0;
                if ((dx == 0 && dz == 0) || !m_nodeAt.count({c.x + dx, c.z + dz})) continue;
                // A diagonal needs both places beside it: with a pillar corner at (6, 2), the step
                // from (5, 2) to (6, 1) is dropped.
                if (diagonal && (!m_nodeAt.count({c.x + dx, c.z}) || !m_nodeAt.count({c.x, c.z + dz})))
                    continue;
                graph.nodeLinks.push_back(m_nodeAt[{c.x + dx, c.z + dz}]);
                ++node.linkCount;
            }
        graph.nodes.push_back(node);
        tPathRange& leaf = graph.leaves[static_cast<size_t>(c.leaf)];
        if (leaf.count == 0) leaf.first = static_cast<int32_t>(i);
        ++leaf.count;
    }

    const int sectors = static_cast<int>(plan.sectorStarts.size());
    std::vector<std::vector<int>> refs(static_cast<size_t>(sectors));
    // The indices are the list sizes before each list grows, so the pushes must keep this order.
    // The place must hold a node, or at() throws.
    const auto addBeacon = [&](int x, int z, int into)
    {
        refs[static_cast<size_t>(SectorOf(plan, x))].push_back(static_cast<int>(graph.beacons.size()));
        graph.beacons.push_back({m_nodeAt.at({x, z}), 1, static_cast<int32_t>(graph.sectorLinks.size())});
        graph.sectorLinks.push_back(into);
    };
    // With starts 0 and 8 and a depth of 8, this puts a beacon at (7, 4) into sector 1 and one at
    // (8, 4) into sector 0.
    for (int k = 1; k < sectors; ++k)
    {
        const int border = plan.sectorStarts[static_cast<size_t>(k)];
        addBeacon(border - 1, plan.depth / 2, k);
        addBeacon(border, plan.depth / 2, k - 1);
    }
    for (const std::vector<int>& list : refs)
    {
        graph.sectors.push_back(
            {static_cast<int32_t>(graph.beaconRefs.size()), static_cast<int32_t>(list.size())});
        graph.beaconRefs.insert(graph.beaconRefs.end(), list.begin(), list.end());
    }
    graph.hasLeaves = true;
    graph.blockCounts.assign(graph.nodes.size(), 0);
    grid.SetBSP(&tree);
    EXPECT_EQ(1, LoadGraph(grid, graph));
}

// Gives 1e30 when no way exists. Lengths use the positions as built, so a caller that rescaled the
// grid must multiply the result.
double cGridLevel::Dijkstra(int from, int to, const std::vector<int>& sectors) const
{
    std::vector<double> distance(graph.nodes.size(), 1e30);
    using tItem = std::pair<double, int>;
    std::priority_queue<tItem, std::vector<tItem>, std::greater<tItem>> open;
    distance[static_cast<size_t>(from)] = 0.0;
    open.push({0.0, from});
    while (!open.empty())
    {
        const auto [d, n] = open.top();
        open.pop();
        // A node is queued again whenever its distance drops; its older, longer entries are
        // skipped here.
        if (d > distance[static_cast<size_t>(n)]) continue;
        const _tPathNod& node = graph.nodes[static_cast<size_t>(n)];
        for (int k = 0; k < node.linkCount; ++k)
        {
            const int m = graph.nodeLinks[static_cast<size_t>(node.firstLink + k)];
            const int sector = graph.nodes[static_cast<size_t>(m)].sector;
            // The goal is let in whatever its sector, and the start's sector is not checked.
            if (m != to && std::find(sectors.begin(), sectors.end(), sector) == sectors.end()) continue;
            const double next = d + VectLen(graph.nodes[static_cast<size_t>(m)].position - node.position);
            if (next < distance[static_cast<size_t>(m)])
            {
                distance[static_cast<size_t>(m)] = next;
                open.push({next, m});
            }
        }
    }
    return distance[static_cast<size_t>(to)];
}

// Looks only at the links leaving a, so a link from b back to a does not count.
bool cGridLevel::Linked(int a, int b) const
{
    const _tPathNod& node = graph.nodes[static_cast<size_t>(a)];
    for (int k = 0; k < node.linkCount; ++k)
        if (graph.nodeLinks[static_cast<size_t>(node.firstLink + k)] == b) return true;
    return false;
}

int LoadGraph(cPathGrid& grid, const cPathGridGraph& graph)
{
    return LoadGrid(grid, Saved(graph));
}
} // namespace test
