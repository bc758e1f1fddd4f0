// The area finder's debug drawing: cells as vertical marks coloured by layer, their steps, jump
// links, blockers and deflectors.
#include "quorblet/area_path_finder.h"
#include "quorblet/geometry.h"
#include "quorblet/render.h"

#include "nav/area_path_cells.h"
#include "nav/area_path_directions.h"

#include <algorithm>
#include <cmath>

namespace
{
// Draws the finder's data as lines, darts, boxes and spheres for debugging. Draw turns the given
// box into a range of cells, snaps its middle to a free cell, lets DrawCells mark the free cells
// layer by layer, then adds blockers and, when asked for, deflectors. World positions are
// multiplied by scale on the way out, so the box is divided by it on the way in.
constexpr unsigned kLayerColours[11] = {0xff00ff00, 0xffffff00, 0xff00ffff, 0xff0000ff,
                                        0xffff00ff, 0xffff0000, 0xff7f7f7f, 0xff257f7f,
                                        0xff253457, 0xff251400, 0xff007f7f};

unsigned LayerColour(int layer)
{
    return layer < 11 ? kLayerColours[layer] : 0xffffffffu;
}
} // namespace

// x1 and z1 are exclusive. A cell's mark rises above its height by the third header attribute, and
// steps and jump links are added only from DRAW_GRID_LINKS up.
void cAreaPathFinder::DrawCells(int x0, int z0, int x1, int z1, eDrawGridType what, float scale)
{
    const float markHeight = m_attrib.Float(2);
    auto top = [&](int x, int z, float h)
    {
        return tVect3{x * m_cellSize + m_min.x, h * m_cellSize + m_min.y + markHeight,
                      z * m_cellSize + m_min.z} *
               scale;
    };
    for (int layer = 0; layer < m_layers; ++layer)
        for (int z = z0; z < z1; ++z)
            for (int x = x0; x < x1; ++x)
            {
                int inCell = 0, cell = 0;
                float h = 0.0f;
                const int area = CellFree(x, z, layer, inCell, cell, h);
                if (area < 0) continue;
                const tVect3 cellTop = top(x, z, h);
                render->DrawLine3D(cellTop - tVect3{0.0f, markHeight * scale, 0.0f}, cellTop,
                                   LayerColour(layer));
                if (what < DRAW_GRID_LINKS) continue;
                const tPathArea record = m_areas[area];
                for (int d = 0; d < 8; ++d)
                {
                    // Links on the cell's own layer close directions, while the first link to
                    // another layer that has bit d redirects this step there. The links of one
                    // cell lie together in the list, so the walk ends when the cell changes.
                    int targetLayer = layer;
                    unsigned closed = 0;
                    for (int i = FirstLinkAt(record, inCell);
                         i >= 0 && i < record.firstLink + record.linkCount && m_links[i].cell == inCell; ++i)
                    {
                        const tAreaLink& link = m_links[i];
                        if (link.layer == layer)
                            closed |= link.directions;
                        else if (targetLayer == layer && (link.directions & (1u << d)))
                            targetLayer = link.layer;
                    }
                    int nIn = 0, nCell = 0;
                    float nh = 0.0f;
                    if (CellFree(x + kStepX[d], z + kStepZ[d], targetLayer, nIn, nCell, nh) < 0) continue;
                    const unsigned colour = (closed & (1u << d)) ? 0xff000000u : 0xffffff00u;
                    render->DrawLine3D(cellTop, top(x + kStepX[d], z + kStepZ[d], nh), colour);
                }
                for (int i = m_jumpLinks.empty() ? -1 : FirstJumpFrom(cell);
                     i >= 0 && i < static_cast<int>(m_jumpLinks.size()) && m_jumpLinks[i].from == cell; ++i)
                    if (m_jumpLinks[i].kind == 4) render->DrawDart(cellTop, yAxis * scale, 0xffff00ffu, 1.0f);
            }
}

void cAreaPathFinder::Draw(const tAABB& box, tVect3 point, eDrawGridType what, float scale)
{
    if (!render || m_areaSize <= 0 || scale == 0.0f) return;
    const tAABB local{box.min * (1.0f / scale), box.max * (1.0f / scale)};
    const int x0 = std::max(CellOf(local.min.x, m_min.x), 0),
              x1 = std::min(CellOf(local.max.x, m_min.x), m_xCells);
    const int z0 = std::max(CellOf(local.min.z, m_min.z), 0),
              z1 = std::min(CellOf(local.max.z, m_min.z), m_zCells);
    // The radius is shared state read by Snap, and FindSolution may have left it at 20, so it is
    // set before the snap and stays 4 afterwards.
    m_nodeSearchRadius = 4;
    tVect3 middle = (local.min + local.max) * 0.5f;
    tAreaInfo info{};
    // GetAreaInfo moves middle onto the cell found, which is why the dart stands at middle and not
    // at the box centre.
    const int middleFound = GetAreaInfo(middle, info);
    DrawCells(x0, z0, x1, z1, what, scale);
    if (middleFound) render->DrawDart(middle * scale, yAxis * scale, 0xffff0000u, m_attrib.Float(2));
    for (const tBoundBlocker& b : m_blockers)
    {
        if (b.id < 0 || b.x1 < x0 || b.x0 >= x1 || b.z1 < z0 || b.z0 >= z1) continue;
        // Positions mark cell centres, so the box grows by half a cell each way: a blocker over
        // cells 3 to 5 is drawn from 2.5 to 5.5.
        const tVect3 lo{(b.x0 - 0.5f) * m_cellSize + m_min.x, m_min.y, (b.z0 - 0.5f) * m_cellSize + m_min.z};
        const tVect3 hi{(b.x1 + 0.5f) * m_cellSize + m_min.x, local.max.y,
                        (b.z1 + 0.5f) * m_cellSize + m_min.z};
        render->DrawAABB({lo * scale, hi * scale}, b.disabled ? 0xff000000u : 0xffff0000u);
    }
    if (what < DRAW_GRID_DEFLECTORS) return;
    for (const tPathDeflector& d : m_deflectors)
    {
        const tVect3 centre{d.cellX * m_cellSize + m_min.x, d.cellY * m_cellSize + m_min.y,
                            d.cellZ * m_cellSize + m_min.z};
        // The radius is kept squared and in cells, so 9 becomes 3 cells before the cell size is
        // applied.
        render->DrawSphere({centre * scale, std::sqrt(d.squaredRadius) * m_cellSize * scale}, 0xffffff00u);
    }
}
