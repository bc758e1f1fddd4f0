// A leaf's hull from the portal file, outlined for debugging.
#include "quorblet/bsp_tree.h"
#include "world/bsp/bsp_hull_polygon.h"

#include "quorblet/render.h"

// Cuts each plane of the leaf's hull to a polygon, using the leaf's bound and the other planes,
// and draws its edges; a bad leaf number or mismatched hull data draws nothing.
void cBspTree::DrawLeafHull(int leaf)
{
    if (!render || leaf < 0 || size_t(leaf) >= m_level.leafHulls.size() ||
        m_level.leafHulls.size() != m_level.leafs.size())
        return;
    // Hull records are summed by count to find the start: counts of 4, 6 and 5 put leaf 2 at entry
    // 10.
    size_t first = 0;
    for (int l = 0; l < leaf; ++l)
        first += size_t(m_level.leafHulls[size_t(l)].count);
    const size_t count = size_t(m_level.leafHulls[size_t(leaf)].count);
    if (first + count > m_level.leafHullLists.size()) return;
    std::vector<_tPlane> planes;
    for (size_t k = 0; k < count; ++k)
        planes.push_back(m_level.planes[m_level.leafHullLists[first + k]]);
    for (size_t k = 0; k < count; ++k)
    {
        const std::vector<tVect3> polygon =
            bsp::HullPolygon(planes[k], m_level.leafs[size_t(leaf)].bound, planes, k);
        for (size_t i = 0; i < polygon.size(); ++i)
            render->DrawLine3D(polygon[i], polygon[(i + 1) % polygon.size()], 0xFFFFFFFFu);
    }
}
