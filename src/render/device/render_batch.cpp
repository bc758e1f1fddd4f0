// cRender: the dynamic batch (push, flush and rebase rules), shader and world selection, and the
// 2D clipping of lines and polygons.
#include "quorblet/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kRenderChannel = LOG_CHANNEL_RENDER;
} // namespace

void cRender::EmptyDynamicBatch()
{
    // Only the counts are reset; the arrays and the stored vertex type, primitive and flags
    // remain.
    m_nBatchVertices = m_nBatchVertexBytes = 0;
    m_nBatchIndices = m_nBatchIndexBytes = 0;
    m_nBatchPrimitives = 0;
}

void cRender::PushDynamicElements(void* vertices, int vertexCount, unsigned short* indices, int indexCount,
                                  _tRenderVertexType type, _tRenderPrimitive primitive, int primitiveCount,
                                  int flags)
{
    // The type must be checked before it indexes the size table below.
    if (type < 0 || type >= RENDER_VERTEX_TYPES || vertexCount < 0 || indexCount < 0)
    {
        cDebugSystem::SendToLog(kRenderChannel, "PushDynamicElements: bad vertex type %d or counts %d, %d\n",
                                static_cast<int>(type), vertexCount, indexCount);
        return;
    }
    const int vertexBytes = vertexCount * g_RenderVertexTypeSize[type];
    // A push that exceeds even an empty batch could not be helped by a flush, so it is refused
    // whole and the pending batch stays intact.
    if (vertexCount > BATCH_VERTEX_BYTES / g_RenderVertexTypeSize[type] || indexCount > BATCH_INDICES)
    {
        cDebugSystem::SendToLog(
            kRenderChannel, "PushDynamicElements: %d vertices and %d indices do not fit the batch; refused\n",
            vertexCount, indexCount);
        return;
    }
    // One batch has a single vertex type, primitive and set of flags, so a change in any of them
    // ends it, as does lack of room. Each index takes two bytes. Shader and world changes flush in
    // their own setters.
    if (type != m_batchVertexType || primitive != m_batchPrimitive || flags != m_nBatchFlags ||
        m_nBatchIndexBytes + 2 * indexCount > BATCH_INDICES * 2 ||
        m_nBatchVertexBytes + vertexBytes > BATCH_VERTEX_BYTES)
    {
        Flush();
        EmptyDynamicBatch(); // a device's Flush empties it too; the arrays must have room either way
        // The new state is stored only after the flush, because the pending elements belong to the
        // old one.
        m_batchVertexType = type;
        m_batchPrimitive = primitive;
        m_nBatchFlags = flags;
    }
    // The test keeps memcpy from being called with a null pointer when there are no vertices.
    if (vertexBytes) std::memcpy(m_pBatchVertices + m_nBatchVertexBytes, vertices, vertexBytes);
    unsigned short* out = m_pBatchIndices + m_nBatchIndices;
    // Callers number their vertices from 0, so indices are shifted by the vertices already held:
    // with 4 in the batch, 0, 1, 2 become 4, 5, 6. The base must be taken before the count grows,
    // and the sums have to fit 16 bits.
    const auto base = static_cast<unsigned short>(m_nBatchVertices);
    for (int i = 0; i < indexCount; ++i)
        out[i] = static_cast<unsigned short>(indices[i] + base);
    m_nBatchVertices += vertexCount;
    m_nBatchVertexBytes += vertexBytes;
    m_nBatchIndices += indexCount;
    m_nBatchIndexBytes += 2 * indexCount;
    // The primitive count is taken from the caller and not checked against the indices.
    m_nBatchPrimitives += primitiveCount;
}

void cRender::PushDynamicElements(void* vertices, int vertexCount, unsigned short* indices, int indexCount,
                                  _tRenderVertexType type, int flags)
{
    // A triangle list uses three indices per primitive.
    PushDynamicElements(vertices, vertexCount, indices, indexCount, type, RENDER_PRIMITIVE_TRILIST,
                        indexCount / 3, flags);
}

void cRender::PushColorVertices(const tVXColor* vertices, int vertexCount, const unsigned short* indices,
                                int indexCount, _tRenderPrimitive primitive, int primitiveCount, int flags)
{
    // The casts only satisfy the parameter types: the push reads from both arrays and writes to
    // the batch's own.
    PushDynamicElements(const_cast<tVXColor*>(vertices), vertexCount, const_cast<unsigned short*>(indices),
                        indexCount, RENDER_VERTEX_COLOR, primitive, primitiveCount, flags);
}

