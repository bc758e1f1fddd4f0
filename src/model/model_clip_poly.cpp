// Sutherland–Hodgman clipping of a decal polygon by the side planes of a convex clip polygon.
#include "quorblet/debug_system.h"
#include "quorblet/model_geometry.h"
#include "quorblet/model_log.h"

#include <utility>

namespace
{
// A vertex with the position that decides which side it lies on.
struct tClipVertex
{
    tVXMesh vertex;
    tVect3 position;
};

struct tClipPolygon
{
    tClipVertex vertices[MODEL_CLIP_MAX_VERTICES];
    int count = 0;
};

// From prev towards cur by t; the normal stays the predecessor's.
tClipVertex Crossing(const tClipVertex& prev, const tClipVertex& cur, float t)
{
    tClipVertex result = prev;
    result.position = prev.position + (cur.position - prev.position) * t;
    result.vertex.pos = prev.vertex.pos + (cur.vertex.pos - prev.vertex.pos) * t;
    result.vertex.u = prev.vertex.u + (cur.vertex.u - prev.vertex.u) * t;
    result.vertex.v = prev.vertex.v + (cur.vertex.v - prev.vertex.v) * t;
    return result;
}

// Keeps what lies on the inner side of the plane through origin with normal edgeNormal; 0 when a
// polygon that is not convex after all would overflow the buffer.
int ClipByPlane(const tClipPolygon& in, const tVect3& origin, const tVect3& edgeNormal, tClipPolygon& out)
{
    out.count = 0;
    const tClipVertex* prev = &in.vertices[in.count - 1];
    float prevSide = Dot(edgeNormal, prev->position - origin);
    for (int i = 0; i < in.count; ++i)
    {
        const tClipVertex& cur = in.vertices[i];
        const float side = Dot(edgeNormal, cur.position - origin);
        if (out.count + 2 > MODEL_CLIP_MAX_VERTICES) return 0;
        if ((prevSide < 0.0f && side > 0.0f) || (prevSide > 0.0f && side < 0.0f))
            out.vertices[out.count++] = Crossing(*prev, cur, prevSide / (prevSide - side));
        if (side >= 0.0f) out.vertices[out.count++] = cur;
        prev = &cur;
        prevSide = side;
    }
    return 1;
}

int ClipPolygon(uint16_t clipCount, const tVect3* clip, tClipPolygon& polygon, uint16_t& outCount,
                tVXMesh* out)
{
    outCount = 0;
    if (clipCount < 3 || polygon.count < 3) return 0;
    tVect3 normal = Cross(clip[0] - clip[1], clip[0] - clip[2]);
    VectNor(normal);
    tClipPolygon other;
    tClipPolygon* current = &polygon;
    tClipPolygon* next = &other;
    for (int k = 0; k < clipCount; ++k)
    {
        const tVect3& from = clip[k == 0 ? clipCount - 1 : k - 1];
        if (!ClipByPlane(*current, from, Cross(from - clip[k], normal), *next) || next->count < 3) return 0;
        std::swap(current, next);
    }
    for (int i = 0; i < current->count; ++i)
        out[i] = current->vertices[i].vertex;
    outCount = static_cast<uint16_t>(current->count);
    return 1;
}

// The polygon ready for clipping, or 0 when it could outgrow the buffers.
int LoadPolygon(uint16_t clipCount, uint16_t count, const tVXMesh* poly, const tVect3* positions,
                tClipPolygon& polygon)
{
    if (count + clipCount > MODEL_CLIP_MAX_VERTICES)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                "Cannot clip %u vertices by %u planes: at most %d vertices in all\n", count,
                                clipCount, MODEL_CLIP_MAX_VERTICES);
        return 0;
    }
    for (int i = 0; i < count; ++i)
        polygon.vertices[i] = {poly[i], positions ? positions[i] : poly[i].pos};
    polygon.count = count;
    return 1;
}
} // namespace

int ModelClipPoly(uint16_t clipCount, const tVect3* clip, uint16_t count, const tVXMesh* poly,
                  uint16_t& outCount, tVXMesh* out)
{
    return ModelClipPoly(clipCount, clip, count, poly, nullptr, outCount, out);
}

int ModelClipPoly(uint16_t clipCount, const tVect3* clip, uint16_t count, const tVXMesh* poly,
                  const tVect3* positions, uint16_t& outCount, tVXMesh* out)
{
    tClipPolygon polygon;
    outCount = 0;
    if (!LoadPolygon(clipCount, count, poly, positions, polygon)) return 0;
    return ClipPolygon(clipCount, clip, polygon, outCount, out);
}
