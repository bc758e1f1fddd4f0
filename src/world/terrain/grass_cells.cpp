// What a cell refreshes in its tank between refills: the octant it is seen from, the particle
// order for that octant, the wind angles and the fade.
#include "quorblet/terrain_grass.h"
#include "world/terrain/grass_grid.h"
#include "world/terrain/grass_tank_lock.h"

#include <algorithm>
#include <cmath>

namespace
{
// The octant of a camera outside a cell's widened area, by its position class (bits: 1 before
// the cell in x, 2 after it, 4 before it in z, 8 after it); -1 for classes that cannot occur.
constexpr int kClassOctant[11] = {-1, 0, 1, -1, 2, 3, 4, -1, 5, 6, 7};
// The octants' view directions as candidates for a camera inside the widened area.
constexpr float kViewDirs[8][2] = {{1.0f, 0.0f},    {-1.0f, 0.0f}, {0.0f, 1.0f},    {0.71f, 0.71f},
                                   {-0.71f, 0.71f}, {0.0f, -1.0f}, {0.71f, -0.71f}, {-0.71f, -0.71f}};
} // namespace

void cTerrainGrass::UpdateOctant(int slot)
{
    tCell& cell = m_cells[size_t(slot)];
    const int n = m_cellBlades, half = n / 2;
    const int bx = n * (m_origin[0] + slot % GRASS_WINDOW) - half;
    const int bz = n * (m_origin[1] + slot / GRASS_WINDOW) - half;
    const int cx = m_camBlade[0], cz = m_camBlade[1];
    if (cx < bx || cx > bx + 2 * n - 1 || cz < bz || cz > bz + 2 * n - 1)
    {
        const int cls = (cx < bx + half           ? 1
                         : cx > bx + half + n - 1 ? 2
                                                  : 0) |
                        (cz < bz + half           ? 4
                         : cz > bz + half + n - 1 ? 8
                                                  : 0);
        cell.octant = kClassOctant[cls];
        cell.flags &= ~CELL_VIEW_DIR;
    }
    else
    {
        int best = 0;
        float bestDot = kViewDirs[0][0] * m_viewDirX + kViewDirs[0][1] * m_viewDirZ;
        for (int k = 1; k < 8; ++k)
        {
            const float dot = kViewDirs[k][0] * m_viewDirX + kViewDirs[k][1] * m_viewDirZ;
            if (dot > bestDot)
            {
                best = k;
                bestDot = dot;
            }
        }
        cell.octant = best;
        cell.flags |= CELL_VIEW_DIR;
    }
    cell.flags &= ~CELL_OCTANT;
}

// Moves each particle to its place in the new octant's order through the scratch copy.
void cTerrainGrass::UpdateOrder(int slot)
{
    tCell& cell = m_cells[size_t(slot)];
    if (cell.orderOctant == cell.octant) return;
    const cGrassTankLock lock(
        cell.tankObject, {RENDER_PTANK_POSITION, RENDER_PTANK_SIZE, RENDER_PTANK_UVRECT, RENDER_PTANK_COLOR});
    if (!lock.Locked()) return;
    for (int i = 0; i < m_cellBladeCount; ++i)
    {
        tParticle& p = m_scratch[size_t(i)];
        p.position = lock.At<tVect3>(RENDER_PTANK_POSITION, i);
        const tVect2 size = lock.At<tVect2>(RENDER_PTANK_SIZE, i);
        p.size[0] = size.x;
        p.size[1] = size.y;
        const tGrassRect rect = lock.At<tGrassRect>(RENDER_PTANK_UVRECT, i);
        p.rect[0] = rect.left;
        p.rect[1] = rect.top;
        p.rect[2] = rect.right;
        p.rect[3] = rect.bottom;
        p.colour = lock.At<uint32_t>(RENDER_PTANK_COLOR, i);
    }
    for (int i = 0; i < m_cellBladeCount; ++i)
    {
        const tParticle& p = m_scratch[m_orderInverse[cell.orderOctant][m_order[cell.octant][i]]];
        lock.At<tVect3>(RENDER_PTANK_POSITION, i) = p.position;
        lock.At<tVect2>(RENDER_PTANK_SIZE, i) = {p.size[0], p.size[1]};
        lock.At<tGrassRect>(RENDER_PTANK_UVRECT, i) = {p.rect[0], p.rect[1], p.rect[2], p.rect[3]};
        lock.At<uint32_t>(RENDER_PTANK_COLOR, i) = p.colour;
    }
    cell.orderOctant = cell.octant;
}

void cTerrainGrass::UpdateAngle(int slot, float dt)
{
    tCell& cell = m_cells[size_t(slot)];
    cell.time += dt;
    // The step counter wraps at 16 bits, as a blade's phase adds to it.
    double step = std::fmod(std::trunc(double(cell.time) * 1024.0 / m_settings.windPeriod), 65536.0);
    if (!(step >= 0.0)) step = std::isnan(step) ? 0.0 : step + 65536.0;
    const uint32_t base = uint32_t(step) + uint32_t(cell.phase);
    const cGrassTankLock lock(cell.tankObject, {RENDER_PTANK_ANGLE});
    if (lock.Locked())
        for (int i = 0; i < m_cellBladeCount; ++i)
            lock.At<float>(RENDER_PTANK_ANGLE, i) =
                m_fSin[(base + m_bladePhase[m_order[cell.orderOctant][i]]) % 1024];
    cell.flags &= ~CELL_ANGLES;
}

// Fades each growing blade by its distance in blades from the grow point along x and z; a blade
// faded out is hidden by a zero width.
void cTerrainGrass::UpdateAlpha(int slot)
{
    tCell& cell = m_cells[size_t(slot)];
    const int n = m_cellBlades;
    const int qx = m_growBlade[0] - m_halfBlades, qz = m_growBlade[1] - m_halfBlades;
    const int ox = GrassFloorDiv(qx, n), oz = GrassFloorDiv(qz, n);
    const int baseX = n * (slot % GRASS_WINDOW + ox + 1) - qx - 1;
    const int baseZ = n * (slot / GRASS_WINDOW + oz + 1) - qz - 1;
    cell.numVisible = 0;
    const cGrassTankLock lock(cell.tankObject, {RENDER_PTANK_COLOR, RENDER_PTANK_SIZE});
    if (lock.Locked())
        for (int i = 0; i < m_cellBladeCount; ++i)
        {
            tVect2& size = lock.At<tVect2>(RENDER_PTANK_SIZE, i);
            if (size.y == 0.0f) continue;
            const int b = m_order[cell.orderOctant][i];
            const uint8_t a =
                std::min(m_alphaRamp[size_t(b % n + baseX)], m_alphaRamp[size_t(b / n + baseZ)]);
            if (a != 0)
            {
                uint32_t& colour = lock.At<uint32_t>(RENDER_PTANK_COLOR, i);
                colour = (colour & 0x00FFFFFFu) | uint32_t(a) << 24;
                size.x = m_settings.bladeWidth;
                ++cell.numVisible;
            }
            else
                size.x = 0.0f;
        }
    cell.flags &= ~CELL_FADE;
}
