// The decal rings, the triangle tests and clip against the decal box, and the decal draw.
#include "render/dx/stream/rsd_decal_dx.h"

#include "quorblet/render.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

#include <algorithm>

// Keeps decal triangles in per-mesh rings, decides which parent triangles a decal box takes, and
// draws the result. Init splits the vertex capacity evenly: 10 triangles over 4 meshes give 2
// each, so 24 vertices with shares starting at 0, 6, 12 and 18. Advance then hands out three
// vertices at a time from a share. The geometric helpers work on decal-space positions and keep no
// state, while DrawDecal combines one shader's pipeline with another's parameters.
int cRSDDecalRing::Init(int meshes, int maxTriangles, std::vector<tRSDMeshRange>& ranges)
{
    const long capacity = meshes > 0 && maxTriangles > 0 ? 3L * meshes * (maxTriangles / meshes) : 0;
    if (capacity > cRSDMeshDX::MAX_VERTICES) return 0;
    m_nCapacity = int(capacity);
    m_starts.assign(size_t(std::max(meshes, 0)), 0);
    m_cursors.assign(m_starts.size(), 0);
    ranges.assign(m_starts.size(), {});
    for (int m = 0; m < meshes; ++m)
    {
        m_starts[size_t(m)] = m_nCapacity * m / meshes;
        // Past 16 bits only the end of the last share, which no range records.
        ranges[size_t(m)].firstIndex = uint16_t(m_starts[size_t(m)]);
        ranges[size_t(m)].firstVertex = uint16_t(m_starts[size_t(m)]);
        ranges[size_t(m)].primitiveType = tRSDMeshRange::LIST;
    }
    return 1;
}

int cRSDDecalRing::GetCount(int mesh) const
{
    // The last mesh has no following start, so its share ends at the capacity.
    const size_t next = size_t(mesh) + 1;
    return (next < m_starts.size() ? m_starts[next] : m_nCapacity) - m_starts[size_t(mesh)];
}

int cRSDDecalRing::Advance(int mesh, tRSDMeshRange& range)
{
    const int share = GetCount(mesh);
    if (share < 3) return -1;
    int& cursor = m_cursors[size_t(mesh)];
    // Taken before the cursor moves. With a share of 6, successive calls return start, start + 3,
    // then start again.
    const int at = GetStart(mesh) + cursor;
    cursor += 3;
    // Counts grow during the first lap only; after a wrap the cursor is behind them, so older
    // triangles stay drawn until overwritten.
    if (cursor >= range.vertexCount)
    {
        range.vertexCount = range.indexCount = uint16_t(cursor);
        range.primitiveCount = uint16_t(cursor / 3);
    }
    // Shares are multiples of three, so the cursor lands exactly on the end and no triangle
    // straddles it.
    if (cursor >= share) cursor = 0;
    return at;
}

bool DecalTriangleFacesBox(const tVect3 (&triangle)[3], bool reversed, const tAABB& box)
{
    tAABB bound;
    bound.Init();
    for (const tVect3& p : triangle)
        bound.Add(p);
    if (!bound.Touch(box)) return false;
    // This is the z of the face normal: (0,0,0), (1,0,0), (0,1,0) gives 1. Edge-on and degenerate
    // triangles give 0 and fail either way round.
    const float z = Cross(triangle[0] - triangle[1], triangle[1] - triangle[2]).z;
    return reversed ? z < 0.0f : z > 0.0f;
}

