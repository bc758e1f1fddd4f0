// The 8 × 8 cell window following the grow point: trackers of the camera and the grow point,
// the shift that hands leaving cells' tanks to entering cells, and a cell's refill from the mask.
#include "quorblet/render.h"
#include "quorblet/terrain.h"
#include "quorblet/terrain_grass.h"
#include "world/terrain/grass_grid.h"
#include "world/terrain/grass_tank_lock.h"

#include <algorithm>

namespace
{
// A random number in 0 .. 32767 as a fraction of a blade: up to half a spacing.
constexpr float kJitter = 1.5259255e-5f;

bool SetTracker(int32_t* tracker, int x, int z)
{
    if (tracker[0] == x && tracker[1] == z) return false;
    tracker[0] = x;
    tracker[1] = z;
    return true;
}

uint32_t Shade(int ambient, int sun, int light, uint8_t ramp)
{
    return uint32_t(std::min(255, ambient + (light * sun >> 8)) * ramp >> 8);
}
} // namespace

void cTerrainGrass::Update(const tVect3& growPoint)
{
    const int n = m_cellBlades;
    const tVect3 camera = render ? render->GetCameraPos() : growPoint;
    const int cx = GrassBlade(camera.x, m_spacing), cz = GrassBlade(camera.z, m_spacing);
    if (SetTracker(m_camBlade, cx, cz))
    {
        SetTracker(m_camOrigin, GrassFloorDiv(cx - m_halfBlades, n), GrassFloorDiv(cz - m_halfBlades, n));
        if (SetTracker(m_camCell, GrassFloorDiv(cx, n), GrassFloorDiv(cz, n)))
            for (tCell& cell : m_cells)
                cell.flags |= CELL_OCTANT;
    }
    const int gx = GrassBlade(growPoint.x, m_spacing), gz = GrassBlade(growPoint.z, m_spacing);
    if (!SetTracker(m_growBlade, gx, gz)) return;
    for (tCell& cell : m_cells)
        cell.flags |= CELL_FADE;
    if (SetTracker(m_growCell, GrassFloorDiv(gx, n), GrassFloorDiv(gz, n)))
        for (tCell& cell : m_cells)
            cell.flags |= CELL_OCTANT;
    const int32_t oldX = m_origin[0], oldZ = m_origin[1];
    if (!SetTracker(m_origin, GrassFloorDiv(gx - m_halfBlades, n), GrassFloorDiv(gz - m_halfBlades, n)))
        return;
    // The first move finds the trackers at the smallest int: every cell is refilled.
    const int64_t du = int64_t(m_origin[0]) - oldX, dz = int64_t(m_origin[1]) - oldZ;
    ShiftWindow(int(std::clamp<int64_t>(du, -GRASS_WINDOW, GRASS_WINDOW)),
                int(std::clamp<int64_t>(dz, -GRASS_WINDOW, GRASS_WINDOW)));
    for (tQuad& quad : m_quads)
    {
        quad.box = m_cells[size_t(quad.cells[0])].box;
        for (int k = 1; k < 4; ++k)
            quad.box.Add(m_cells[size_t(quad.cells[k])].box);
    }
}

// Slot (c, r) takes the record of old slot (c + du, r + dz) where that lies in the window; the
// slots left empty take the tanks nobody took, in slot order, and are refilled.
void cTerrainGrass::ShiftWindow(int du, int dz)
{
    const std::array<tCell, GRASS_CELLS> old = m_cells;
    std::array<bool, GRASS_CELLS> taken{}, kept{};
    for (int s = 0; s < GRASS_CELLS; ++s)
    {
        const int c = s % GRASS_WINDOW + du, r = s / GRASS_WINDOW + dz;
        if (c < 0 || c >= GRASS_WINDOW || r < 0 || r >= GRASS_WINDOW) continue;
        m_cells[size_t(s)] = old[size_t(c + GRASS_WINDOW * r)];
        taken[size_t(c + GRASS_WINDOW * r)] = kept[size_t(s)] = true;
    }
    int free = 0;
    for (int s = 0; s < GRASS_CELLS; ++s)
    {
        if (kept[size_t(s)]) continue;
        while (taken[size_t(free)])
            ++free;
        m_cells[size_t(s)].tank = old[size_t(free)].tank;
        m_cells[size_t(s)].tankObject = old[size_t(free)].tankObject;
        taken[size_t(free)] = true;
        UpdateTank(s);
    }
}

