// Area path data ("PathGen 3.2", map chunk 18) for a builder level: the walkable floors of its
// boxes cut into cells. A floor is a height where solid space below meets open space with room for
// an agent above; the floors of one column are its layers, lowest first. Neighbouring cells within
// a step's height of each other join (on another layer through a link), the others are closed.
#pragma once

#include "quorblet/area_path_finder.h"
#include "quorblet/box.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace mapbuilder
{
struct tAreaPathSettings
{
    float cellSize = 1.0f;
    int areaSize = 8;
    float stepHeight = 0.6f;  // the highest step between neighbouring cells
    float agentHeight = 1.8f; // the room a floor needs above it
};

struct tJump
{
    tVect3 from, to;
};

class cAreaPathBuilder
{
public:
    // solid(p): whether a point lies in solid space. heights: every height a floor may lie at
    // (the boxes' faces).
    cAreaPathBuilder(std::function<bool(const tVect3&)> solid, const tAABB& bounds, std::set<float> heights,
                     const tAreaPathSettings& settings)
        : m_solid(std::move(solid)), m_bounds(bounds), m_heights(std::move(heights)), m_set(settings)
    {
        const int cellsX = static_cast<int>(std::ceil((bounds.max.x - bounds.min.x) / m_set.cellSize)) + 1;
        const int cellsZ = static_cast<int>(std::ceil((bounds.max.z - bounds.min.z) / m_set.cellSize)) + 1;
        m_xCells = (cellsX + m_set.areaSize - 1) / m_set.areaSize * m_set.areaSize;
        m_zCells = (cellsZ + m_set.areaSize - 1) / m_set.areaSize * m_set.areaSize;
        FindFloors();
    }

    std::vector<uint8_t> Build(const std::vector<tJump>& jumps = {}) const
    {
        const int areasX = m_xCells / m_set.areaSize, areasZ = m_zCells / m_set.areaSize;
        const float heightCells = (m_bounds.max.y - m_bounds.min.y) / m_set.cellSize;
        std::vector<tPathArea> areas;
        std::vector<uint8_t> blocks;
        std::vector<tAreaLink> links;
        for (int layer = 0; layer < m_layers; ++layer)
            for (int az = 0; az < areasZ; ++az)
                for (int ax = 0; ax < areasX; ++ax)
                    AddArea(ax, az, layer, heightCells, areas, blocks, links);
        std::vector<tJumpLink> jumpLinks;
        for (const tJump& jump : jumps)
        {
            const int from = CellAt(jump.from), to = CellAt(jump.to);
            if (from >= 0 && to >= 0) jumpLinks.push_back({from, to, 4});
        }
        std::sort(jumpLinks.begin(), jumpLinks.end(),
                  [](const tJumpLink& a, const tJumpLink& b) { return a.from < b.from; });
        return Write(std::move(areas), std::move(links), std::move(jumpLinks), std::move(blocks));
    }

    // The floors of the cells, for the other path data made over them.
    int XCells() const { return m_xCells; }
    int ZCells() const { return m_zCells; }
    tVect3 CellCentre(int x, int z) const
    {
        return {m_bounds.min.x + x * m_set.cellSize, 0.0f, m_bounds.min.z + z * m_set.cellSize};
    }
    // The floor heights of a cell, ascending; null outside the grid.
    const std::vector<float>* Floors(int x, int z) const
    {
        if (x < 0 || z < 0 || x >= m_xCells || z >= m_zCells) return nullptr;
        return &m_floors[x + z * m_xCells];
    }
    // The layer of the floor next door within a step of height, or -1.
    int StepLayer(int x, int z, float height) const
    {
        const std::vector<float>* floors = Floors(x, z);
        if (!floors) return -1;
        int best = -1;
        for (int i = 0; i < static_cast<int>(floors->size()); ++i)
            if (std::fabs((*floors)[i] - height) <= m_set.stepHeight &&
                (best < 0 || std::fabs((*floors)[i] - height) < std::fabs((*floors)[best] - height)))
                best = i;
        return best;
    }

    static constexpr int kStepX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    static constexpr int kStepZ[8] = {0, -1, -1, -1, 0, 1, 1, 1};

private:
    void FindFloors()
    {
        m_floors.assign(static_cast<size_t>(m_xCells) * m_zCells, {});
        const float eps = 1e-3f;
        for (int z = 0; z < m_zCells; ++z)
            for (int x = 0; x < m_xCells; ++x)
            {
                tVect3 p = CellCentre(x, z);
                std::vector<float>& floors = m_floors[x + z * m_xCells];
                for (const float h : m_heights)
                {
                    p.y = h - eps;
                    if (!m_solid(p)) continue;
                    bool room = true;
                    for (float up = eps; up < m_set.agentHeight && room; up += m_set.agentHeight / 4)
                    {
                        p.y = h + up;
                        room = !m_solid(p);
                    }
                    if (room) floors.push_back(h);
                }
                m_layers = std::max(m_layers, static_cast<int>(floors.size()));
            }
    }

    int CellAt(const tVect3& p) const
    {
        const int x = static_cast<int>((p.x - m_bounds.min.x) / m_set.cellSize + 0.5f);
        const int z = static_cast<int>((p.z - m_bounds.min.z) / m_set.cellSize + 0.5f);
        const std::vector<float>* floors = Floors(x, z);
        if (!floors || floors->empty()) return -1;
        int layer = 0;
        for (int i = 1; i < static_cast<int>(floors->size()); ++i)
            if (std::fabs((*floors)[i] - p.y) < std::fabs((*floors)[layer] - p.y)) layer = i;
        return x + z * m_xCells + layer * m_xCells * m_zCells;
    }

    void AddArea(int ax, int az, int layer, float heightCells, std::vector<tPathArea>& areas,
                 std::vector<uint8_t>& blocks, std::vector<tAreaLink>& links) const
    {
        const int size = m_set.areaSize;
        float lo = 1e30f, hi = -1e30f;
        for (int z = az * size; z < (az + 1) * size; ++z)
            for (int x = ax * size; x < (ax + 1) * size; ++x)
            {
                const std::vector<float>& floors = *Floors(x, z);
                if (layer >= static_cast<int>(floors.size())) continue;
                lo = std::min(lo, floors[layer]);
                hi = std::max(hi, floors[layer]);
            }
        tPathArea area{static_cast<int32_t>(links.size()), 0, AREA_FILL_EMPTY, 0, 0, 0, 0};
        if (lo > hi)
        {
            areas.push_back(area);
            return;
        }
        auto toByte = [&](float h, bool up)
        {
            const float v = (h - m_bounds.min.y) / m_set.cellSize / heightCells * 255.0f;
            return static_cast<uint16_t>(std::clamp(up ? std::ceil(v) : std::floor(v), 0.0f, 255.0f));
        };
        area.low = toByte(lo, false);
        area.high = toByte(hi, true);
        area.fill = 0;
        area.block = static_cast<uint16_t>(blocks.size() / (size * size));
        const float base = area.low * heightCells / 255.0f, span = area.high * heightCells / 255.0f - base;
        for (int z = az * size; z < (az + 1) * size; ++z)
            for (int x = ax * size; x < (ax + 1) * size; ++x)
            {
                const std::vector<float>& floors = *Floors(x, z);
                if (layer >= static_cast<int>(floors.size()))
                {
                    blocks.push_back(255);
                    continue;
                }
                const float h = (floors[layer] - m_bounds.min.y) / m_set.cellSize;
                blocks.push_back(span > 0.0f ? static_cast<uint8_t>(std::lround(
                                                   std::clamp((h - base) / span, 0.0f, 1.0f) * 254))
                                             : 0);
                AddLinks(x, z, layer, floors[layer],
                         static_cast<uint16_t>((z - az * size) * size + x - ax * size), links);
            }
        area.linkCount = static_cast<uint16_t>(links.size() - area.firstLink);
        areas.push_back(area);
    }

    // A step to a floor of another layer goes through a link; a step to no floor within reach is
    // closed where the same layer has a floor there (elsewhere the lookup refuses it anyway).
    void AddLinks(int x, int z, int layer, float height, uint16_t inCell, std::vector<tAreaLink>& links) const
    {
        uint8_t closed = 0;
        uint8_t toLayer[8];
        std::fill(std::begin(toLayer), std::end(toLayer), uint8_t{255});
        for (int d = 0; d < 8; ++d)
        {
            const int target = StepLayer(x + kStepX[d], z + kStepZ[d], height);
            const std::vector<float>* floors = Floors(x + kStepX[d], z + kStepZ[d]);
            if (target < 0)
            {
                if (floors && layer < static_cast<int>(floors->size())) closed |= uint8_t(1u << d);
            }
            else if (target != layer)
                toLayer[d] = static_cast<uint8_t>(target);
        }
        if (closed) links.push_back({inCell, closed, static_cast<uint8_t>(layer)});
        for (int target = 0; target < m_layers; ++target)
        {
            uint8_t mask = 0;
            for (int d = 0; d < 8; ++d)
                if (toLayer[d] == target) mask |= uint8_t(1u << d);
            if (mask) links.push_back({inCell, mask, static_cast<uint8_t>(target)});
        }
    }

    std::vector<uint8_t> Write(std::vector<tPathArea> areas, std::vector<tAreaLink> links,
                               std::vector<tJumpLink> jumps, std::vector<uint8_t> blocks) const
    {
        tAreaPathData data;
        const float margin = 0.5f, markerHeight = 1.0f;
        std::memcpy(&data.attrib.value[0], &margin, sizeof(float));
        std::memcpy(&data.attrib.value[2], &markerHeight, sizeof(float));
        data.min = m_bounds.min;
        data.max = m_bounds.max;
        data.cellSize = m_set.cellSize;
        data.areaSize = m_set.areaSize;
        data.layers = m_layers;
        data.xCells = m_xCells;
        data.zCells = m_zCells;
        data.areas = std::move(areas);
        data.links = std::move(links);
        data.jumpLinks = std::move(jumps);
        data.cellBlocks = std::move(blocks);
        return WriteAreaPathData(data);
    }

    std::function<bool(const tVect3&)> m_solid;
    tAABB m_bounds;
    std::set<float> m_heights;
    tAreaPathSettings m_set;
    int m_xCells = 0, m_zCells = 0, m_layers = 0;
    std::vector<std::vector<float>> m_floors; // per column, ascending
};
} // namespace mapbuilder
