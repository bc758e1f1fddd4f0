// The grid path finder against Boost Graph's astar_search and against Detour: 1,000 queries between
// the same pairs of nodes on a 256 x 256-node grid the map builder lays over a builder level (an
// open hall with a pillar every 16 units). The engine answers leg by leg as an agent asks
// (FindSolution, then ContinueSolution to the goal), unsmoothed so that it gives node paths;
// Boost searches the same graph with the octile-distance estimate; Detour searches two navigation
// meshes and gives its straight path between the two nodes' positions: the one Recast builds from
// the floor the nodes stand on (a unit square under each node, merged into large polygons), and
// the graph's own equivalent, one square polygon per node linked to its neighbours' squares. All
// must reach every goal; their mean path lengths are reported side by side. The engine's row also
// gives, per query, the entries its node searches took and queued beside the path's node count.
#include "../tools/map_builder/level_builder.h"
#include "nav_detour_level.h"
#include "nav_detour_squares.h"
#include "ratio_reporter.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/path_grid.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kSide = 256;
constexpr int kQueries = 1000;
constexpr float kTieBreak = 1.001f;
constexpr float kNodeSpacing = 1.0f; // the hall's "pathnodes" cell

std::string Hall()
{
    std::string text = "open 0 0 0 " + std::to_string(kSide) + " 4 " + std::to_string(kSide) + "\n";
    for (int i = 0; i < kSide / 16; ++i)
        for (int j = 0; j < kSide / 16; ++j)
            text += "solid " + std::to_string(16 * i + 6.5) + " 0 " + std::to_string(16 * j + 6.5) + " " +
                    std::to_string(16 * i + 9.5) + " 4 " + std::to_string(16 * j + 9.5) + "\n";
    return text + "pathnodes 1 16\n";
}

using tBoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                          boost::property<boost::edge_weight_t, float>>;

struct tLevel
{
    cBspTree tree;
    cPathGrid* grid = nullptr;
    tBoostGraph boost;
    std::unique_ptr<bench::cDetourLevel> detour;
    std::unique_ptr<bench::cDetourLevel> squares; // one polygon per node
    std::vector<std::pair<int, int>> pairs;
};

std::unique_ptr<bench::cDetourLevel> MakeDetourLevel(const cPathGrid& grid)
{
    std::vector<float> verts;
    std::vector<int> tris;
    for (int n = 0; n < grid.Graph().NodeCount(); ++n)
    {
        const tVect3 p = grid.NodePos(n);
        bench::AddFloorSquare(p.x, p.y, p.z, verts, tris);
    }
    return std::make_unique<bench::cDetourLevel>(verts, tris);
}

tLevel& Level()
{
    static tLevel* level = []
    {
        auto* l = new tLevel;
        const std::string path = (std::filesystem::temp_directory_path() / "bench_nav_grid.bsp").string();
        mapbuilder::tDescription description;
        std::string error;
        mapbuilder::Parse(Hall(), description, error);
        if (!mapbuilder::WriteLevel(description, path.c_str(), true) ||
            !l->tree.Load(path.c_str(), LOAD_GEOMETRY | LOAD_PATH))
            return l;
        std::remove(path.c_str());
        std::remove((path.substr(0, path.size() - 4) + ".prt").c_str());
        l->grid = dynamic_cast<cPathGrid*>(l->tree.GetPathFinder());
        if (!l->grid) return l;
        const cPathGridGraph& graph = l->grid->Graph();
        l->boost = tBoostGraph(static_cast<size_t>(graph.NodeCount()));
        for (int n = 0; n < graph.NodeCount(); ++n)
        {
            const _tPathNod& node = graph.nodes[static_cast<size_t>(n)];
            for (int k = 0; k < node.linkCount; ++k)
            {
                const int m = graph.nodeLinks[static_cast<size_t>(node.firstLink + k)];
                boost::add_edge(static_cast<size_t>(n), static_cast<size_t>(m),
                                VectLen(l->grid->NodePos(m) - node.position), l->boost);
            }
        }
        l->detour = MakeDetourLevel(*l->grid);
        std::vector<std::array<float, 3>> centres;
        for (int n = 0; n < graph.NodeCount(); ++n)
        {
            const tVect3 p = l->grid->NodePos(n);
            centres.push_back({p.x, p.y, p.z});
        }
        l->squares = bench::cDetourSquares::Build(centres, kNodeSpacing);
        std::mt19937 random(92);
        std::uniform_int_distribution<int> pick(0, graph.NodeCount() - 1);
        for (int q = 0; q < kQueries; ++q)
            l->pairs.push_back({pick(random), pick(random)});
        return l;
    }();
    return *level;
}

// The engine's answer: the length of the node path over all legs, or -1. Counts the path's nodes
// into nodes when given (a leg's first node repeats the last one of the leg before and is not
// counted again).
float EnginePath(cPathGrid& grid, int from, int to, int* nodes = nullptr)
{
    _tPathSeek seek;
    seek.start = grid.NodePos(from) + tVect3{0.0f, 0.5f, 0.0f};
    seek.goal = grid.NodePos(to) + tVect3{0.0f, 0.5f, 0.0f};
    cPathGrid::m_called = 0;
    int answer = grid.FindSolution(seek, -1, -1, PATH_SEEK_NO_SMOOTH);
    float length = 0.0f;
    int last = -1;
    while (answer == 1)
    {
        for (int i = 0; i < seek.nodeCount; ++i)
        {
            const int node = seek.nodes[static_cast<size_t>(i)];
            if (last >= 0) length += VectLen(grid.NodePos(node) - grid.NodePos(last));
            if (nodes && node != last) ++*nodes;
            last = node;
        }
        if (seek.beaconCount == 0) return last == to ? length : -1.0f;
        cPathGrid::m_called = 0; // each leg as an agent asks for it, a frame later
        answer = grid.ContinueSolution(seek, -1, -1, PATH_SEEK_NO_SMOOTH);
    }
    return -1.0f;
}

