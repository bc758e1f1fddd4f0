// What the solvers ask of the loaded level: the collision data inside a box (polygons and convex
// brushes), ray casts with and without the hit cache, and the planes of the surfaces near a box.
// The level implements cPhysLevel; nothing in the solvers reaches the level any other way.
#pragma once

#include "quorblet/box.h"

#include <cstdint>
#include <vector>

namespace PHYSICS
{
// The query flags every solver query passes.
constexpr uint32_t PHYS_LEVEL_QUERY_FLAGS = 0x107ABD;

// A polygon: `vertexCount` points of three floats, the first at float index `firstVertex` of the
// collection's vertices, each 12 + `extraBytes` bytes after the one before; `normal` is unit and
// points out of the solid.
struct tCollPolygon
{
    int32_t firstVertex;
    tVect3 normal;
    int32_t extraBytes;
    int32_t vertexCount;
};

// A convex brush: the planes firstPlane .. firstPlane + planeCount - 1 of the collection; a point x
// lies inside when normal . x - d <= 0 for all of them.
struct tCollBrush
{
    int32_t firstPlane;
    int32_t planeCount;
};

// The collision data gathered for one box. The level appends; the collection refuses what goes
// beyond its limits and remembers that it was cut short, so a full collection is never taken for
// free space.
class cCollDataSet
{
public:
    static constexpr int MAX_POLYGONS = 256;
    static constexpr int MAX_BRUSHES = 64;
    static constexpr int MAX_VERTEX_FLOATS = 3 * 512;
    static constexpr int MAX_PLANES = 512;

    void Clear();
    // 0 (and the collection marked cut short) when a limit would be passed.
    int AddTriangle(const tVect3& a, const tVect3& b, const tVect3& c, const tVect3& normal);
    int AddPolygon(const tVect3* points, int count, const tVect3& normal);
    int AddBrush(const _tPlane* planes, int count);

    // Where the polygon's vertex i starts, null when the record does not lie within the vertices.
    const float* PolygonVertex(const tCollPolygon& polygon, int i) const;
    // The brush's planes, null when the record does not lie within the planes.
    const _tPlane* BrushPlanes(const tCollBrush& brush) const;

    const std::vector<tCollPolygon>& Polygons() const { return m_polygons; }
    const std::vector<tCollBrush>& Brushes() const { return m_brushes; }
    std::vector<tCollPolygon>& Polygons() { return m_polygons; }
    std::vector<float>& Vertices() { return m_vertices; }
    int IsCutShort() const { return m_bCutShort; }
    void MarkCutShort() { m_bCutShort = 1; }
    // 1 the first time the collection is found cut short, so that it is reported once.
    int FirstCutShort()
    {
        if (!m_bCutShort || m_bReported) return 0;
        m_bReported = 1;
        return 1;
    }

private:
    std::vector<float> m_vertices;
    std::vector<tCollPolygon> m_polygons;
    std::vector<_tPlane> m_planes;
    std::vector<tCollBrush> m_brushes;
    int m_bCutShort = 0;
    int m_bReported = 0;
};

// A level surface near a box: its plane and whether it is a water surface.
struct tLevelSurface
{
    _tPlane plane;
    int water;
};

class cPhysLevel
{
public:
    virtual ~cPhysLevel() = default;
    // Empties the collection and appends the polygons and brushes whose extent meets the box.
    virtual void CollDataInBound(const tAABB& box, cCollDataSet& data, uint32_t flags) = 0;
    // Caches what lies in the box for the HitCache casts that follow.
    virtual void SetHitCache(const tAABB& box, uint32_t flags) = 0;
    // 1 when the segment hits, with the hit point and the surface normal.
    virtual int RayHit(const tVect3& start, const tVect3& end, tVect3& point, tVect3& normal,
                       uint32_t flags) = 0;
    virtual int HitCache(const tVect3& start, const tVect3& end, tVect3& point, tVect3& normal) = 0;
    // The surfaces of the leaves that meet the box, leaf by leaf; at most `capacity` are written,
    // the number written is returned.
    virtual int SurfacesInBound(const tAABB& box, tLevelSurface* out, int capacity) = 0;
};
} // namespace PHYSICS

// The same record under the name the level, the terrain and the models fill it by.
using cCollDatas = PHYSICS::cCollDataSet;
