// A builder-made room and a grid path graph generated over its floor: a node at every whole x and
// z inside the room and outside its pillars, linked to its eight neighbours (no corner cutting),
// cut into sectors by column, with a pair of beacons at the middle row of each sector border.
#pragma once

#include "quorblet/bsp_tree.h"
#include "quorblet/path_grid.h"
#include "support/test_support.h"

#include <map>
#include <utility>
#include <vector>

namespace test
{
struct tPillar
{
    int x0, z0, x1, z1; // the nodes from x0 to x1 and z0 to z1 lie inside it; full height
};

struct tFloorPlan
{
    int width = 24; // the room is open from 0 to width and 0 to depth
    int depth = 8;
    std::vector<int> sectorStarts{0}; // the first column of each sector
    std::vector<tPillar> pillars;
};

class cGridLevel
{
public:
    // Builds the room and its graph with node positions multiplied by scale, and loads the graph
    // into the grid through its stream.
    cGridLevel(const tFloorPlan& plan, float scale = 1.0f);

    int Node(int x, int z) const { return m_nodeAt.at({x, z}); }
    // The shortest distance over links between two nodes, through nodes of the given sectors only.
    double Dijkstra(int from, int to, const std::vector<int>& sectors) const;
    bool Linked(int a, int b) const;

    TempDir dir;
    cBspTree tree;
    cPathGridGraph graph;
    cPathGrid grid;

private:
    std::map<std::pair<int, int>, int> m_nodeAt;
};

// Loads a graph into a grid through its saved stream; the Load result.
int LoadGraph(cPathGrid& grid, const cPathGridGraph& graph);
// An agent's centre a unit above the floor at a node's place.
inline tVect3 Above(int x, int z)
{
    return {static_cast<float>(x), 1.0f, static_cast<float>(z)};
}
} // namespace test
