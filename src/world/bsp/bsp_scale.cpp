// Scaling a loaded level in place: every stored length the tree holds in records of its own.
#include "quorblet/bsp_tree.h"

#include <cstring>

namespace
{
void ScaleBox(tAABB& box, float s)
{
    box.min = box.min * s;
    box.max = box.max * s;
}

template <class T> void ScaleBounds(std::vector<T>& records, float s)
{
    for (T& record : records)
        ScaleBox(record.bound, s);
}

// A block of bytes that holds nothing but points.
void ScalePoints(uint8_t* bytes, size_t size, float s)
{
    for (size_t at = 0; at + sizeof(float) <= size; at += sizeof(float))
    {
        float value;
        std::memcpy(&value, bytes + at, sizeof(float));
        value *= s;
        std::memcpy(bytes + at, &value, sizeof(float));
    }
}
} // namespace

void cBspTree::Scale(float s)
{
    tBspLevel& level = m_level;
    level.waterReflectionHeight *= s;
    level.fog.start *= s;
    level.fog.end *= s;
    level.origin = level.origin * s;
    for (_tPlane& plane : level.planes)
        plane.d *= s;
    ScaleBounds(level.nodes, s);
    for (tBspLeaf& leaf : level.leafs)
    {
        ScaleBox(leaf.bound, s);
        ScaleBox(leaf.billboardModelBound, s);
    }
    ScaleBounds(level.surfs, s);
    for (tVXBsp& vertex : level.surfVerts)
        vertex.pos = vertex.pos * s;
    ScaleBounds(level.invBrushes, s);
    ScaleBounds(level.brushes, s);
    ScaleBounds(level.brushGroups, s);
    ScaleBounds(level.zones, s);
    for (tBspZonerGroup& portal : level.zonePortals)
    {
        ScaleBox(portal.bound, s);
        for (tVect3& corner : portal.corners)
            corner = corner * s;
    }
    for (tBspPortal& portal : level.portals)
        for (tVect3& vector : portal.vectors)
            vector = vector * s;
    for (tVect3& point : level.portalPoints)
        point = point * s;
    for (tBezierPath& patch : level.beziers)
    {
        ScaleBox(patch.bound, s);
        for (tVect3& centre : patch.capCentres)
            centre = centre * s;
    }
    size_t rows = 0;
    for (const tBezierPath& patch : level.beziers)
        rows += static_cast<size_t>(patch.numRows);
    if (level.bezierTail.size() > rows * 8)
        ScalePoints(level.bezierTail.data() + rows * 8, level.bezierTail.size() - rows * 8, s);
    ScaleBounds(level.models, s);
    for (tBspModelXform& xform : level.modelXforms)
        xform.pos = xform.pos * s;
    updateBezierLodError = 1;
    updateCtb = 1;
}