void cRender::SetShader(int shader)
{
    if (shader == m_nBatchShader) return;
    // Pending elements were pushed for the old shader, so they must be drawn before it is
    // replaced.
    Flush();
    m_nBatchShader = shader;
    // Changing the shader this way also discards the pass chosen for the previous one.
    m_nBatchPass = -1;
}

void cRender::SetShader(int shader, int pass)
{
    if (shader == m_nBatchShader && pass == m_nBatchPass) return;
    Flush();
    m_nBatchShader = shader;
    m_nBatchPass = pass;
}

void cRender::SetShader(int shader, int pass, float)
{
    SetShader(shader, pass);
}

void cRender::SetWorld0(const m4x4& world)
{
    const m4x4& w = m_batchWorld;
    if (world[0][0] == w[0][0] && world[1][1] == w[1][1] && world[2][2] == w[2][2] &&
        world[3][0] == w[3][0] && world[3][1] == w[3][1] && world[3][2] == w[3][2])
        return;
    // As with the shader, what is pending must be drawn under the old world matrix first.
    Flush();
    m_batchWorld = world;
}

void cRender::DrawMesh(void* vertices, int vertexCount, unsigned short* indices, int indexCount,
                       const m4x4& world, int shader, _tRenderVertexType type)
{
    DrawMesh(vertices, vertexCount, indices, indexCount, indexCount / 3, world, shader, type,
             RENDER_PRIMITIVE_TRILIST);
}

void cRender::DrawMesh(const m4x4& world, tVXMesh* vertices, int vertexCount, unsigned short* indices,
                       int indexCount, int shader)
{
    DrawMesh(vertices, vertexCount, indices, indexCount, world, shader, RENDER_VERTEX_MESH);
}

// --- 2D clipping ---

void cRender::SetClippingRect(const tRenderRect<float>* rect)
{
    if (rect)
    {
        // The rectangle is copied, so the caller need not keep its own.
        m_clipRect = *rect;
        m_bClipping = 1;
        return;
    }
    // A null rectangle widens the clip area to the full render size.
    m_clipRect = {0.0f, 0.0f, GetWidth(), GetHeight()};
}

int cRender::ClipLine2D(tVect2& p0, tVect2& p1) const
{
    const tRenderRect<float>& clip = m_clipRect;
    // Ends are put in left-to-right order for the check after cutting, and swapped back before
    // returning so the caller keeps its own order.
    const bool swapped = p0.x > p1.x;
    if (swapped) std::swap(p0, p1);
    const auto outcode = [&clip](const tVect2& p)
    {
        // Bits 1, 2, 4 and 8 mean beyond left, right, top and bottom. A point exactly on the right
        // or bottom edge counts as outside, one on the left or top edge as inside.
        return (p.x < clip.left ? 1 : 0) | (p.x >= clip.right ? 2 : 0) | (p.y < clip.top ? 4 : 0) |
               (p.y >= clip.bottom ? 8 : 0);
    };
    const int code0 = outcode(p0), code1 = outcode(p1);
    int kept = 1;
    // A shared bit means that both ends lie beyond the same edge, so no part of the line can be
    // inside.
    if (code0 & code1)
    {
        kept = 0;
    }
    else if (code0 | code1)
    {
        const float dx = p1.x - p0.x;
        // A nearly vertical line would give a huge slope, so only its y values are cut.
        const bool vertical = std::fabs(dx) < 0.001f;
        const float slope = vertical ? 0.0f : (p1.y - p0.y) / dx;
        for (auto [p, code] : {std::pair<tVect2*, int>{&p0, code0}, {&p1, code1}})
        {
            // The side cut comes first and moves y along the line; the top and bottom cuts then
            // work from that new y.
            if (!vertical && (code & 3))
            {
                const float x = (code & 1) ? clip.left : clip.right;
                p->y += (x - p->x) * slope;
                p->x = x;
            }
            for (const auto& [bit, edge] : {std::pair<int, float>{4, clip.top}, {8, clip.bottom}})
            {
                // The end is tested again because the side cut may already have brought it in.
                // With left and top at 0 and slope 1, the end (-10, -5) moves to (0, 5) and needs
                // no top cut.
                const bool beyond = bit == 4 ? p->y < edge : p->y >= edge;
                if (!(code & bit) || !beyond) continue;
                if (!vertical && slope != 0.0f) p->x += (edge - p->y) / slope;
                p->y = edge;
            }
        }
        // Ends that have changed order show that the line passes outside a corner. In a clip area
        // from 0 to 100, (-20, 10) to (10, -20) is cut to (0, -10) and (-10, 0), so it is
        // rejected. The points have been altered by then, so callers must go by the return value.
        if (p0.x > p1.x) kept = 0;
    }
    if (swapped) std::swap(p0, p1);
    return kept;
}

