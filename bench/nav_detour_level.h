// The navigation benchmarks' peer: a navigation mesh built by Recast from a level's walkable floor
// triangles and searched by Detour (the polygons under the ends, the polygon path, the straight
// path along it). Recast runs with the usual single-mesh settings: voxels of half a unit, an agent
// 2 units tall that climbs 0.5, no erosion (the engine's finders keep no clearance either).
#pragma once

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <cmath>
#include <vector>

namespace bench
{
class cDetourLevel
{
public:
    // verts: x, y, z per vertex; tris: three vertex indices per triangle, wound as Recast wants
    // for an upward face.
    cDetourLevel(const std::vector<float>& verts, const std::vector<int>& tris)
    {
        rcConfig cfg = Config();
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
        m_polys = pmesh->npolys;
        CreateMesh(*pmesh, *dmesh, cfg);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
        m_query = dtAllocNavMeshQuery();
        m_query->init(m_mesh, 4096);
        m_filter.setIncludeFlags(0xffff);
    }
    // A mesh built elsewhere, taken over; its queries may open up to searchNodes polygons.
    cDetourLevel(dtNavMesh* mesh, int polys, int searchNodes) : m_mesh(mesh), m_polys(polys)
    {
        m_query = dtAllocNavMeshQuery();
        m_query->init(m_mesh, searchNodes);
        m_filter.setIncludeFlags(0xffff);
    }
    ~cDetourLevel()
    {
        dtFreeNavMeshQuery(m_query);
        dtFreeNavMesh(m_mesh);
    }
    cDetourLevel(const cDetourLevel&) = delete;
    cDetourLevel& operator=(const cDetourLevel&) = delete;

    // The straight path's length between two points on the floor (y at the floor), or -1 when no
    // path reaches the goal's polygon.
    float Path(const float (&from)[3], const float (&to)[3])
    {
        const float extents[3] = {1.0f, 2.0f, 1.0f};
        dtPolyRef startRef = 0, goalRef = 0;
        float startPos[3], goalPos[3];
        m_query->findNearestPoly(from, extents, &m_filter, &startRef, startPos);
        m_query->findNearestPoly(to, extents, &m_filter, &goalRef, goalPos);
        if (!startRef || !goalRef) return -1.0f;
        int count = 0;
        m_query->findPath(startRef, goalRef, startPos, goalPos, &m_filter, m_path, &count, kMaxPath);
        if (!count || m_path[count - 1] != goalRef) return -1.0f;
        int corners = 0;
        m_query->findStraightPath(startPos, goalPos, m_path, count, m_straight, nullptr, nullptr, &corners,
                                  kMaxPath);
        float length = 0.0f;
        for (int i = 1; i < corners; ++i)
            length += std::sqrt(rcSqr(m_straight[i * 3] - m_straight[i * 3 - 3]) +
                                rcSqr(m_straight[i * 3 + 1] - m_straight[i * 3 - 2]) +
                                rcSqr(m_straight[i * 3 + 2] - m_straight[i * 3 - 1]));
        return length;
    }
    int Polys() const { return m_polys; }

private:
    static rcConfig Config()
    {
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
        return cfg;
    }

    void CreateMesh(const rcPolyMesh& pmesh, const rcPolyMeshDetail& dmesh, const rcConfig& cfg)
    {
        dtNavMeshCreateParams params{};
        params.verts = pmesh.verts;
        params.vertCount = pmesh.nverts;
        params.polys = pmesh.polys;
        params.polyAreas = pmesh.areas;
        params.polyFlags = pmesh.flags;
        params.polyCount = pmesh.npolys;
        params.nvp = pmesh.nvp;
        params.detailMeshes = dmesh.meshes;
        params.detailVerts = dmesh.verts;
        params.detailVertsCount = dmesh.nverts;
        params.detailTris = dmesh.tris;
        params.detailTriCount = dmesh.ntris;
        params.walkableHeight = 2.0f;
        params.walkableRadius = 0.0f;
        params.walkableClimb = 0.5f;
        rcVcopy(params.bmin, pmesh.bmin);
        rcVcopy(params.bmax, pmesh.bmax);
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        dtCreateNavMeshData(&params, &data, &size);
        m_mesh = dtAllocNavMesh();
        m_mesh->init(data, size, DT_TILE_FREE_DATA);
    }

    static constexpr int kMaxPath = 2048;
    dtNavMesh* m_mesh = nullptr;
    dtNavMeshQuery* m_query = nullptr;
    dtQueryFilter m_filter;
    dtPolyRef m_path[kMaxPath];
    float m_straight[kMaxPath * 3];
    int m_polys = 0;
};

// A unit floor square around each point, two triangles facing up.
inline void AddFloorSquare(float x, float y, float z, std::vector<float>& verts, std::vector<int>& tris)
{
    const int base = static_cast<int>(verts.size() / 3);
    verts.insert(verts.end(), {x - 0.5f, y, z - 0.5f, x + 0.5f, y, z - 0.5f, x + 0.5f, y, z + 0.5f, x - 0.5f,
                               y, z + 0.5f});
    tris.insert(tris.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}
} // namespace bench