void cTerrainGrass::UpdateTank(int slot)
{
    tCell& cell = m_cells[size_t(slot)];
    if ((cell.flags & CELL_OCTANT) || cell.octant < 0) UpdateOctant(slot);
    const int n = m_cellBlades;
    const int x0 = n * (m_origin[0] + slot % GRASS_WINDOW), z0 = n * (m_origin[1] + slot / GRASS_WINDOW);
    cell.numGrass = 0;
    cell.box = tAABB(9999999.0f, 9999999.0f, 9999999.0f, -9999999.0f, -9999999.0f, -9999999.0f);
    {
        const cGrassTankLock lock(cell.tankObject, {RENDER_PTANK_POSITION, RENDER_PTANK_SIZE,
                                                    RENDER_PTANK_UVRECT, RENDER_PTANK_COLOR});
        if (lock.Locked())
            for (int i = 0; i < m_cellBladeCount; ++i)
            {
                const int b = m_order[cell.octant][i];
                tParticle p{};
                p.position.x = (float(x0 + b % n) + float(Random()) * kJitter) * m_spacing;
                p.position.z = (float(z0 + b / n) + float(Random()) * kJitter) * m_spacing;
                if (GrowBlade(p))
                {
                    cell.box.Add(p.position);
                    ++cell.numGrass;
                    lock.At<tGrassRect>(RENDER_PTANK_UVRECT, i) = {p.rect[0], p.rect[1], p.rect[2],
                                                                   p.rect[3]};
                    lock.At<uint32_t>(RENDER_PTANK_COLOR, i) = p.colour;
                }
                lock.At<tVect3>(RENDER_PTANK_POSITION, i) = p.position;
                lock.At<tVect2>(RENDER_PTANK_SIZE, i) = {p.size[0], p.size[1]};
            }
    }
    cell.orderOctant = cell.octant;
    cell.flags |= CELL_FADE | CELL_ANGLES;
    const float halfWidth = m_settings.bladeWidth * 0.5f;
    cell.box.max.y += m_settings.bladeHeight;
    cell.box.min.x -= halfWidth;
    cell.box.min.z -= halfWidth;
    cell.box.max.x += halfWidth;
    cell.box.max.z += halfWidth;
    const float fx = (float(x0) - 0.5f) * m_spacing, fz = (float(z0) - 0.5f) * m_spacing;
    const float side = float(n) * m_spacing;
    cell.footprint = tAABB(fx, cell.footprint.min.y, fz, fx + side, cell.footprint.max.y, fz + side);
}

// A blade at p's x and z: where the mask has a type and the terrain a height, its height, size,
// type rectangle and colour; 0 (p at height 0 with no size) elsewhere.
bool cTerrainGrass::GrowBlade(tParticle& p)
{
    const uint32_t v = MaskValue(p.position.x, p.position.z);
    const uint32_t set = v & 15;
    float height = 0.0f;
    if (!set || !m_terrain->GetHeight(p.position.x, p.position.z, height)) return false;
    p.position.y = height;
    const int type = m_nGrassesOnType[set][Random() % m_nNumGrassesOnType[set]];
    p.size[0] = m_settings.bladeWidth;
    p.size[1] = float((v >> 4) & 15) * m_typeHeightSteps[type];
    const tGrassRect& rect = m_grassTypeMapping[type][Random() & 1];
    p.rect[0] = rect.left;
    p.rect[1] = rect.top;
    p.rect[2] = rect.right;
    p.rect[3] = rect.bottom;
    const int light = int(m_terrain->GetDirMap(p.position.x, p.position.z) * 256.0f);
    const std::array<uint8_t, 3>& ramp = m_colourRamp[size_t(Random() % 64)];
    p.colour = Shade(m_ambient[0], m_sunColour[0], light, ramp[0]) << 16 |
               Shade(m_ambient[1], m_sunColour[1], light, ramp[1]) << 8 |
               Shade(m_ambient[2], m_sunColour[2], light, ramp[2]);
    return true;
}