namespace
{
// One Sutherland-Hodgman step: keeps the side of an edge where inside() holds, cutting the
// polygon's sides where they cross it.
template <class Inside, class Cut>
void ClipAgainst(const tVect2* in, int count, tVect2* out, int& outCount, Inside inside, Cut cut)
{
    // The input and output arrays must be different, since writing can run ahead of reading. An
    // empty input gives an empty output.
    outCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const tVect2& a = in[i];
        // The modulo closes the polygon by joining the last point to the first.
        const tVect2& b = in[(i + 1) % count];
        const bool aIn = inside(a), bIn = inside(b);
        if (aIn) out[outCount++] = a;
        // The cut point follows its start point, which preserves the order around the outline. A
        // triangle with one corner outside yields four points.
        if (aIn != bIn) out[outCount++] = cut(a, b);
    }
}

tVect2 CutAtX(const tVect2& a, const tVect2& b, float x)
{
    // Callers cut only sides whose ends differ under the test, so the x values differ and the
    // division is defined. From (0, 0) to (10, 20) at x = 4, y is 8.
    return {x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
}
tVect2 CutAtY(const tVect2& a, const tVect2& b, float y)
{
    return {a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
}
} // namespace

void cRender::ClipPolyLeft(const tVect2* in, int count, tVect2* out, int& outCount) const
{
    const float x = m_clipRect.left;
    // Points exactly on an edge are kept, here and in the other three polygon steps.
    ClipAgainst(
        in, count, out, outCount, [x](const tVect2& p) { return p.x >= x; },
        [x](const tVect2& a, const tVect2& b) { return CutAtX(a, b, x); });
}

void cRender::ClipPolyRight(const tVect2* in, int count, tVect2* out, int& outCount) const
{
    const float x = m_clipRect.right;
    ClipAgainst(
        in, count, out, outCount, [x](const tVect2& p) { return p.x <= x; },
        [x](const tVect2& a, const tVect2& b) { return CutAtX(a, b, x); });
}

void cRender::ClipPolyTop(const tVect2* in, int count, tVect2* out, int& outCount) const
{
    // Top is the smaller y, so the points at or below it on screen are kept.
    const float y = m_clipRect.top;
    ClipAgainst(
        in, count, out, outCount, [y](const tVect2& p) { return p.y >= y; },
        [y](const tVect2& a, const tVect2& b) { return CutAtY(a, b, y); });
}

void cRender::ClipPolyBottom(const tVect2* in, int count, tVect2* out, int& outCount) const
{
    const float y = m_clipRect.bottom;
    ClipAgainst(
        in, count, out, outCount, [y](const tVect2& p) { return p.y <= y; },
        [y](const tVect2& a, const tVect2& b) { return CutAtY(a, b, y); });
}

void cRender::ClipPoly(tVect2* points, int& count) const
{
    if (count < 0 || count > 4)
    {
        cDebugSystem::SendToLog(kRenderChannel, "ClipPoly: polygons of %d points are not clipped\n", count);
        count = 0;
        return;
    }
    // Each edge at most doubles the points (a concave polygon); a convex one gains one per edge,
    // so the caller's eight places hold every convex result.
    tVect2 a[64], b[64];
    // The steps alternate between the two arrays because ClipAgainst cannot work in place. Four
    // points doubled by four edges make at most 64, the size of each.
    int countA = 0, countB = 0;
    ClipPolyLeft(points, count, a, countA);
    ClipPolyRight(a, countA, b, countB);
    ClipPolyTop(b, countB, a, countA);
    ClipPolyBottom(a, countA, b, countB);
    // Only a concave polygon can exceed eight points; it is dropped whole, not cut short.
    if (countB > 8)
    {
        cDebugSystem::SendToLog(kRenderChannel, "ClipPoly: %d points after clipping do not fit\n", countB);
        countB = 0;
    }
    // The result overwrites the caller's points, so that array needs eight places even for a
    // triangle.
    std::copy(b, b + countB, points);
    count = countB;
}
