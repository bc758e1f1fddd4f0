// The grass frame: the callbacks around it, the window moved to the grow point, the visible
// cells refreshed and drawn back to front.
#include "quorblet/render.h"
#include "quorblet/render_camera.h"
#include "quorblet/terrain.h"
#include "quorblet/terrain_grass.h"
#include "world/terrain/grass_grid.h"

#include <algorithm>
#include <cmath>

namespace
{
// Squared distance in x and z from p to a square, 0 inside.
float FootprintDistanceSq(const tAABB& square, const tVect3& p)
{
    const float dx = std::max({square.min.x - p.x, 0.0f, p.x - square.max.x});
    const float dz = std::max({square.min.z - p.z, 0.0f, p.z - square.max.z});
    return dx * dx + dz * dz;
}
} // namespace

// Both callbacks run, whatever the grass draws.
void cTerrainGrass::Draw()
{
    const float dt = m_time - m_lastDrawTime;
    m_lastDrawTime = m_time;
    if (m_beforeDraw) m_beforeDraw();
    m_drawn.clear();
    if (m_bDrawGrass) DrawCells(dt);
    if (m_afterDraw) m_afterDraw();
}

bool cTerrainGrass::GrowPointOnTerrain(const tVect3& p) const
{
    const float cx = (p.x - m_terrain->GetPos().x) / m_terrain->GetUnitSizes().x;
    const float cz = (p.z - m_terrain->GetPos().z) / m_terrain->GetUnitSizes().z;
    return cx > -1.0f && cx < float(m_terrain->GetXUnits()) && cz > -1.0f &&
           cz < float(m_terrain->GetZUnits());
}

void cTerrainGrass::DrawCells(float dt)
{
    // Nothing to draw before Init made the tanks.
    if (!render || !m_terrain || m_cells[0].tank == -1) return;
    const cRenderCamera& camera = render->GetCamera();
    const tVect3 axis = camera.GetZAxis();
    const float length = std::sqrt(axis.x * axis.x + axis.z * axis.z);
    m_viewDirX = length != 0.0f ? axis.x / length : axis.x;
    m_viewDirZ = length != 0.0f ? axis.z / length : axis.z;
    const tVect3 growPoint = m_useCamera ? camera.GetPosition() : m_growPoint;
    m_useCamera = 1;
    if (!GrowPointOnTerrain(growPoint)) return;
    Update(growPoint);
    MarkCellsNearCamera();
    GatherVisibleCells(dt);
    std::stable_sort(m_sortList.begin(), m_sortList.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [key, slot] : m_sortList)
    {
        m_cells[size_t(slot)].tankObject->Draw(m_shader);
        m_drawn.push_back(slot);
    }
}

// The cells within half a cell of the camera's cell see it turn: their octant is recomputed.
void cTerrainGrass::MarkCellsNearCamera()
{
    const int n = m_cellBlades;
    auto range = [n](int blade, int origin, int& lo, int& hi)
    {
        lo = std::clamp(GrassFloorDiv(blade - n / 2, n) - origin, 0, GRASS_WINDOW);
        hi = std::clamp(GrassCeilDiv(blade + n / 2, n) - origin, 0, GRASS_WINDOW);
    };
    int c0, c1, r0, r1;
    range(m_camBlade[0], m_camOrigin[0], c0, c1);
    range(m_camBlade[1], m_camOrigin[1], r0, r1);
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            m_cells[size_t(c + GRASS_WINDOW * r)].flags |= CELL_OCTANT;
}

void cTerrainGrass::GatherVisibleCells(float dt)
{
    const cRenderCamera& camera = render->GetCamera();
    const tVect3 eye = camera.GetPosition(), ahead = camera.GetZAxis();
    m_sortList.clear();
    for (const tQuad& quad : m_quads)
    {
        int planes = 63;
        if (!camera.BoxInViewUCF(quad.box, planes)) continue;
        for (int slot : quad.cells)
        {
            tCell& cell = m_cells[size_t(slot)];
            if (cell.numGrass == 0 || (planes != 0 && !camera.BoxInView(cell.box, planes))) continue;
            UpdateVisibleCell(slot, dt, eye, ahead);
            if (cell.numVisible != 0) m_sortList.emplace_back(FootprintDistanceSq(cell.footprint, eye), slot);
        }
    }
}

// Angles every frame only for cells less than a quarter of the square ahead of the camera (or
// behind it); elsewhere only when flagged.
void cTerrainGrass::UpdateVisibleCell(int slot, float dt, const tVect3& camera, const tVect3& ahead)
{
    tCell& cell = m_cells[size_t(slot)];
    if (cell.flags & (CELL_OCTANT | CELL_VIEW_DIR)) UpdateOctant(slot);
    if (cell.orderOctant == cell.octant)
    {
        const tVect3 centre = (cell.box.min + cell.box.max) * 0.5f;
        if ((cell.flags & CELL_ANGLES) || m_range * 0.25f > Dot(centre - camera, ahead))
            UpdateAngle(slot, dt);
    }
    else
    {
        UpdateOrder(slot);
        UpdateAngle(slot, dt);
    }
    if (cell.flags & CELL_FADE) UpdateAlpha(slot);
}
