// Path queries on a large two-storey level: the area path finder against a navigation mesh built
// by Recast from the same walkable floors and searched by Detour (find the polygons, the polygon
// path, the straight path). Both answer the same 1,000 start and goal pairs; the counts of paths
// found and the mean path lengths are printed side by side.
#include "nav/area_grid.h"
#include "nav_detour_level.h"
#include "quorblet/area_path_sol.h"
#include "ratio_reporter.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int kSide = 200;
constexpr int kRoom = 20;
constexpr int kQueries = 1000;
constexpr float kUpperFloor = 4.0f; // world height of the mezzanine
constexpr uint16_t kUpperByte = 51; // 51 / 255 of the grid's 20 units
constexpr int kRampZ = 6, kRampX0 = 101, kRampX1 = 119;

uint32_t g_seed = 12345;
int Random(int n)
{
    g_seed = g_seed * 1664525u + 1013904223u;
    return static_cast<int>((g_seed >> 8) % static_cast<uint32_t>(n));
}

// Rooms of 20 cells behind one-cell walls, each wall with a three-cell doorway; a walled ramp in
// one room rises to a mezzanine over the next room (layer 1), joined to the ramp's top by links.
test::tAreaGrid MakeLevel()
{
    test::tAreaGrid grid;
    grid.areaSize = 8;
    grid.height = 20.0f;
    std::vector<std::string> ground(kSide, std::string(kSide, '.'));
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; j += kRoom)
            ground[i][j] = ground[j][i] = '#';
    for (int wall = kRoom; wall < kSide; wall += kRoom)
        for (int segment = 0; segment < kSide; segment += kRoom)
        {
            const int door = wall == 120 && segment == 0 ? 14 : 2 + Random(kRoom - 5);
            for (int k = 0; k < 3; ++k)
            {
                ground[segment + door + k][wall] = '.';
                ground[wall][segment + door + k] = '.';
            }
        }
    for (int x = kRampX0; x <= kRampX1; ++x)
    {
        ground[kRampZ][x] = x == kRampX1 ? '^' : static_cast<char>('0' + std::min(9, (x - kRampX0) / 2));
        if (x > kRampX0) ground[kRampZ - 1][x] = ground[kRampZ + 1][x] = '#';
    }
    std::vector<std::string> upper(kSide, std::string(kSide, '#'));
    for (int z = 1; z < kRoom; ++z)
        for (int x = 120; x < 140; ++x)
            upper[z][x] = '.';
    grid.layers = {{ground, 0, kUpperByte}, {upper, kUpperByte, kUpperByte}};
    grid.links = {{kRampX1, kRampZ, 0, 0x10, 1}, {120, kRampZ, 1, 0x01, 0}};
    return grid;
}

float CellHeight(const test::tAreaGrid& grid, int x, int z, int layer)
{
    const char c = grid.layers[layer].rows[z][x];
    if (layer == 1) return kUpperFloor;
    const int byte = c == '^' ? 254 : (c >= '1' && c <= '9') ? (c - '0') * 25 : 0;
    return byte / 254.0f * kUpperFloor;
}

struct tQuery
{
    tVect3 start, goal;
};

std::vector<tQuery> MakeQueries(const test::tAreaGrid& grid)
{
    std::vector<tQuery> queries;
    auto freeCell = [&]()
    {
        for (;;)
        {
            const int layer = Random(10) == 0 ? 1 : 0;
            const int x = Random(kSide), z = Random(kSide);
            if (grid.layers[layer].rows[z][x] != '#')
                return tVect3{float(x), CellHeight(grid, x, z, layer) + 1.0f, float(z)};
        }
    };
    for (int i = 0; i < kQueries; ++i)
        queries.push_back({freeCell(), freeCell()});
    return queries;
}

// The walkable floor as triangles: a unit square a free cell, at its height.
bench::cDetourLevel MakeDetourLevel(const test::tAreaGrid& grid)
{
    std::vector<float> verts;
    std::vector<int> tris;
    for (int layer = 0; layer < 2; ++layer)
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x)
                if (grid.layers[layer].rows[z][x] != '#')
                    bench::AddFloorSquare(float(x), CellHeight(grid, x, z, layer), float(z), verts, tris);
    return bench::cDetourLevel(verts, tris);
}

// Detour's answer for the finder's query points, which stand 1 above the floor.
struct cDetourPaths
{
    explicit cDetourPaths(const test::tAreaGrid& grid) : level(MakeDetourLevel(grid)) {}
    float Path(const tVect3& from, const tVect3& to)
    {
        return level.Path({from.x, from.y - 1.0f, from.z}, {to.x, to.y - 1.0f, to.z});
    }
    bench::cDetourLevel level;
};

struct cEngineLevel
{
    explicit cEngineLevel(const test::tAreaGrid& grid)
    {
        loaded = test::LoadGrid(finder, grid.Bytes());
        solution = static_cast<cAreaPathSol*>(finder.CreateSolution(-1));
    }
    ~cEngineLevel() { delete solution; }

    // The path's length when it reaches the goal, else -1.
    float Path(const tVect3& from, const tVect3& to)
    {
        if (!finder.FindSolution(from, to, solution)) return -1.0f;
        while (!solution->Completed())
            finder.Update();
        return solution->GoalReached() ? solution->GetLength() : -1.0f;
    }

    cAreaPathFinder finder;
    cAreaPathSol* solution = nullptr;
    int loaded = 0;
};

struct tLevels
{
    tLevels() : grid(MakeLevel()), queries(MakeQueries(grid)), engine(grid), detour(grid) {}
    test::tAreaGrid grid;
    std::vector<tQuery> queries;
    cEngineLevel engine;
    cDetourPaths detour;
};

tLevels& Levels()
{
    static tLevels levels;
    return levels;
}

template <class tLevel> void RunQueries(benchmark::State& state, tLevel& level)
{
    int found = 0;
    double length = 0.0;
    for (auto _ : state)
    {
        found = 0;
        length = 0.0;
        for (const tQuery& q : Levels().queries)
        {
            const float l = level.Path(q.start, q.goal);
            if (l >= 0.0f) ++found, length += l;
        }
    }
    state.counters["found"] = found;
    state.counters["mean_length"] = found ? length / found : 0.0;
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_AreaPathFinder(benchmark::State& state)
{
    if (!Levels().engine.loaded) state.SkipWithError("the level did not load");
    RunQueries(state, Levels().engine);
}
BENCHMARK(BM_AreaPathFinder)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);

void BM_Detour(benchmark::State& state)
{
    state.counters["polys"] = Levels().detour.level.Polys();
    RunQueries(state, Levels().detour);
}
BENCHMARK(BM_Detour)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv,
                                {{"BM_AreaPathFinder", "BM_Detour", "area path queries vs Detour"}});
}