struct tFound
{
};

class cGoalVisitor : public boost::default_astar_visitor
{
public:
    explicit cGoalVisitor(size_t goal) : m_goal(goal) {}
    void examine_vertex(size_t vertex, const tBoostGraph&) const
    {
        if (vertex == m_goal) throw tFound{};
    }

private:
    size_t m_goal;
};

// The octile distance: exact on open ground for a grid of straight and diagonal links. Raised by
// a thousandth so that of the many nodes of equal cost the search takes those nearer the goal
// first (paths at most that much longer); without it Boost's search runs three times slower.
class cOctile : public boost::astar_heuristic<tBoostGraph, float>
{
public:
    cOctile(const cPathGrid& grid, size_t goal) : m_grid(grid), m_goal(grid.NodePos(static_cast<int>(goal)))
    {
    }
    float operator()(size_t vertex) const
    {
        const tVect3 p = m_grid.NodePos(static_cast<int>(vertex));
        const float dx = std::fabs(p.x - m_goal.x), dz = std::fabs(p.z - m_goal.z);
        return kTieBreak * (std::max(dx, dz) + (std::sqrt(2.0f) - 1.0f) * std::min(dx, dz));
    }

private:
    const cPathGrid& m_grid;
    tVect3 m_goal;
};

struct tBoostSearch
{
    std::vector<size_t> parents;
    std::vector<float> distances;
};

float BoostPath(const tLevel& level, tBoostSearch& search, int from, int to)
{
    const size_t goal = static_cast<size_t>(to);
    try
    {
        boost::astar_search(level.boost, static_cast<size_t>(from), cOctile(*level.grid, goal),
                            boost::predecessor_map(search.parents.data())
                                .distance_map(search.distances.data())
                                .visitor(cGoalVisitor(goal)));
    }
    catch (const tFound&)
    {
        return search.distances[goal];
    }
    return -1.0f;
}

template <class Search> void Queries(benchmark::State& state, Search search)
{
    tLevel& level = Level();
    if (!level.grid)
    {
        state.SkipWithError("the level has no grid path finder");
        return;
    }
    int found = 0;
    double length = 0.0;
    for (auto _ : state)
    {
        found = 0;
        length = 0.0;
        for (const auto& [from, to] : level.pairs)
        {
            const float got = search(level, from, to);
            found += got >= 0.0f;
            length += got >= 0.0f ? got : 0.0f;
        }
    }
    if (found != kQueries) state.SkipWithError("a goal was not reached");
    state.counters["found"] = found;
    state.counters["mean_length"] = found ? length / found : 0.0;
    state.SetItemsProcessed(state.iterations() * kQueries);
}

float DetourPath(bench::cDetourLevel& mesh, const tLevel& level, int from, int to)
{
    const tVect3 a = level.grid->NodePos(from), b = level.grid->NodePos(to);
    return mesh.Path({a.x, a.y, a.z}, {b.x, b.y, b.z});
}

void EngineGrid(benchmark::State& state)
{
    Queries(state, [](tLevel& level, int from, int to) { return EnginePath(*level.grid, from, to); });
    // The node searches' work against the paths they give, per query, from one untimed pass.
    tLevel& level = Level();
    if (!level.grid) return;
    const cPathGrid::tSearchEffort before = level.grid->Effort();
    int nodes = 0;
    for (const auto& [from, to] : level.pairs)
        EnginePath(*level.grid, from, to, &nodes);
    const cPathGrid::tSearchEffort& after = level.grid->Effort();
    state.counters["path_nodes"] = static_cast<double>(nodes) / kQueries;
    state.counters["taken"] = static_cast<double>(after.taken - before.taken) / kQueries;
    state.counters["queued"] = static_cast<double>(after.queued - before.queued) / kQueries;
}

void BoostAstar(benchmark::State& state)
{
    tBoostSearch search;
    search.parents.resize(boost::num_vertices(Level().boost));
    search.distances.resize(search.parents.size());
    Queries(state, [&](tLevel& level, int from, int to) { return BoostPath(level, search, from, to); });
}

void DetourMesh(benchmark::State& state)
{
    if (Level().detour) state.counters["polys"] = Level().detour->Polys();
    Queries(state, [](tLevel& level, int from, int to) { return DetourPath(*level.detour, level, from, to); });
}

void DetourSquares(benchmark::State& state)
{
    if (!Level().squares)
    {
        state.SkipWithError("the node squares' mesh was not built");
        return;
    }
    state.counters["polys"] = Level().squares->Polys();
    Queries(state, [](tLevel& level, int from, int to) { return DetourPath(*level.squares, level, from, to); });
}

BENCHMARK(EngineGrid)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(BoostAstar)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(DetourMesh)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(DetourSquares)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
} // namespace

// At the end, each peer's time over the grid finder's for the same 1,000 queries (target 1x).
int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"EngineGrid", "BoostAstar", "1,000 grid queries, cPathGrid over Boost astar_search"},
         {"EngineGrid", "DetourMesh", "1,000 grid queries, cPathGrid over Detour (Recast's merged mesh)"},
         {"EngineGrid", "DetourSquares", "1,000 grid queries, cPathGrid over Detour (a square per node)"}});
}
