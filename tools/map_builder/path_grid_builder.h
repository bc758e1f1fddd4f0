// Grid path data ("Version 1.11", map chunks 11 and 14) for a builder level: a node above every
// floor cell that lies in an open leaf, linked to the neighbours within a step of height (a
// diagonal only where both straight steps beside it are open too). Nodes are grouped by leaf. A
// sector is a connected part of a square block of cells; each pair of touching sectors gets a
// pair of beacons at the middle one of the links that cross between them. Component labels say
// which sectors reach each other.
#pragma once

#include "area_path_builder.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/path_grid_graph.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

namespace mapbuilder
{
struct tPathGridSettings
{
    int sectorCells = 16;  // cells a side of the blocks that sectors are cut from
    float nodeLift = 0.5f; // nodes stand this far above their floor, inside the open leaf
};

// How far above its floor a node's leaf is looked up.
constexpr float kAboveFloor = 0.01f;

class cPathGridBuilder
{
public:
    cPathGridBuilder(const cAreaPathBuilder& floors, const tBspLevel& level,
                     const tPathGridSettings& settings)
        : m_floors(floors), m_level(level), m_set(settings)
    {
    }

    cPathGridGraph Build() const
    {
        std::vector<tCell> cells = Cells();
        std::vector<std::vector<int>> links = Links(cells);
        const std::vector<int> sectors = Sectors(cells, links);
        if (!sectors.empty() && *std::max_element(sectors.begin(), sectors.end()) > 0xFFFF) return {};
        // Nodes of one leaf stand together, in cell order within it.
        std::vector<int> order(cells.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return cells[a].leaf < cells[b].leaf; });
        std::vector<int> nodeOf(cells.size());
        for (size_t n = 0; n < order.size(); ++n)
            nodeOf[static_cast<size_t>(order[n])] = static_cast<int>(n);

        cPathGridGraph graph;
        graph.leaves.assign(m_level.leafs.size(), tPathRange{0, 0});
        for (size_t n = 0; n < order.size(); ++n)
        {
            const size_t c = static_cast<size_t>(order[n]);
            _tPathNod node{};
            node.position = cells[c].position;
            node.linkCount = static_cast<int8_t>(links[c].size());
            node.firstLink = static_cast<int32_t>(graph.nodeLinks.size());
            node.sector = static_cast<uint16_t>(sectors[c]);
            for (const int target : links[c])
                graph.nodeLinks.push_back(nodeOf[static_cast<size_t>(target)]);
            graph.nodes.push_back(node);
            tPathRange& leaf = graph.leaves[static_cast<size_t>(cells[c].leaf)];
            if (leaf.count == 0) leaf.first = static_cast<int32_t>(n);
            ++leaf.count;
        }
        graph.hasLeaves = true;
        graph.blockCounts.assign(graph.nodes.size(), 0);
        AddBeacons(graph);
        AddLabels(graph);
        return graph;
    }

private:
    struct tCell
    {
        int x, z, layer, leaf;
        tVect3 position;
    };

    bool IsLeaf(int leaf) const { return leaf >= 0 && leaf < static_cast<int>(m_level.leafs.size()); }

    std::vector<tCell> Cells() const
    {
        std::vector<tCell> cells;
        for (int z = 0; z < m_floors.ZCells(); ++z)
            for (int x = 0; x < m_floors.XCells(); ++x)
            {
                const std::vector<float>& floors = *m_floors.Floors(x, z);
                for (int layer = 0; layer < static_cast<int>(floors.size()); ++layer)
                {
                    tVect3 p = m_floors.CellCentre(x, z);
                    const float floor = floors[static_cast<size_t>(layer)];
                    p.y = floor + m_set.nodeLift;
                    // A node belongs to the leaf just above its floor: the leaf a ray cast down onto
                    // the floor reports, which is where the finder looks for it. A plane between
                    // the floor and the node (a low step elsewhere) must not hide it.
                    const tVect3 onFloor{p.x, floor + kAboveFloor, p.z};
                    const int leaf = BspLeafAt(m_level, onFloor);
                    if (IsLeaf(leaf) && IsLeaf(BspLeafAt(m_level, p))) cells.push_back({x, z, layer, leaf, p});
                }
            }
        return cells;
    }

    std::vector<std::vector<int>> Links(const std::vector<tCell>& cells) const
    {
        std::map<std::tuple<int, int, int>, int> cellAt;
        for (size_t i = 0; i < cells.size(); ++i)
            cellAt[{cells[i].x, cells[i].z, cells[i].layer}] = static_cast<int>(i);
        std::vector<std::vector<int>> links(cells.size());
        for (size_t i = 0; i < cells.size(); ++i)
        {
            const tCell& c = cells[i];
            const float height = c.position.y - m_set.nodeLift;
            const auto step = [&](int dx, int dz) -> int
            {
                const int layer = m_floors.StepLayer(c.x + dx, c.z + dz, height);
                const auto it = cellAt.find({c.x + dx, c.z + dz, layer});
                return layer < 0 || it == cellAt.end() ? -1 : it->second;
            };
            for (int d = 0; d < 8; ++d)
            {
                const int dx = cAreaPathBuilder::kStepX[d], dz = cAreaPathBuilder::kStepZ[d];
                const int target = step(dx, dz);
                if (target < 0 || (dx != 0 && dz != 0 && (step(dx, 0) < 0 || step(0, dz) < 0))) continue;
                links[i].push_back(target);
            }
        }
        return links;
    }

