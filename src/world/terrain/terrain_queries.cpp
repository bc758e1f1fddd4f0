// Point queries: the surface height and normal under a world position, and the values of the
// direction and water maps there.
#include "quorblet/terrain.h"
#include "world/terrain/terrain_surface.h"

#include <algorithm>

namespace
{
float Blend(float a, float b, float c, float d, float tx, float tz)
{
    const float r0 = a + (b - a) * tx, r1 = c + (d - c) * tx;
    return r0 + (r1 - r0) * tz;
}

// True when the fraction f truncates into 0 .. count - 1 (the open cell before 0 included).
bool InRange(float f, int count)
{
    return count > 0 && f > -1.0f && f < float(count);
}
} // namespace

// The sample at the first corner of the cell holding world (x, z), with the cell and the grid
// position; null outside the grid or on an empty square. The cell's other corners follow at +1
// and +row length. Each coordinate is converted after the other is checked: the compiler would
// otherwise pair them in one vector operation whose unused lanes hold whatever the caller left in
// the registers, and a denormal there costs a hundred cycles.
const uint16_t* cTerrain::CellSamples(float x, float z, float& fx, float& fz, int& ix, int& iz) const
{
    fx = (x - m_pos.x) * m_invUnitSize.x;
    if (!InRange(fx, GetXUnits())) return nullptr;
    fz = (z - m_pos.z) * m_invUnitSize.z;
    if (!InRange(fz, GetZUnits())) return nullptr;
    ix = int(fx);
    iz = int(fz);
    const int bx = ix >> m_levels, bz = iz >> m_levels;
    const uint16_t index = m_blockGrid[size_t(bx + bz * m_blocksX)];
    if (index == TER_EMPTY_SQUARE) return nullptr;
    const int cellMask = (1 << m_levels) - 1;
    return m_blocks[index].heights + size_t((iz & cellMask) * m_blockSize + (ix & cellMask));
}

// The unnormalised upward normal, in scaled space, of the triangle under world (x, z), and its
// first vertex in grid space.
int cTerrain::SurfaceNormal(float x, float z, tVect3& normal, tVect3& first) const
{
    float fx = 0.0f, fz = 0.0f;
    int ix = 0, iz = 0;
    const uint16_t* samples = CellSamples(x, z, fx, fz, ix, iz);
    if (!samples) return 0;
    const int parity = (ix + iz) & 1;
    const int* codes = kSquareTriVerts[parity][TriangleSide(parity, fx - float(ix), fz - float(iz))];
    tVect3 p[3];
    for (int i = 0; i < 3; ++i)
    {
        const int dx = codes[i] & 1, dz = codes[i] >> 1;
        p[i] = {float(ix + dx), float(samples[size_t(dz * m_blockSize + dx)]), float(iz + dz)};
    }
    normal = TriangleNormal(p[0] * m_unitSize, p[1] * m_unitSize, p[2] * m_unitSize);
    first = p[0];
    return 1;
}

namespace
{
// The height at fractions (u, v) of a cell cut along the diagonal from corner a (0, 0) to corner
// d (1, 1), with b at (1, 0) and c at (0, 1): the plane of the triangle holding the point, chosen
// by min and max so that random points cost no mispredicted branches.
float DiagonalCellHeight(float a, float b, float c, float d, float u, float v)
{
    return a + (d - a) * std::min(u, v) + (b - a) * std::max(u - v, 0.0f) + (c - a) * std::max(v - u, 0.0f);
}
} // namespace

// Physics asks for heights many times a step: both diagonals are evaluated and the cell's parity
// picks one.
int cTerrain::GetHeight(float x, float z, float& height) const
{
    float fx = 0.0f, fz = 0.0f;
    int ix = 0, iz = 0;
    const uint16_t* samples = CellSamples(x, z, fx, fz, ix, iz);
    if (!samples) return 0;
    const float h00 = samples[0], h10 = samples[1];
    const float h01 = samples[m_blockSize], h11 = samples[m_blockSize + 1];
    const float gx = fx - float(ix), gz = fz - float(iz);
    // Even cells are cut from (0, 0) to (1, 1), odd ones from (1, 0) to (0, 1): the odd cell seen
    // mirrored in x.
    const float even = DiagonalCellHeight(h00, h10, h01, h11, gx, gz);
    const float odd = DiagonalCellHeight(h10, h00, h11, h01, 1.0f - gx, gz);
    height = (even + (odd - even) * float((ix + iz) & 1)) * m_unitSize.y + m_pos.y;
    return 1;
}

int cTerrain::GetNormal(float x, float z, tVect3& normal) const
{
    tVect3 n, first;
    if (!SurfaceNormal(x, z, n, first)) return 0;
    normal = Unit(n);
    return 1;
}

int cTerrain::GetHeightAndNormal(float x, float z, float& height, tVect3& normal) const
{
    tVect3 n, first;
    if (!SurfaceNormal(x, z, n, first)) return 0;
    normal = Unit(n);
    const tVect3 scaled = first * m_unitSize;
    height = (Dot(normal, scaled) - normal.x * (x - m_pos.x) - normal.z * (z - m_pos.z)) / normal.y + m_pos.y;
    return 1;
}

float cTerrain::GetDirMap(float x, float z) const
{
    const tTerDirMap& map = m_dirMap;
    if (!m_hasDirMap) return 1.0f;
    const int width = 16 * map.tilesX, depth = 16 * map.tilesZ;
    const float cx = (x - m_pos.x) / map.cellSizeX;
    if (!InRange(cx, width)) return 1.0f;
    const float cz = (z - m_pos.z) / map.cellSizeZ;
    if (!InRange(cz, depth)) return 1.0f;
    const int ix = int(cx), iz = int(cz);
    const int ix1 = std::min(ix + 1, width - 1), iz1 = std::min(iz + 1, depth - 1);
    auto value = [&map](int col, int row)
    {
        const uint16_t entry = map.index[size_t((col >> 4) + map.tilesX * (row >> 4))];
        if (entry >= 0x4000) return float(entry >> 14);
        return float((map.tiles[size_t(16 * entry + (row & 15))] >> (2 * (col & 15))) & 3);
    };
    return Blend(value(ix, iz), value(ix1, iz), value(ix, iz1), value(ix1, iz1), cx - float(ix),
                 cz - float(iz)) *
           0.333f;
}

int cTerrain::GetWaterMap(float x, float z, float& height) const
{
    const tTerWaterMap& map = m_waterMap;
    if (!m_hasWaterMap) return 0;
    const float cx = (x - map.originX) / map.spacingX;
    if (!InRange(cx, map.samplesX)) return 0;
    const float cz = (z - map.originZ) / map.spacingZ;
    if (!InRange(cz, map.samplesZ)) return 0;
    const int ix = int(cx), iz = int(cz);
    const int cols[2] = {ix, std::min(ix + 1, map.samplesX - 1)};
    const int rows[2] = {iz, std::min(iz + 1, map.samplesZ - 1)};
    float samples[4];
    for (int i = 0; i < 4; ++i)
    {
        const int col = cols[i & 1], row = rows[i >> 1];
        const uint16_t tile = map.index[size_t(col / 16 + map.tilesX * (row / 16))];
        if (tile == 0) return 0;
        const uint16_t sample = map.tiles[size_t((tile - 1) * 256 + (row % 16) * 16 + col % 16)];
        if (sample == 0xFFFF) return 0;
        samples[i] = float(sample);
    }
    height = Blend(samples[0], samples[1], samples[2], samples[3], cx - float(ix), cz - float(iz)) *
                 map.heightScale +
             map.heightOffset;
    return 1;
}
