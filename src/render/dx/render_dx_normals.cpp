// cRenderDX: the debug overlay of vertex normals, one white line per vertex drawn with the wire
// shader.
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "render/dx/dx_state_cache.h"
#include "render/dx/dx_tables.h"
#include "render/dx/render_dx.h"

#include <cstring>

using namespace platform;

namespace
{
// Turns vertex normals into world-space lines, each running from a vertex to the vertex plus its
// normal. The two DrawNormals overloads set identity world transforms on the device and transform
// the points on the CPU, by one matrix or by a weighted pair. The dynamic buffer variant takes its
// batch vertices as they are. All three look up the wire shader first and draw nothing without it,
// then end in DrawNormalLine.
constexpr uint32_t kNormalColour = 0xFFFFFFFFu;

cShader* WireShader()
{
    const int index = cRender::GetWireShader();
    return shaderManager && index >= 0 ? shaderManager->GetShader(index) : nullptr;
}

bool HasNormals(_tRenderVertexType layout)
{
    // The offset table marks a component that a layout lacks. Component must not be asked for one,
    // as the marker would be used as a byte offset.
    return g_VertexComponentOffset[layout][VERTEX_COMPONENT_NORMAL] != VERTEX_COMPONENT_ABSENT;
}

tVect3 Component(const void* vertices, _tRenderVertexType layout, int vertex, int component)
{
    tVect3 value;
    // Byte arithmetic lets one function read any layout: with 32-byte vertices and a normal at
    // offset 12, vertex 2 is read at 2 * 32 + 12 = 76. Copying avoids relying on the alignment of
    // the source.
    std::memcpy(&value,
                static_cast<const unsigned char*>(vertices) +
                    size_t(vertex) * g_RenderVertexTypeSize[layout] +
                    g_VertexComponentOffset[layout][component],
                sizeof value);
    return value;
}

// The world transforms the lines are drawn under: their points are already in world space.
void IdentityWorld(IDirect3DDevice8* device)
{
    // The cast relies on m4x4 having the memory layout of D3DMATRIX. The matrices being replaced
    // are not saved.
    const D3DMATRIX* identity = reinterpret_cast<const D3DMATRIX*>(&i4x4);
    device->SetTransform(D3DTS_WORLD, identity);
    device->SetTransform(D3DTS_WORLD1, identity);
    SetDXRenderState(device, DXRS_VERTEXBLEND, 0);
}
} // namespace

void cRenderDX::DrawNormalLine(const tVect3& position, const tVect3& normal, cShader& wire)
{
    // The line is as long as the normal it is given, so a scale left in the normal shows in the
    // overlay.
    const tVXColor line[2] = {{position, kNormalColour, 0.0f, 0.0f},
                              {position + normal, kNormalColour, 0.0f, 0.0f}};
    DrawShaderPrimitive(D3DPT_LINELIST, 1, line, RENDER_VERTEX_COLOR, wire);
}

void cRenderDX::DrawNormals(_tRenderVertexType layout, const void* vertices, int count, const m4x4& world)
{
    cShader* wire = WireShader();
    if (!wire || !HasNormals(layout)) return;
    IdentityWorld(m_d3dd);
    for (int vertex = 0; vertex < count; ++vertex)
    {
        tVect3 position, normal;
        VectMul4x4(Component(vertices, layout, vertex, VERTEX_COMPONENT_POSITION), world, position);
        // A normal is a direction, so it goes through VectRot4x4 and not through the point
        // transform used for the position.
        VectRot4x4(Component(vertices, layout, vertex, VERTEX_COMPONENT_NORMAL), world, normal);
        DrawNormalLine(position, normal, *wire);
    }
}

void cRenderDX::DrawNormals(const tVXBMesh* vertices, int count, const m4x4& world0, const m4x4& world1)
{
    cShader* wire = WireShader();
    if (!wire) return;
    IdentityWorld(m_d3dd);
    for (int vertex = 0; vertex < count; ++vertex)
    {
        const tVXBMesh& v = vertices[vertex];
        const float w = v.weight;
        tVect3 p0, p1, n0, n1;
        VectMul4x4(v.pos, world0, p0);
        VectMul4x4(v.pos, world1, p1);
        VectRot4x4(v.nor, world0, n0);
        VectRot4x4(v.nor, world1, n1);
        // One weight serves both matrices: with w = 0.25 the point is a quarter of p0 and three
        // quarters of p1. The mixed normal is not brought back to unit length, so opposite normals
        // at w = 0.5 cancel to a line of no length.
        DrawNormalLine(w * p0 + (1.0f - w) * p1, w * n0 + (1.0f - w) * n1, *wire);
    }
}

void cRenderDX::DrawNormalsDynamicBuffer(int count)
{
    cShader* wire = WireShader();
    // The layout is that of the current batch, so count must stay within the vertices held at
    // m_pBatchVertices. IdentityWorld is not called on this path.
    if (!wire || !HasNormals(m_batchVertexType) || m_batchPrimitive == RENDER_PRIMITIVE_LINELIST) return;
    for (int vertex = 0; vertex < count; ++vertex)
        DrawNormalLine(Component(m_pBatchVertices, m_batchVertexType, vertex, VERTEX_COMPONENT_POSITION),
                       Component(m_pBatchVertices, m_batchVertexType, vertex, VERTEX_COMPONENT_NORMAL),
                       *wire);
}
