// The navigation benchmarks' peer on the grid's own terms: a navigation mesh with one polygon per
// grid node, the node's square, for Detour to search. Squares of neighbouring nodes share an edge
// and Detour links them across it. The mesh data goes straight to dtCreateNavMeshData (no Recast,
// which would merge the squares), in square tiles small enough that a tile's corners fit Detour's
// 16-bit vertex indices.
#pragma once

#include "nav_detour_level.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace bench
{
class cDetourSquares
{
public:
    // centres: the nodes' positions (x, y, z), on a grid of squares `side` wide.
    static std::unique_ptr<cDetourLevel> Build(const std::vector<std::array<float, 3>>& centres, float side)
    {
        cDetourSquares squares(centres, side);
        dtNavMesh* mesh = squares.Mesh();
        if (!mesh) return nullptr;
        // Detour's search pool holds at most 65,535 nodes; a search over small squares needs many.
        return std::make_unique<cDetourLevel>(mesh, static_cast<int>(centres.size()), 65535);
    }

private:
    static constexpr int kTileSquares = 128; // a side: 129 x 129 corners per tile at most
    static constexpr unsigned short kNone = 0xffff;
    static constexpr unsigned short kPortal = 0x8000; // | 0 x-, 1 z+, 2 x+, 3 z- side of the tile
    static constexpr float kCellHeight = 0.1f;

    using tCell = std::pair<int, int>; // x, z square index

    cDetourSquares(const std::vector<std::array<float, 3>>& centres, float side) : m_side(side)
    {
        m_min = {centres.front()[0], centres.front()[1], centres.front()[2]};
        float maxY = m_min[1];
        for (const auto& c : centres)
        {
            m_min[0] = std::min(m_min[0], c[0]);
            m_min[1] = std::min(m_min[1], c[1]);
            m_min[2] = std::min(m_min[2], c[2]);
            maxY = std::max(maxY, c[1]);
        }
        m_height = maxY - m_min[1] + 1.0f;
        for (const auto& c : centres)
        {
            const tCell cell{static_cast<int>(std::lround((c[0] - m_min[0]) / side)),
                             static_cast<int>(std::lround((c[2] - m_min[2]) / side))};
            m_heights[cell] = c[1];
            m_tiles[{cell.first / kTileSquares, cell.second / kTileSquares}].push_back(cell);
        }
    }

    dtNavMesh* Mesh() const
    {
        dtNavMeshParams params{};
        params.orig[0] = m_min[0] - m_side / 2;
        params.orig[1] = m_min[1];
        params.orig[2] = m_min[2] - m_side / 2;
        params.tileWidth = params.tileHeight = kTileSquares * m_side;
        params.maxTiles = static_cast<int>(m_tiles.size());
        params.maxPolys = kTileSquares * kTileSquares;
        dtNavMesh* mesh = dtAllocNavMesh();
        bool built = dtStatusSucceed(mesh->init(&params));
        for (const auto& [tile, cells] : m_tiles)
            built = built && AddTile(*mesh, tile, cells);
        if (built) return mesh;
        dtFreeNavMesh(mesh);
        return nullptr;
    }

    bool AddTile(dtNavMesh& mesh, const tCell& tile, std::vector<tCell> cells) const
    {
        std::sort(cells.begin(), cells.end());
        const int x0 = tile.first * kTileSquares, z0 = tile.second * kTileSquares;
        std::map<tCell, int> polyOf;
        for (const tCell& c : cells)
            polyOf.emplace(c, static_cast<int>(polyOf.size()));
        std::map<tCell, unsigned short> cornerOf; // tile-local corner -> vertex
        std::vector<unsigned short> verts, polys;
        const auto corner = [&](int x, int z, float y)
        {
            const auto [it, added] = cornerOf.emplace(tCell{x, z}, static_cast<unsigned short>(cornerOf.size()));
            if (added)
                verts.insert(verts.end(), {static_cast<unsigned short>(x),
                                           static_cast<unsigned short>(std::lround((y - m_min[1]) / kCellHeight)),
                                           static_cast<unsigned short>(z)});
            return it->second;
        };
        for (const tCell& c : cells)
        {
            const int x = c.first - x0, z = c.second - z0;
            const float y = m_heights.at(c);
            // Corners clockwise seen from above (x right, z down), as Recast winds its polygons;
            // edge k runs from corner k to corner k + 1.
            polys.insert(polys.end(), {corner(x, z, y), corner(x, z + 1, y), corner(x + 1, z + 1, y),
                                       corner(x + 1, z, y)});
            const std::array<tCell, 4> across = {tCell{c.first - 1, c.second}, tCell{c.first, c.second + 1},
                                                 tCell{c.first + 1, c.second}, tCell{c.first, c.second - 1}};
            for (int k = 0; k < 4; ++k)
                polys.push_back(Neighbour(polyOf, across[static_cast<size_t>(k)], k));
        }
        if (verts.size() / 3 > 0xfffe) return false;
        const std::vector<unsigned short> flags(cells.size(), 1);
        const std::vector<unsigned char> areas(cells.size(), 0);
        dtNavMeshCreateParams params{};
        params.verts = verts.data();
        params.vertCount = static_cast<int>(verts.size() / 3);
        params.polys = polys.data();
        params.polyFlags = flags.data();
        params.polyAreas = areas.data();
        params.polyCount = static_cast<int>(cells.size());
        params.nvp = 4;
        params.tileX = tile.first;
        params.tileY = tile.second;
        params.bmin[0] = m_min[0] - m_side / 2 + static_cast<float>(x0) * m_side;
        params.bmin[1] = m_min[1];
        params.bmin[2] = m_min[2] - m_side / 2 + static_cast<float>(z0) * m_side;
        params.bmax[0] = params.bmin[0] + kTileSquares * m_side;
        params.bmax[1] = m_min[1] + m_height;
        params.bmax[2] = params.bmin[2] + kTileSquares * m_side;
        params.walkableHeight = 2.0f;
        params.walkableRadius = 0.0f;
        params.walkableClimb = 0.5f;
        params.cs = m_side;
        params.ch = kCellHeight;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&params, &data, &size)) return false;
        if (dtStatusSucceed(mesh.addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) return true;
        dtFree(data);
        return false;
    }

    // What lies across edge k of a square (k: x-, z+, x+, z- side): a square of this tile, a
    // portal through that side of the tile when a square lies beyond, or nothing.
    unsigned short Neighbour(const std::map<tCell, int>& polyOf, const tCell& across, int k) const
    {
        const auto inTile = polyOf.find(across);
        if (inTile != polyOf.end()) return static_cast<unsigned short>(inTile->second);
        return m_heights.count(across) ? static_cast<unsigned short>(kPortal | k) : kNone;
    }

    float m_side;
    std::array<float, 3> m_min{};
    float m_height = 1.0f;
    std::map<tCell, float> m_heights;
    std::map<tCell, std::vector<tCell>> m_tiles;
};
} // namespace bench
