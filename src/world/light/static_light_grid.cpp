// The x-z grid of the level's point and spot lights.
#include "world/light/static_light_grid.h"

#include "quorblet/light_base.h"

#include <algorithm>
#include <cmath>

namespace
{
// Each pass in Build asks this same question, so the lights measured, counted and filed are the
// same ones. It also keeps infinities and NaN out of the grid's extent.
bool Reaches(const cBaseStaticLight& light)
{
    const tVect3& p = light.m_vPosition;
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(light.m_fRange) &&
           light.m_fRange > 0.0f;
}

// The cell index of a coordinate, clamped into 0 .. count - 1 before it becomes an integer.
int CellOf(float value, float origin, float cell, int count)
{
    const float c = (value - origin) / cell;
    // Written so that NaN lands in cell 0 as well. With origin -10, cell 5 and count 4, the value
    // 3 gives 2.6 and cell 2, while 50 gives 12 and is held at cell 3.
    if (!(c >= 0.0f)) return 0;
    if (c >= float(count)) return count - 1;
    return static_cast<int>(c);
}
} // namespace

int cStaticLightGrid::CellX(float x) const
{
    return CellOf(x, m_x0, m_cell, m_nx);
}

int cStaticLightGrid::CellZ(float z) const
{
    return CellOf(z, m_z0, m_cell, m_nz);
}

void cStaticLightGrid::Build(const std::vector<std::unique_ptr<cBaseStaticLight>>& lights, int first)
{
    // A zero width marks the empty grid for At, and stays if no light is filed.
    m_nx = m_nz = 0;
    m_starts.assign(1, 0);
    m_keys.clear();
    double x0 = INFINITY, z0 = INFINITY, x1 = -INFINITY, z1 = -INFINITY;
    int filed = 0;
    for (size_t key = size_t(first); key < lights.size(); ++key)
    {
        const cBaseStaticLight& light = *lights[key];
        if (!Reaches(light)) continue;
        const double r = light.m_fRange;
        x0 = std::min(x0, light.m_vPosition.x - r);
        x1 = std::max(x1, light.m_vPosition.x + r);
        z0 = std::min(z0, light.m_vPosition.z - r);
        z1 = std::max(z1, light.m_vPosition.z + r);
        ++filed;
    }
    if (!filed) return;
    // About as many cells as lights, in a square: 10 lights give a side of 4. Cells are square and
    // sized by the longer extent, so the shorter axis can get fewer: 100 by 30 gives cells of 25,
    // 4 across and 2 deep.
    const int side = std::clamp(static_cast<int>(std::ceil(std::sqrt(double(filed)))), 1, MAX_CELLS);
    const double extent = std::max(x1 - x0, z1 - z0);
    // A cell is never so small that a float coordinate cannot tell its edges apart.
    m_cell = static_cast<float>(std::max(extent / side, 1e-3));
    m_x0 = static_cast<float>(x0);
    m_z0 = static_cast<float>(z0);
    m_nx = std::clamp(static_cast<int>(std::ceil((x1 - x0) / m_cell)), 1, MAX_CELLS);
    m_nz = std::clamp(static_cast<int>(std::ceil((z1 - z0) / m_cell)), 1, MAX_CELLS);
    // Two passes over the same cell ranges: count, then fill.
    std::vector<int> counts(size_t(m_nx) * size_t(m_nz) + 1, 0);
    // Uses CellX and CellZ, so the origin, cell size and cell counts must be set before it runs.
    const auto forCells = [&](const cBaseStaticLight& light, auto&& visit)
    {
        const float r = light.m_fRange;
        const int ix0 = CellX(light.m_vPosition.x - r), ix1 = CellX(light.m_vPosition.x + r);
        const int iz0 = CellZ(light.m_vPosition.z - r), iz1 = CellZ(light.m_vPosition.z + r);
        for (int iz = iz0; iz <= iz1; ++iz)
            for (int ix = ix0; ix <= ix1; ++ix)
                visit(size_t(iz) * size_t(m_nx) + size_t(ix));
    };
    // Each count goes one place ahead of its cell, so that the running sum below yields start
    // offsets: counts of 2, 0 and 3 become 0, 2, 2, 5.
    for (size_t key = size_t(first); key < lights.size(); ++key)
        if (Reaches(*lights[key])) forCells(*lights[key], [&](size_t cell) { ++counts[cell + 1]; });
    for (size_t c = 1; c < counts.size(); ++c)
        counts[c] += counts[c - 1];
    // Copied before the fill, which advances counts as write positions. Keys within a cell end up
    // in ascending order.
    m_starts = counts;
    m_keys.resize(size_t(m_starts.back()));
    for (size_t key = size_t(first); key < lights.size(); ++key)
        if (Reaches(*lights[key]))
            forCells(*lights[key],
                     [&](size_t cell) { m_keys[size_t(counts[cell]++)] = static_cast<int>(key); });
}

// Lights are filed by their box in x and z, so a key here may still belong to a light that does
// not reach p. The span points into m_keys and holds only until the next Build.
std::span<const int> cStaticLightGrid::At(const tVect3& p) const
{
    if (!m_nx) return {};
    const size_t cell = size_t(CellZ(p.z)) * size_t(m_nx) + size_t(CellX(p.x));
    return {m_keys.data() + m_starts[cell], m_keys.data() + m_starts[cell + 1]};
}
