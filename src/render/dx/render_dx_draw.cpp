// cRenderDX: drawing: the batch flush, immediate meshes, managed buffers, and the per-pass draw
// routines every draw ends in.
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_pass.h"
#include "render/dx/dx_state_cache.h"
#include "render/dx/dx_tables.h"
#include "render/dx/render_buffer_dx.h"
#include "render/dx/render_dx.h"

using namespace platform;

namespace
{
// Batch flags of the flush.
constexpr int kWorldSpace = RENDER_BATCH_WORLD_SPACE;

const D3DMATRIX* AsD3D(const m4x4& matrix)
{
    return reinterpret_cast<const D3DMATRIX*>(&matrix);
}

cShader* ShaderAt(int index)
{
    return shaderManager && index >= 0 ? shaderManager->GetShader(index) : nullptr;
}

bool PassEnabled(const cShader& shader, int pass)
{
    return pass < 16 && (shader.GetDrawPassMask() >> pass) & 1;
}
} // namespace

void cRenderDX::DrawShaderPrimitive(D3DPRIMITIVETYPE type, int vertexCount, int primitiveCount,
                                    const unsigned short* indices, const void* vertices,
                                    _tRenderVertexType layout, cShader& shader)
{
    m_nSystemTrianglesCount += primitiveCount;
    m_nSystemVertexesCount += vertexCount;
    SetDXVertexShader(m_d3dd, int(g_DXVertexShader[layout]));
    for (int pass = 0; pass < shader.GetNumPasses(); ++pass)
    {
        if (!PassEnabled(shader, pass)) continue;
        shader.GetPass(pass)->SetStates();
        DrawIndexedPrimitiveUP(type, 0, UINT(vertexCount), UINT(primitiveCount), indices, vertices,
                               UINT(g_RenderVertexTypeSize[layout]));
    }
}

void cRenderDX::DrawShaderPrimitive(D3DPRIMITIVETYPE type, int primitiveCount, const void* vertices,
                                    _tRenderVertexType layout, cShader& shader)
{
    m_nSystemTrianglesCount += primitiveCount;
    SetDXVertexShader(m_d3dd, int(g_DXVertexShader[layout]));
    for (int pass = 0; pass < shader.GetNumPasses(); ++pass)
    {
        if (!PassEnabled(shader, pass)) continue;
        shader.GetPass(pass)->SetStates();
        DrawPrimitiveUP(type, UINT(primitiveCount), vertices, UINT(g_RenderVertexTypeSize[layout]));
    }
}

void cRenderDX::DrawShaderPrimitiveBuffer(D3DPRIMITIVETYPE type, cRenderBufferDX* indices,
                                          cRenderBufferDX* vertices, int primitiveCount, cShader& shader)
{
    m_nTnlTrianglesCount += primitiveCount;
    if (!vertices->GetVertexBuffer() || !indices->GetIndexBuffer()) return;
    m_d3dd->SetStreamSource(0, vertices->GetVertexBuffer(), UINT(vertices->GetElemSize()));
    m_d3dd->SetIndices(indices->GetIndexBuffer(), 0);
    SetDXVertexShader(m_d3dd, int(vertices->GetVertexShader()));
    for (int pass = 0; pass < shader.GetNumPasses(); ++pass)
    {
        if (!PassEnabled(shader, pass)) continue;
        shader.GetPass(pass)->SetStates();
        DrawIndexedPrimitive(type, 0, UINT(vertices->GetSize()), 0, UINT(primitiveCount));
    }
    m_d3dd->SetStreamSource(0, nullptr, 0);
    m_d3dd->SetIndices(nullptr, 0);
}

void cRenderDX::DrawShaderPrimitiveBuffer(D3DPRIMITIVETYPE type, cRenderBufferDX* vertices,
                                          int primitiveCount, cShader& shader)
{
    m_nTnlTrianglesCount += primitiveCount;
    if (!vertices->GetVertexBuffer()) return;
    m_d3dd->SetStreamSource(0, vertices->GetVertexBuffer(), UINT(vertices->GetElemSize()));
    SetDXVertexShader(m_d3dd, int(vertices->GetVertexShader()));
    for (int pass = 0; pass < shader.GetNumPasses(); ++pass)
    {
        if (!PassEnabled(shader, pass)) continue;
        shader.GetPass(pass)->SetStates();
        DrawPrimitive(type, 0, UINT(primitiveCount));
    }
    m_d3dd->SetStreamSource(0, nullptr, 0);
}

