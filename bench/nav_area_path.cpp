// Path queries on a large two-storey level: the area path finder against a navigation mesh built
// by Recast from the same walkable floors and searched by Detour (find the polygons, the polygon
// path, the straight path). Both answer the same 1,000 start and goal pairs; the counts of paths
// found and the mean path lengths are printed side by side.
#include "nav/area_grid.h"
#include "quorblet/area_path_sol.h"
#include "ratio_reporter.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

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

// The walkable floor as triangles: a quad a free cell, at its height.
void FloorTriangles(const test::tAreaGrid& grid, std::vector<float>& verts, std::vector<int>& tris)
{
    for (int layer = 0; layer < 2; ++layer)
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x)
            {
                if (grid.layers[layer].rows[z][x] == '#') continue;
                const float y = CellHeight(grid, x, z, layer);
                const int base = static_cast<int>(verts.size() / 3);
                for (const auto& [dx, dz] :
                     {std::pair{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}})
                    verts.insert(verts.end(), {x + dx, y, z + dz});
                tris.insert(tris.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
            }
}

// Recast with the usual single-mesh settings: voxels of half a cell, an agent 2 units tall that
// climbs 0.5, no erosion (the grid keeps no clearance either).
struct cDetourLevel
{
    explicit cDetourLevel(const test::tAreaGrid& grid)
    {
        std::vector<float> verts;
        std::vector<int> tris;
        FloorTriangles(grid, verts, tris);
        rcConfig cfg{};
        cfg.cs = 0.5f;
        cfg.ch = 0.1f;
        cfg.walkableSlopeAngle = 45.0f;
        cfg.walkableHeight = 20;
        cfg.walkableClimb = 5;
        cfg.walkableRadius = 0;
        cfg.maxEdgeLen = 24;
        cfg.maxSimplificationError = 1.3f;
        cfg.minRegionArea = 8;
        cfg.mergeRegionArea = 400;
        cfg.maxVertsPerPoly = 6;
        cfg.detailSampleDist = 3.0f;
        cfg.detailSampleMaxError = 0.1f;
        const int nv = static_cast<int>(verts.size() / 3), nt = static_cast<int>(tris.size() / 3);
        rcCalcBounds(verts.data(), nv, cfg.bmin, cfg.bmax);
        cfg.bmax[1] += 4.0f;
        rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
        rcContext ctx(false);
        rcHeightfield* solid = rcAllocHeightfield();
        rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
        std::vector<unsigned char> areas(static_cast<size_t>(nt), 0);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt,
                                areas.data());
        rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *solid,
                             cfg.walkableClimb);
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf);
        rcFreeHeightField(solid);
        rcBuildDistanceField(&ctx, *chf);
        rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
        rcContourSet* cset = rcAllocContourSet();
        rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
        rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        for (int i = 0; i < pmesh->npolys; ++i)
            if (pmesh->areas[i] == RC_WALKABLE_AREA) pmesh->flags[i] = 1;
        polys = pmesh->npolys;

        dtNavMeshCreateParams params{};
        params.verts = pmesh->verts;
        params.vertCount = pmesh->nverts;
        params.polys = pmesh->polys;
        params.polyAreas = pmesh->areas;
        params.polyFlags = pmesh->flags;
        params.polyCount = pmesh->npolys;
        params.nvp = pmesh->nvp;
        params.detailMeshes = dmesh->meshes;
        params.detailVerts = dmesh->verts;
        params.detailVertsCount = dmesh->nverts;
        params.detailTris = dmesh->tris;
        params.detailTriCount = dmesh->ntris;
        params.walkableHeight = 2.0f;
        params.walkableRadius = 0.0f;
        params.walkableClimb = 0.5f;
        rcVcopy(params.bmin, pmesh->bmin);
        rcVcopy(params.bmax, pmesh->bmax);
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        dtCreateNavMeshData(&params, &data, &size);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
        mesh = dtAllocNavMesh();
        mesh->init(data, size, DT_TILE_FREE_DATA);
        query = dtAllocNavMeshQuery();
        query->init(mesh, 4096);
        filter.setIncludeFlags(0xffff);
    }
    ~cDetourLevel()
    {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }

    // The straight path's length, or -1 when no path reaches the goal's polygon.
    float Path(const tVect3& from, const tVect3& to)
    {
        const float extents[3] = {1.0f, 2.0f, 1.0f};
        const float start[3] = {from.x, from.y - 1.0f, from.z}, goal[3] = {to.x, to.y - 1.0f, to.z};
        dtPolyRef startRef = 0, goalRef = 0;
        float startPos[3], goalPos[3];
        query->findNearestPoly(start, extents, &filter, &startRef, startPos);
        query->findNearestPoly(goal, extents, &filter, &goalRef, goalPos);
        if (!startRef || !goalRef) return -1.0f;
        int count = 0;
        query->findPath(startRef, goalRef, startPos, goalPos, &filter, path, &count, kMaxPath);
        if (!count || path[count - 1] != goalRef) return -1.0f;
        int corners = 0;
        query->findStraightPath(startPos, goalPos, path, count, straight, nullptr, nullptr, &corners,
                                kMaxPath);
        float length = 0.0f;
        for (int i = 1; i < corners; ++i)
            length += std::sqrt(rcSqr(straight[i * 3] - straight[i * 3 - 3]) +
                                rcSqr(straight[i * 3 + 1] - straight[i * 3 - 2]) +
                                rcSqr(straight[i * 3 + 2] - straight[i * 3 - 1]));
        return length;
    }

    static constexpr int kMaxPath = 2048;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    dtPolyRef path[kMaxPath];
    float straight[kMaxPath * 3];
    int polys = 0;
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
    cDetourLevel detour;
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
    state.counters["polys"] = Levels().detour.polys;
    RunQueries(state, Levels().detour);
}
BENCHMARK(BM_Detour)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv,
                                {{"BM_AreaPathFinder", "BM_Detour", "area path queries vs Detour"}});
}