    // A sector per connected part of each block, numbered in cell order.
    std::vector<int> Sectors(const std::vector<tCell>& cells,
                             const std::vector<std::vector<int>>& links) const
    {
        const auto block = [&](const tCell& c)
        { return std::make_pair(c.x / m_set.sectorCells, c.z / m_set.sectorCells); };
        std::vector<int> sector(cells.size(), -1);
        int count = 0;
        for (size_t seed = 0; seed < cells.size(); ++seed)
        {
            if (sector[seed] >= 0) continue;
            std::vector<int> stack{static_cast<int>(seed)};
            sector[seed] = count;
            while (!stack.empty())
            {
                const int at = stack.back();
                stack.pop_back();
                for (const int next : links[static_cast<size_t>(at)])
                    if (sector[static_cast<size_t>(next)] < 0 &&
                        block(cells[static_cast<size_t>(next)]) == block(cells[seed]))
                    {
                        sector[static_cast<size_t>(next)] = count;
                        stack.push_back(next);
                    }
            }
            ++count;
        }
        return sector;
    }

    // For each pair of touching sectors the middle crossing link gets a beacon at each end, each
    // leading into the other end's sector.
    static void AddBeacons(cPathGridGraph& graph)
    {
        std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> crossings;
        for (size_t n = 0; n < graph.nodes.size(); ++n)
        {
            const _tPathNod& node = graph.nodes[n];
            for (int k = 0; k < node.linkCount; ++k)
            {
                const int m = graph.nodeLinks[static_cast<size_t>(node.firstLink + k)];
                const int a = node.sector, b = graph.nodes[static_cast<size_t>(m)].sector;
                if (a < b) crossings[{a, b}].push_back({static_cast<int>(n), m});
            }
        }
        std::vector<std::vector<int>> refs(graph.nodes.empty() ? 0 : SectorCount(graph));
        const auto addBeacon = [&](int node, int into)
        {
            refs[graph.nodes[static_cast<size_t>(node)].sector].push_back(
                static_cast<int>(graph.beacons.size()));
            graph.beacons.push_back({node, 1, static_cast<int32_t>(graph.sectorLinks.size())});
            graph.sectorLinks.push_back(into);
        };
        for (const auto& [pair, links] : crossings)
        {
            const auto [from, to] = links[links.size() / 2];
            addBeacon(from, pair.second);
            addBeacon(to, pair.first);
        }
        for (const std::vector<int>& list : refs)
        {
            graph.sectors.push_back(
                {static_cast<int32_t>(graph.beaconRefs.size()), static_cast<int32_t>(list.size())});
            graph.beaconRefs.insert(graph.beaconRefs.end(), list.begin(), list.end());
        }
    }

    static int SectorCount(const cPathGridGraph& graph)
    {
        int count = 0;
        for (const _tPathNod& node : graph.nodes)
            count = std::max(count, node.sector + 1);
        return count;
    }

    // Sectors joined through beacons share a label; more components than a label holds give none.
    static void AddLabels(cPathGridGraph& graph)
    {
        std::vector<int> root(graph.sectors.size());
        std::iota(root.begin(), root.end(), 0);
        const std::function<int(int)> find = [&](int s)
        { return root[s] == s ? s : root[s] = find(root[s]); };
        for (const _tBalize& beacon : graph.beacons)
            root[find(graph.nodes[static_cast<size_t>(beacon.node)].sector)] =
                find(graph.sectorLinks[static_cast<size_t>(beacon.firstSectorLink)]);
        std::map<int, int8_t> labelOf;
        for (size_t s = 0; s < root.size(); ++s)
        {
            const int r = find(static_cast<int>(s));
            if (!labelOf.count(r))
            {
                if (labelOf.size() == 128) return graph.labels.clear();
                labelOf[r] = static_cast<int8_t>(labelOf.size());
            }
            graph.labels.push_back(labelOf[r]);
        }
    }

    const cAreaPathBuilder& m_floors;
    const tBspLevel& m_level;
    tPathGridSettings m_set;
};

// A stream written by the graph itself into a byte array.
inline std::vector<uint8_t> GraphBytes(const cPathGridGraph& graph, bool extra)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    if (!stream) return {};
    if (extra)
        graph.SaveExtra(stream);
    else
        graph.Save(stream);
    std::fclose(stream);
    std::vector<uint8_t> bytes(data, data + size);
    std::free(data);
    return bytes;
}
} // namespace mapbuilder
