// cStaticLightGrid: the level's point and spot lights filed by the cells of an x-z grid their
// reach box covers, so that the lights that can reach a point are those of the point's cell.
#pragma once

#include "quorblet/vector.h"

#include <memory>
#include <span>
#include <vector>

class cBaseStaticLight;

class cStaticLightGrid
{
public:
    static constexpr int MAX_CELLS = 64; // a side

    // Files the lights from key first on; lights whose position or range is not finite, or
    // whose range is not above 0, reach nothing and are left out.
    void Build(const std::vector<std::unique_ptr<cBaseStaticLight>>& lights, int first);
    // The keys filed under the cell of p (the nearest cell for a point outside the grid).
    std::span<const int> At(const tVect3& p) const;

private:
    int CellX(float x) const;
    int CellZ(float z) const;

    float m_x0 = 0.0f, m_z0 = 0.0f, m_cell = 1.0f;
    int m_nx = 0, m_nz = 0;
    std::vector<int> m_starts; // m_nx * m_nz + 1 offsets into m_keys
    std::vector<int> m_keys;
};
