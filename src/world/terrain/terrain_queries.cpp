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

// The surface at grid position (fx, fz): its height in height units and, when asked, the
// unnormalised normal in scaled space. 0 outside the grid or on an empty square.
int cTerrain::HeightUnitsAndNormal(float fx, float fz, float& units, tVect3* scaledNormal) const
{
    if (!InRange(fx, GetXUnits()) || !InRange(fz, GetZUnits())) return 0;
    const int ix = int(fx), iz = int(fz);
    const int bx = ix >> m_levels, bz = iz >> m_levels;
    const uint16_t index = m_blockGrid[size_t(bx + bz * m_blocksX)];
    if (index == TER_EMPTY_SQUARE) return 0;
    const uint16_t* samples = m_blocks[index].heights;
    const int parity = (ix + iz) & 1;
    const int* codes = kSquareTriVerts[parity][TriangleSide(parity, fx - float(ix), fz - float(iz))];
    tVect3 p[3];
    for (int i = 0; i < 3; ++i)
    {
        const int vx = ix + (codes[i] & 1), vz = iz + (codes[i] >> 1);
        const int lx = vx - (bx << m_levels), lz = vz - (bz << m_levels);
        p[i] = {float(vx), float(samples[size_t(lz * m_blockSize + lx)]), float(vz)};
    }
    const tVect3 n = TriangleNormal(p[0], p[1], p[2]);
    units = (Dot(n, p[0]) - n.x * fx - n.z * fz) / n.y;
    if (scaledNormal) *scaledNormal = TriangleNormal(p[0] * m_unitSize, p[1] * m_unitSize, p[2] * m_unitSize);
    return 1;
}

int cTerrain::GetHeight(float x, float z, float& height) const
{
    float units = 0.0f;
    if (!HeightUnitsAndNormal((x - m_pos.x) * m_invUnitSize.x, (z - m_pos.z) * m_invUnitSize.z, units,
                              nullptr))
        return 0;
    height = units * m_unitSize.y + m_pos.y;
    return 1;
}

int cTerrain::GetNormal(float x, float z, tVect3& normal) const
{
    float units = 0.0f;
    tVect3 n;
    if (!HeightUnitsAndNormal((x - m_pos.x) * m_invUnitSize.x, (z - m_pos.z) * m_invUnitSize.z, units, &n))
        return 0;
    normal = Unit(n);
    return 1;
}

int cTerrain::GetHeightAndNormal(float x, float z, float& height, tVect3& normal) const
{
    float units = 0.0f;
    tVect3 n;
    if (!HeightUnitsAndNormal((x - m_pos.x) * m_invUnitSize.x, (z - m_pos.z) * m_invUnitSize.z, units, &n))
        return 0;
    height = units * m_unitSize.y + m_pos.y;
    normal = Unit(n);
    return 1;
}

float cTerrain::GetDirMap(float x, float z) const
{
    const tTerDirMap& map = m_dirMap;
    if (!m_hasDirMap) return 1.0f;
    const int width = 16 * map.tilesX, depth = 16 * map.tilesZ;
    const float cx = (x - m_pos.x) / map.cellSizeX, cz = (z - m_pos.z) / map.cellSizeZ;
    if (!InRange(cx, width) || !InRange(cz, depth)) return 1.0f;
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
    const float cx = (x - map.originX) / map.spacingX, cz = (z - map.originZ) / map.spacingZ;
    if (!InRange(cx, map.samplesX) || !InRange(cz, map.samplesZ)) return 0;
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