// Clips against one face at a time, with out holding the polygon between passes. Cutting a convex
// polygon by a plane adds at most one corner, hence three plus six places. The loop stops once
// fewer than three corners remain.
int ClipDecalTriangle(const tVect3 (&triangle)[3], const tAABB& box, tVect3 (&out)[DECAL_CLIP_MAX])
{
    tVect3 work[DECAL_CLIP_MAX];
    int count = 3;
    std::copy(std::begin(triangle), std::end(triangle), out);
    for (int face = 0; face < 6 && count >= 3; ++face)
    {
        const int axis = face % 3;
        // Faces 0 to 2 are the minimum x, y and z sides and 3 to 5 the maximum ones; the sign
        // makes inside positive for both.
        const float sign = face < 3 ? 1.0f : -1.0f, limit = face < 3 ? box.min[axis] : box.max[axis];
        // Inside when sign * (p - limit) >= 0.
        const auto distance = [&](const tVect3& p) { return sign * (p[axis] - limit); };
        int kept = 0;
        for (int i = 0; i < count; ++i)
        {
            const tVect3 &a = out[i], &b = out[(i + 1) % count];
            const float da = distance(a), db = distance(b);
            if (da >= 0.0f) work[kept++] = a;
            // The edge crosses the face, so da and db lie on different sides and their difference
            // is not zero. With da = 1 and db = -3 the new corner is a quarter of the way from a
            // to b.
            if ((da >= 0.0f) != (db >= 0.0f) && kept < DECAL_CLIP_MAX)
                work[kept++] = a + (b - a) * (da / (da - db));
        }
        count = kept;
        std::copy(work, work + count, out);
    }
    return count;
}

tVect3 DecalBarycentric(const tVect3 (&triangle)[3], const tVect3& q)
{
    // The squared length of the normal divides out its scale. For (0,0,0), (4,0,0), (0,4,0) and q
    // = (1,2,0) the weights are 0.25, 0.25 and 0.5.
    const tVect3 normal = Cross(triangle[1] - triangle[0], triangle[2] - triangle[0]);
    const float area = Dot(normal, normal);
    // A triangle without area would divide by zero, so all weight goes to the first corner.
    if (area <= 0.0f) return {1.0f, 0.0f, 0.0f};
    const float w1 = Dot(normal, Cross(q - triangle[0], triangle[2] - triangle[0])) / area;
    const float w2 = Dot(normal, Cross(triangle[1] - triangle[0], q - triangle[0])) / area;
    return {1.0f - w1 - w2, w1, w2};
}

tVect2 DecalUV(const tVect3& p, const tAABB& box, const tRenderRect<float>& uv)
{
    // Nothing is clamped and z is ignored: with a box from -1 to 1 and a rectangle from 0 to 0.5,
    // x = 0 gives 0.25 and x = 3 gives 1. The box needs a non-zero width and height.
    return {uv.left + (p.x - box.min.x) / (box.max.x - box.min.x) * (uv.right - uv.left),
            uv.top + (p.y - box.min.y) / (box.max.y - box.min.y) * (uv.bottom - uv.top)};
}

void DrawDecal(cRSDGeometry* decal, int vertices, int decalShader, int shaderIndex, m4x4** matrices,
               m4x4** offsets, const unsigned* mask)
{
    if (!vertices || decalShader == -1 || !shaderManager || !render) return;
    cShader* decalSource = shaderManager->GetShader(decalShader);
    cShader* shader = shaderManager->GetShader(shaderIndex);
    // The cast yields null for a pipeline of another kind, and the return below then leaves the
    // render state untouched.
    auto* pipeline =
        decalSource ? dynamic_cast<cRenderGeometryPipeline*>(decalSource->GetRenderPipeline()) : nullptr;
    if (!pipeline || !shader) return;
    shader->ApplyParam();
    // Pipeline values are addressed by byte offset, one pointer after another: matrices, offsets,
    // mask. They must be set before ProcessDecal runs.
    render->SetPipelineValue(0, static_cast<void*>(matrices));
    render->SetPipelineValue(int(sizeof(void*)), static_cast<void*>(offsets));
    render->SetPipelineValue(2 * int(sizeof(void*)), static_cast<void*>(const_cast<unsigned*>(mask)));
    pipeline->ProcessDecal(decal, &shader->GetState(), shader->GetRenderPipelineScriptParam(),
                           shader->GetRenderPipelineParam());
}
