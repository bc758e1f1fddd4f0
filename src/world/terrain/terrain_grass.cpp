// The grass object: its class-wide tables, construction and release, the private random
// generator, the terrain binding and the mask lookups.
#include "quorblet/terrain_grass.h"

#include "quorblet/render.h"
#include "quorblet/rle_matrix.h"
#include "quorblet/shader_manager.h"
#include "quorblet/terrain.h"

#include <climits>
#include <cmath>

int cTerrainGrass::m_bDrawGrass = 1;
float cTerrainGrass::m_fLength = 0.0f;
float cTerrainGrass::m_fSin[1024] = {};
// The index is a four-bit mask of the grass types on a cell, and the entry is how many bits are
// set: 7 is binary 0111, so 3 types.
const uint8_t cTerrainGrass::m_nNumGrassesOnType[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
// Lists the set bits of the same mask, repeated until all four slots are filled, so any slot from
// 0 to 3 names a type that is present. Mask 5 has bits 0 and 2 and gives 0, 2, 0, 2; row 0 is
// filler, since its count is 0.
const uint8_t cTerrainGrass::m_nGrassesOnType[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}, {2, 2, 2, 2}, {0, 2, 0, 2},
    {1, 2, 1, 2}, {0, 1, 2, 0}, {3, 3, 3, 3}, {0, 3, 0, 3}, {1, 3, 1, 3}, {0, 1, 3, 0},
    {2, 3, 2, 3}, {0, 2, 3, 0}, {1, 2, 3, 1}, {0, 1, 2, 3},
};
// The grass texture is a 2 × 2 atlas; each type's second rectangle is its first mirrored.
const tGrassRect cTerrainGrass::m_grassTypeMapping[4][2] = {
    {{0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.0f, 0.5f}},
    {{0.5f, 0.0f, 1.0f, 0.5f}, {1.0f, 0.0f, 0.5f, 0.5f}},
    {{0.0f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.0f, 1.0f}},
    {{0.5f, 0.5f, 1.0f, 1.0f}, {1.0f, 0.5f, 0.5f, 1.0f}},
};

namespace
{
constexpr float kEmptyMin = 9999999.0f;

tAABB EmptyBox()
{
    return tAABB(kEmptyMin, kEmptyMin, kEmptyMin, -kEmptyMin, -kEmptyMin, -kEmptyMin);
}

// A mask coordinate clamped to the mask: negative to 0, past the end to its last cell.
int ClampedCell(float v, int size)
{
    // Written as a negation so that NaN also lands on 0. Both range tests come before the cast,
    // because converting an out-of-range float to int is undefined.
    if (!(v >= 0.0f)) return 0;
    if (v >= float(size)) return size - 1;
    return std::min(int(v), size - 1);
}
} // namespace

cTerrainGrass::cTerrainGrass() : m_mask(std::make_unique<cRLEMatrixData>())
{
    for (int32_t* tracker : {m_growBlade, m_growCell, m_origin, m_camBlade, m_camCell, m_camOrigin})
        tracker[0] = tracker[1] = INT_MIN;
    for (tCell& cell : m_cells)
    {
        cell.box = EmptyBox();
        cell.footprint = tAABB(0, 0, 0, 0, 0, 0);
        // Multiplying first keeps the integer division from giving 0 for nearly every value, and
        // the largest product, 32767 * 1024, still fits an int. A draw of 16384 gives 512.
        cell.phase = Random() * 1024 / 32767;
    }
    for (int q = 0; q < GRASS_QUADS; ++q)
    {
        // Each quad takes a 2 by 2 group of window cells. For q = 5, s is 16 + 2 = 18: cells 18
        // and 19, and the two below them one window row on.
        const int s = 16 * (q / 4) + 2 * (q % 4);
        m_quads[size_t(q)] = {EmptyBox(), {s, s + 1, s + GRASS_WINDOW, s + GRASS_WINDOW + 1}};
    }
}

cTerrainGrass::~cTerrainGrass()
{
    ReleaseRenderData();
}

cTerrainGrass* CreateTerrainGrass()
{
    return new cTerrainGrass;
}

void DeleteTerrainGrass(cTerrainGrass*& grass)
{
    delete grass;
    grass = nullptr;
}

int cTerrainGrass::Random()
{
    // Unsigned arithmetic wraps on overflow, which the generator relies on. The result is taken
    // from bits 16 to 30, so it lies in 0 to 32767.
    m_seed = m_seed * 214013u + 2531011u;
    return int((m_seed >> 16) & 0x7FFF);
}

// Each handle goes back to -1 whether or not its manager still exists, so a repeated call deletes
// nothing twice.
void cTerrainGrass::ReleaseRenderData()
{
    if (m_shader != -1 && shaderManager) shaderManager->DeleteShader(m_shader);
    m_shader = -1;
    for (tCell& cell : m_cells)
    {
        if (cell.tank != -1 && render) render->DeleteParticleTank(cell.tank);
        cell.tank = -1;
        cell.tankObject = nullptr;
    }
}

void cTerrainGrass::SetMap(const cTerrain* terrain)
{
    m_terrain = terrain;
    SetMaskFactors();
}

// Mask cells per world unit: the mask spans the whole terrain.
void cTerrainGrass::SetMaskFactors()
{
    // Without a terrain the old factors stay, but MaskValue returns 0 before using them.
    if (!m_terrain) return;
    m_maskFactorX = float(m_maskWidth) / (float(m_terrain->GetXUnits()) * m_terrain->GetUnitSizes().x);
    m_maskFactorZ = float(m_maskHeight) / (float(m_terrain->GetZUnits()) * m_terrain->GetUnitSizes().z);
}

uint32_t cTerrainGrass::MaskValue(float x, float z) const
{
    if (!m_terrain) return 0;
    const tVect3& origin = m_terrain->GetPos();
    return m_mask->GetData(ClampedCell((x - origin.x) * m_maskFactorX, m_maskWidth),
                           ClampedCell((z - origin.z) * m_maskFactorZ, m_maskHeight));
}

int cTerrainGrass::OnGrass(float x, float z) const
{
    // Only the low four bits, the type mask, decide; a cell with just higher bits set counts as
    // bare.
    return (MaskValue(x, z) & 15) != 0 ? 1 : 0;
}

uint8_t cTerrainGrass::GetGrassTypeAndHeight(int column, int row) const
{
    // Takes mask cells, not world positions, and does not clamp them as MaskValue does.
    return uint8_t(m_mask->GetData(column, row));
}