void cRenderDX::DrawPrologue(const m4x4& world0, const m4x4* world1, cShader& shader)
{
    m_d3dd->SetTransform(D3DTS_WORLD, AsD3D(world0));
    m_d3dd->SetTransform(D3DTS_WORLD1, AsD3D(world1 ? *world1 : i4x4));
    SetDXRenderState(m_d3dd, DXRS_VERTEXBLEND, world1 ? 1 : 0);
    shader.SetStates();
}

void cRenderDX::DrawMesh(void* vertices, int vertexCount, unsigned short* indices, int indexCount,
                         int primitiveCount, const m4x4& world, int shaderIndex, _tRenderVertexType type,
                         _tRenderPrimitive primitive)
{
    cShader* shader = ShaderAt(shaderIndex);
    if (!shader || !m_d3dd || type < 0 || type >= RENDER_VERTEX_TYPES) return;
    Flush();
    DrawPrologue(world, nullptr, *shader);
    DrawShaderPrimitive(D3DPRIMITIVETYPE(primitive), vertexCount, primitiveCount, indices, vertices, type,
                        *shader);
    (void)indexCount;
}

void cRenderDX::DrawMesh(void* vertices, int vertexCount, int primitiveCount, const m4x4& world,
                         int shaderIndex, _tRenderVertexType type, _tRenderPrimitive primitive)
{
    cShader* shader = ShaderAt(shaderIndex);
    if (!shader || !m_d3dd || type < 0 || type >= RENDER_VERTEX_TYPES) return;
    Flush();
    DrawPrologue(world, nullptr, *shader);
    DrawShaderPrimitive(D3DPRIMITIVETYPE(primitive), primitiveCount, vertices, type, *shader);
    (void)vertexCount;
}

void cRenderDX::DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4& world, int shaderIndex,
                           int primitiveCount, _tRenderPrimitive primitive)
{
    cShader* shader = ShaderAt(shaderIndex);
    auto* vertices = static_cast<cRenderBufferDX*>(GetBuffer(vertexBuffer));
    if (!shader || !vertices || !m_d3dd) return;
    Flush();
    DrawPrologue(world, nullptr, *shader);
    if (indexBuffer == -1)
    {
        DrawShaderPrimitiveBuffer(D3DPRIMITIVETYPE(primitive), vertices, primitiveCount, *shader);
        return;
    }
    auto* indices = static_cast<cRenderBufferDX*>(GetBuffer(indexBuffer));
    if (indices)
        DrawShaderPrimitiveBuffer(D3DPRIMITIVETYPE(primitive), indices, vertices, primitiveCount, *shader);
}

void cRenderDX::DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4& world0, const m4x4& world1,
                           int shaderIndex, int primitiveCount, _tRenderPrimitive primitive)
{
    cShader* shader = ShaderAt(shaderIndex);
    auto* vertices = static_cast<cRenderBufferDX*>(GetBuffer(vertexBuffer));
    auto* indices = static_cast<cRenderBufferDX*>(GetBuffer(indexBuffer));
    if (!shader || !vertices || !indices || !m_d3dd) return;
    Flush();
    DrawPrologue(world0, &world1, *shader);
    DrawShaderPrimitiveBuffer(D3DPRIMITIVETYPE(primitive), indices, vertices, primitiveCount, *shader);
}

void cRenderDX::Flush()
{
    cShader* shader = ShaderAt(m_nBatchShader);
    if (!shader || !m_nBatchPrimitives || !m_d3dd)
    {
        EmptyDynamicBatch();
        return;
    }
    if (!(m_nBatchFlags & kWorldSpace)) m_d3dd->SetTransform(D3DTS_VIEW, AsD3D(i4x4));
    m_d3dd->SetTransform(D3DTS_WORLD, AsD3D(m_nBatchFlags & RENDER_BATCH_WORLD0 ? m_batchWorld : i4x4));
    m_d3dd->SetTransform(D3DTS_WORLD1, AsD3D(m_nBatchFlags & RENDER_BATCH_WORLD1 ? m_batchWorld : i4x4));
    SetDXRenderState(m_d3dd, DXRS_VERTEXBLEND, 0);
    shader->SetLightMap(m_nBatchPass);
    shader->SetStates();
    DrawShaderPrimitive(D3DPRIMITIVETYPE(m_batchPrimitive), m_nBatchVertices, m_nBatchPrimitives,
                        m_pBatchIndices, m_pBatchVertices, m_batchVertexType, *shader);
    if (!(m_nBatchFlags & kWorldSpace)) m_d3dd->SetTransform(D3DTS_VIEW, AsD3D(m_view));
    EmptyDynamicBatch();
    ++m_nFlushes;
}
