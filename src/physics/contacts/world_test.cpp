// A geometry against the level: its plane test run against the plane of each polygon and brush
// face inside its bound, keeping the contacts that lie on the polygon (every one) or inside the
// brush (those of the face the geometry reaches through least deep).
#include "quorblet/coll_geom.h"

#include "quorblet/coll_man.h"

#include "quorblet/debug_system.h"

#include <cmath>

namespace COLLISION_BRUTE
{
using PHYSICS::cCollDataSet;
using PHYSICS::tCollBrush;
using PHYSICS::tCollPolygon;
using PHYSICS::tPhysContactGeomParam;

namespace
{
tVect3 At(const float* v)
{
    return {v[0], v[1], v[2]};
}

// Whether P lies on one of the fan triangles: seen from a point inside a triangle, some two of its
// corners are more than 90 degrees apart.
bool OnPolygon(const cCollDataSet& data, const tCollPolygon& polygon, const tVect3& p)
{
    const tVect3 a = At(data.PolygonVertex(polygon, 0)) - p;
    for (int i = 1; i + 1 < polygon.vertexCount; ++i)
    {
        const tVect3 b = At(data.PolygonVertex(polygon, i)) - p;
        const tVect3 c = At(data.PolygonVertex(polygon, i + 1)) - p;
        if (!(Dot(b, a) > 0.0f && Dot(b, c) > 0.0f && Dot(a, c) > 0.0f)) return true;
    }
    return false;
}

bool PolygonInBounds(const cCollDataSet& data, const tCollPolygon& polygon)
{
    return polygon.vertexCount >= 3 && data.PolygonVertex(polygon, polygon.vertexCount - 1) != nullptr;
}

bool InsideBrush(const _tPlane* planes, int count, const float* p)
{
    const tVect3 point = At(p);
    for (int i = 0; i < count; ++i)
        if (Dot(planes[i].normal, point) - planes[i].d > 0.0f) return false;
    return true;
}

constexpr int kPlaneRoom = cCollMan::PAIR_ROOM;

// The contacts of one brush face that lie inside the brush, and the deepest of them.
struct tFaceContacts
{
    tPhysContactGeomParam contact[kPlaneRoom];
    int count = 0;
    float reach = 0.0f;

    void Add(const tPhysContactGeomParam& c)
    {
        contact[count++] = c;
        reach = std::fmax(reach, c.depth);
    }
};
} // namespace

int cCollGeom::TestWorld(PHYSICS::cPhysLevel& level, tPhysContactGeomParam* out, cCollDataSet& data, int room)
{
    if (room < 1 || !IsPlaced()) return 0;
    data.Clear();
    level.CollDataInBound(GetBound(), data, PHYSICS::PHYS_LEVEL_QUERY_FLAGS);
    if (data.FirstCutShort())
        cDebugSystem::SendToLog(COLL_LOG_CHANNEL,
                                "Level collision data cut short at %d polygons, %d brushes\n",
                                int(data.Polygons().size()), int(data.Brushes().size()));
    const tPairTest test = GetColliderFn(GEOM_PLANE);
    if (!test) return 0;
    tPhysContactGeomParam scratch[kPlaneRoom];
    cCollPlane plane;
    int written = 0;
    for (const tCollPolygon& polygon : data.Polygons())
    {
        if (!PolygonInBounds(data, polygon)) continue;
        const tVect3& n = polygon.normal;
        plane.SetParam(n.x, n.y, n.z, -Dot(n, At(data.PolygonVertex(polygon, 0))));
        const int found = test(*this, plane, scratch, kPlaneRoom);
        for (int i = 0; i < found; ++i)
        {
            if (!OnPolygon(data, polygon, At(scratch[i].pos))) continue;
            out[written++] = scratch[i];
            if (written == room) return written;
        }
    }
    for (const tCollBrush& brush : data.Brushes())
    {
        const _tPlane* planes = data.BrushPlanes(brush);
        if (!planes) continue;
        // The face the geometry reaches least deep through is the one it would leave by; the
        // other faces' contacts lie as deep as the brush is wide and would throw it across. All
        // that face's contacts are kept, so that a box resting on the brush is held at every
        // corner of its face.
        tFaceContacts kept;
        for (int p = 0; p < brush.planeCount; ++p)
        {
            const tVect3& n = planes[p].normal;
            plane.SetParam(n.x, n.y, n.z, -planes[p].d);
            const int found = test(*this, plane, scratch, kPlaneRoom);
            tFaceContacts face;
            for (int i = 0; i < found; ++i)
                if (InsideBrush(planes, brush.planeCount, scratch[i].pos)) face.Add(scratch[i]);
            if (face.count && (!kept.count || face.reach < kept.reach)) kept = face;
        }
        for (int i = 0; i < kept.count; ++i)
        {
            out[written++] = kept.contact[i];
            if (written == room) return written;
        }
    }
    return written;
}
} // namespace COLLISION_BRUTE
