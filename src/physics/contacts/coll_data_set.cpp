// The collection of level polygons and brushes gathered for one box, with its limits.
#include "quorblet/phys_level.h"

namespace PHYSICS
{
// Packs polygons and brushes into flat arrays: a record keeps where its run starts, and the lookup
// methods turn a record back into a pointer. A refused addition stores nothing and sets
// m_bCutShort, which stays set until Clear. A pointer handed out may dangle after a later
// addition, since the arrays can move as they grow.
void cCollDataSet::Clear()
{
    m_vertices.clear();
    m_polygons.clear();
    m_planes.clear();
    m_brushes.clear();
    m_bCutShort = 0;
}

int cCollDataSet::AddTriangle(const tVect3& a, const tVect3& b, const tVect3& c, const tVect3& normal)
{
    const tVect3 points[3] = {a, b, c};
    return AddPolygon(points, 3, normal);
}

int cCollDataSet::AddPolygon(const tVect3* points, int count, const tVect3& normal)
{
    if (count < 3 || int(m_polygons.size()) >= MAX_POLYGONS ||
        int(m_vertices.size()) + 3 * count > MAX_VERTEX_FLOATS)
    {
        m_bCutShort = 1;
        return 0;
    }
    // Tightly packed vertices: no bytes between them.
    m_polygons.push_back({int32_t(m_vertices.size()), normal, 0, count});
    // firstVertex was taken before these floats go in and counts floats, not vertices: after one
    // triangle the next polygon starts at 9.
    for (int i = 0; i < count; ++i)
        m_vertices.insert(m_vertices.end(), {points[i].x, points[i].y, points[i].z});
    return 1;
}

int cCollDataSet::AddBrush(const _tPlane* planes, int count)
{
    if (count < 1 || int(m_brushes.size()) >= MAX_BRUSHES || int(m_planes.size()) + count > MAX_PLANES)
    {
        m_bCutShort = 1;
        return 0;
    }
    m_brushes.push_back({int32_t(m_planes.size()), count});
    m_planes.insert(m_planes.end(), planes, planes + count);
    return 1;
}

const float* cCollDataSet::PolygonVertex(const tCollPolygon& polygon, int i) const
{
    const int64_t stride = 12 + int64_t(polygon.extraBytes);
    if (stride < 12 || stride % 4 != 0 || polygon.firstVertex < 0) return nullptr;
    // The stride is in bytes but the index in floats: start 9, 4 extra bytes and i = 2 give 9 + 2
    // * 4 = 17.
    const int64_t index = int64_t(polygon.firstVertex) + int64_t(i) * (stride / 4);
    if (index + 3 > int64_t(m_vertices.size())) return nullptr;
    return m_vertices.data() + index;
}

const _tPlane* cCollDataSet::BrushPlanes(const tCollBrush& brush) const
{
    // The sum is made in 64 bits, so a large start and count cannot wrap round and pass.
    if (brush.firstPlane < 0 || brush.planeCount < 0 ||
        int64_t(brush.firstPlane) + brush.planeCount > int64_t(m_planes.size()))
        return nullptr;
    return m_planes.data() + brush.firstPlane;
}
} // namespace PHYSICS
