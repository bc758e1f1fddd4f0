// cRenderDX: drawing: the batch flush, immediate meshes, managed buffers, and the per-pass draw
// routines every draw ends in.
#include "quorblet/rsd_geometry.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_pass.h"
#include "render/dx/dx_state_cache.h"
#include "render/dx/dx_tables.h"
#include "render/dx/render_buffer_dx.h"
#include "render/dx/render_dx.h"

#include <cstring>

using namespace platform;

namespace
{
// Batch flags of the flush.
constexpr int kWorldSpace = RENDER_BATCH_WORLD_SPACE;

// Reinterprets the matrix in place without a copy, so m4x4 must keep the same sixteen-float layout
// as D3DMATRIX.
const D3DMATRIX* AsD3D(const m4x4& matrix)
{
    return reinterpret_cast<const D3DMATRIX*>(&matrix);
}

// Gives null for a negative index or when there is no shader manager. The draw routines take null
// as nothing to draw.
cShader* ShaderAt(int index)
{
    return shaderManager && index >= 0 ? shaderManager->GetShader(index) : nullptr;
}

// Bit n of the mask enables pass n: a mask of 0x5 draws passes 0 and 2 and skips pass 1. Passes
// from 16 up are not drawn, whatever the mask holds.
bool PassEnabled(const cShader& shader, int pass)
{
    return pass < 16 && (shader.GetDrawPassMask() >> pass) & 1;
}

// A deformation reads positions, normals and first texture coordinates: layouts without all three
// are drawn undeformed.
bool Deformable(const cShader& shader, _tRenderVertexType layout)
{
    const uint8_t* offsets = g_VertexComponentOffset[layout];
    return shader.GetVertexDeformation() && offsets[VERTEX_COMPONENT_NORMAL] != VERTEX_COMPONENT_ABSENT &&
           offsets[VERTEX_COMPONENT_UV0] != VERTEX_COMPONENT_ABSENT;
}

// Deforms count vertices of source into destination (which may be source itself); layouts that
// cannot be deformed are left as they are.
void DeformVertices(cShader& shader, const unsigned char* source, unsigned char* destination,
                    _tRenderVertexType layout, int count)
{
    if (!Deformable(shader, layout)) return;
    const uint8_t* offsets = g_VertexComponentOffset[layout];
    // Source and destination share one stride, that of the layout. Only positions and normals are
    // handed over as output, so the destination must already hold the other components: callers
    // either copy the vertices first or deform in place.
    shader.Deform(reinterpret_cast<const tVect3*>(source + offsets[VERTEX_COMPONENT_POSITION]),
                  reinterpret_cast<const tVect3*>(source + offsets[VERTEX_COMPONENT_NORMAL]),
                  reinterpret_cast<const tVect2*>(source + offsets[VERTEX_COMPONENT_UV0]),
                  reinterpret_cast<tVect3*>(destination + offsets[VERTEX_COMPONENT_POSITION]),
                  reinterpret_cast<tVect3*>(destination + offsets[VERTEX_COMPONENT_NORMAL]),
                  g_RenderVertexTypeSize[layout], count);
}
} // namespace

// Draws from plain memory, once for each enabled pass. The counters rise once per call and not
// once per pass, so they measure submitted geometry. The wireframe overlay comes through here too
// and is counted when it is on.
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
        // The states of a pass must be in place before its draw, since the same vertices are
        // submitted again for the next pass with other states.
        shader.GetPass(pass)->SetStates();
        DrawIndexedPrimitiveUP(type, 0, UINT(vertexCount), UINT(primitiveCount), indices, vertices,
                               UINT(g_RenderVertexTypeSize[layout]));
    }
}

// The unindexed form. It receives no vertex count, so only the triangle counter moves.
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
    // Checked before anything is bound, so leaving here needs no unbinding.
    if (!vertices->GetVertexBuffer() || !indices->GetIndexBuffer()) return;
    m_d3dd->SetStreamSource(0, vertices->GetVertexBuffer(), UINT(vertices->GetElemSize()));
    m_d3dd->SetIndices(indices->GetIndexBuffer(), 0);
    SetDXVertexShader(m_d3dd, int(vertices->GetVertexShader()));
    for (int pass = 0; pass < shader.GetNumPasses(); ++pass)
    {
        if (!PassEnabled(shader, pass)) continue;
        shader.GetPass(pass)->SetStates();
        // The whole vertex buffer is given as the range the indices may refer to, starting at
        // vertex 0 with a base index of 0.
        DrawIndexedPrimitive(type, 0, UINT(vertices->GetSize()), 0, UINT(primitiveCount));
    }
    // Unbinds both buffers, so the device holds no reference to them after the draw and a later
    // draw cannot pick them up by accident.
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
    // Only the stream was bound here, so only the stream is cleared.
    m_d3dd->SetStreamSource(0, nullptr, 0);
}

// Draws the same geometry again as wireframe with the wire shader, if the overlay is on and that
// shader exists. It sets no world matrix itself, so it has to follow the main draw. Callers pass
// the vertices they have just drawn, deformed or not, which keeps the lines on the surface.
void cRenderDX::DrawTris(D3DPRIMITIVETYPE type, int vertexCount, int primitiveCount,
                         const unsigned short* indices, const void* vertices, _tRenderVertexType layout)
{
    cShader* wire = m_bShowTris ? ShaderAt(GetWireShader()) : nullptr;
    if (!wire) return;
    SetDXRenderState(m_d3dd, DXRS_FILLMODE, D3DFILL_WIREFRAME);
    if (indices)
        DrawShaderPrimitive(type, vertexCount, primitiveCount, indices, vertices, layout, *wire);
    else
        DrawShaderPrimitive(type, primitiveCount, vertices, layout, *wire);
    // Solid is taken as the normal fill mode: it is set outright, not restored from a saved value.
    // Without this line everything drawn later would stay wireframe.
    SetDXRenderState(m_d3dd, DXRS_FILLMODE, D3DFILL_SOLID);
}

void cRenderDX::DrawTrisBuffer(D3DPRIMITIVETYPE type, cRenderBufferDX* indices, cRenderBufferDX* vertices,
                               int primitiveCount)
{
    cShader* wire = m_bShowTris ? ShaderAt(GetWireShader()) : nullptr;
    if (!wire) return;
    SetDXRenderState(m_d3dd, DXRS_FILLMODE, D3DFILL_WIREFRAME);
    if (indices)
        DrawShaderPrimitiveBuffer(type, indices, vertices, primitiveCount, *wire);
    else
        DrawShaderPrimitiveBuffer(type, vertices, primitiveCount, *wire);
    SetDXRenderState(m_d3dd, DXRS_FILLMODE, D3DFILL_SOLID);
}

// Returns either the caller's own pointer or the shared scratch memory. The scratch contents last
// only until the next deformed mesh overwrites them, so the result must be used up within the
// current draw and never freed.
const void* cRenderDX::DeformedCopy(const void* vertices, int vertexCount, _tRenderVertexType layout,
                                    cShader& shader)
{
    // Widened before the multiplication so that a large mesh cannot overflow an int: 1000 vertices
    // of 32 bytes need 32000 bytes. A negative count would turn into a huge size, but the test
    // below rejects it before any copy.
    const size_t bytes = size_t(vertexCount) * g_RenderVertexTypeSize[layout];
    // Meshes larger than the scratch memory are drawn undeformed.
    if (!Deformable(shader, layout) || vertexCount <= 0 || bytes > SCRATCH_VERTEX_BYTES) return vertices;
    std::memcpy(m_pScratchVertices, vertices, bytes);
    DeformVertices(shader, m_pScratchVertices, m_pScratchVertices, layout, vertexCount);
    return m_pScratchVertices;
}

// Rewrites the device buffer from its source copy with the shader's deformation applied. Starting
// from the source each time keeps one frame's deformation from piling up on the last one.
void cRenderDX::DeformBuffer(cRenderBufferDX& buffer, cShader& shader)
{
    // A negative entry marks a buffer type with no matching vertex layout; the range test keeps it
    // from being used as a table index.
    const int layout = g_RenderBuffer2Vertex[buffer.GetType()];
    if (!buffer.GetSource() || layout < 0 || layout >= RENDER_VERTEX_TYPES ||
        !Deformable(shader, _tRenderVertexType(layout)))
        return;
    // A buffer drawn several times in one frame with the same shader parameter is deformed once. A
    // new frame number or another parameter makes it run again.
    if (buffer.GetLastDeformFrame() == int(m_nCurrentFrame) &&
        buffer.GetLastDeformParam() == shader.GetParam())
        return;
    void* data = nullptr;
    // If the lock fails, the frame and parameter stamps stay old, so the next draw tries again.
    if (!buffer.Lock(&data, 0, buffer.GetMemSize())) return;
    // The full copy comes first because the deformation fills in only positions and normals;
    // texture coordinates and the rest come from here.
    std::memcpy(data, buffer.GetSource(), size_t(buffer.GetMemSize()));
    DeformVertices(shader, static_cast<const unsigned char*>(buffer.GetSource()),
                   static_cast<unsigned char*>(data), _tRenderVertexType(layout), buffer.GetSize());
    buffer.SetLastDeformFrame(int(m_nCurrentFrame));
    buffer.SetLastDeformParam(shader.GetParam());
    buffer.Unlock();
}

// Sets up what the passes of one draw share: world matrices, blending and the shader's own states.
// It must run after Flush, which sets these for the batch and would overwrite them.
void cRenderDX::DrawPrologue(const m4x4& world0, const m4x4* world1, cShader& shader)
{
    m_d3dd->SetTransform(D3DTS_WORLD, AsD3D(world0));
    m_d3dd->SetTransform(D3DTS_WORLD1, AsD3D(world1 ? *world1 : i4x4));
    // A value of 1 blends two matrices with one weight per vertex, and 0 turns blending off. It is
    // written for every draw so that a single-matrix mesh does not inherit blending from a skinned
    // one.
    SetDXRenderState(m_d3dd, DXRS_VERTEXBLEND, world1 ? 1 : 0);
    shader.SetStates();
}

void cRenderDX::DrawMesh(void* vertices, int vertexCount, unsigned short* indices, int indexCount,
                         int primitiveCount, const m4x4& world, int shaderIndex, _tRenderVertexType type,
                         _tRenderPrimitive primitive)
{
    cShader* shader = ShaderAt(shaderIndex);
    // The layout is used as an index into the vertex tables, so it is range-checked before any of
    // them is read.
    if (!shader || !m_d3dd || type < 0 || type >= RENDER_VERTEX_TYPES) return;
    // Pending batch geometry was submitted earlier and needs its own states, so it is drawn before
    // this mesh changes them.
    Flush();
    DrawPrologue(world, nullptr, *shader);
    // The main draw, the wireframe and the normals all read this pointer, so the three agree on
    // the deformed shape.
    const void* drawn = DeformedCopy(vertices, vertexCount, type, *shader);
    DrawShaderPrimitive(D3DPRIMITIVETYPE(primitive), vertexCount, primitiveCount, indices, drawn, type,
                        *shader);
    DrawTris(D3DPRIMITIVETYPE(primitive), vertexCount, primitiveCount, indices, drawn, type);
    if (m_bShowNormals) DrawNormals(type, drawn, vertexCount, world);
    (void)indexCount;
}

void cRenderDX::DrawMesh(void* vertices, int vertexCount, int primitiveCount, const m4x4& world,
                         int shaderIndex, _tRenderVertexType type, _tRenderPrimitive primitive)
{
    cShader* shader = ShaderAt(shaderIndex);
    if (!shader || !m_d3dd || type < 0 || type >= RENDER_VERTEX_TYPES) return;
    Flush();
    DrawPrologue(world, nullptr, *shader);
    const void* drawn = DeformedCopy(vertices, vertexCount, type, *shader);
    DrawShaderPrimitive(D3DPRIMITIVETYPE(primitive), primitiveCount, drawn, type, *shader);
    // Null indices send the overlay down the unindexed path, matching the draw above.
    DrawTris(D3DPRIMITIVETYPE(primitive), vertexCount, primitiveCount, nullptr, drawn, type);
    if (m_bShowNormals) DrawNormals(type, drawn, vertexCount, world);
}

// The two-matrix form. Its layout is fixed by the vertex type, so no layout check is needed, and
// passing world1 switches vertex blending on.
void cRenderDX::DrawMesh(tVXBMesh* vertices, int vertexCount, unsigned short* indices, int indexCount,
                         int primitiveCount, const m4x4& world0, const m4x4& world1, int shaderIndex,
                         _tRenderPrimitive primitive)
{
    cShader* shader = ShaderAt(shaderIndex);
    if (!shader || !m_d3dd) return;
    Flush();
    DrawPrologue(world0, &world1, *shader);
    const auto* drawn =
        static_cast<const tVXBMesh*>(DeformedCopy(vertices, vertexCount, RENDER_VERTEX_BMESH, *shader));
    DrawShaderPrimitive(D3DPRIMITIVETYPE(primitive), vertexCount, primitiveCount, indices, drawn,
                        RENDER_VERTEX_BMESH, *shader);
    DrawTris(D3DPRIMITIVETYPE(primitive), vertexCount, primitiveCount, indices, drawn, RENDER_VERTEX_BMESH);
    if (m_bShowNormals) DrawNormals(drawn, vertexCount, world0, world1);
    (void)indexCount;
}

void cRenderDX::DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4& world, int shaderIndex,
                           int primitiveCount, _tRenderPrimitive primitive)
{
    cShader* shader = ShaderAt(shaderIndex);
    auto* vertices = static_cast<cRenderBufferDX*>(GetBuffer(vertexBuffer));
    if (!shader || !vertices || !m_d3dd) return;
    Flush();
    DrawPrologue(world, nullptr, *shader);
    DeformBuffer(*vertices, *shader);
    const D3DPRIMITIVETYPE type = D3DPRIMITIVETYPE(primitive);
    // Handle -1 asks for an unindexed draw. Any other handle that finds no buffer draws no
    // triangles.
    if (indexBuffer == -1)
    {
        DrawShaderPrimitiveBuffer(type, vertices, primitiveCount, *shader);
        DrawTrisBuffer(type, nullptr, vertices, primitiveCount);
    }
    else if (auto* indices = static_cast<cRenderBufferDX*>(GetBuffer(indexBuffer)))
    {
        DrawShaderPrimitiveBuffer(type, indices, vertices, primitiveCount, *shader);
        DrawTrisBuffer(type, indices, vertices, primitiveCount);
    }
    const int layout = g_RenderBuffer2Vertex[vertices->GetType()];
    // Normals are read from the source copy in memory, not from the device buffer, so a buffer
    // without a source shows none.
    if (m_bShowNormals && vertices->GetSource() && layout >= 0 && layout < RENDER_VERTEX_TYPES)
        DrawNormals(_tRenderVertexType(layout), vertices->GetSource(), vertices->GetSize(), world);
}

void cRenderDX::DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4& world0, const m4x4& world1,
                           int shaderIndex, int primitiveCount, _tRenderPrimitive primitive)
{
    cShader* shader = ShaderAt(shaderIndex);
    auto* vertices = static_cast<cRenderBufferDX*>(GetBuffer(vertexBuffer));
    auto* indices = static_cast<cRenderBufferDX*>(GetBuffer(indexBuffer));
    // Unlike the single-matrix form, both buffers are required here, and the vertices are drawn as
    // they are stored.
    if (!shader || !vertices || !indices || !m_d3dd) return;
    Flush();
    DrawPrologue(world0, &world1, *shader);
    DrawShaderPrimitiveBuffer(D3DPRIMITIVETYPE(primitive), indices, vertices, primitiveCount, *shader);
    DrawTrisBuffer(D3DPRIMITIVETYPE(primitive), indices, vertices, primitiveCount);
}

// Draws the collected batch and empties it. Anything that changes the view, projection or drawing
// states calls this first, so that the batch is drawn under the state it was collected for.
void cRenderDX::Flush()
{
    cShader* shader = ShaderAt(m_nBatchShader);
    // With no shader, primitives or device the batch is dropped, not kept for later, and no flush
    // is counted.
    if (!shader || !m_nBatchPrimitives || !m_d3dd)
    {
        EmptyDynamicBatch();
        return;
    }
    if (shader->GetRenderPipeline())
        FlushThroughPipeline();
    else
        FlushFixedFunction(*shader);
    // Also covers the pipeline path when its geometry could not be created and it returned with
    // the batch still full.
    EmptyDynamicBatch();
    ++m_nFlushes;
}

void cRenderDX::FlushThroughPipeline()
{
    cRSDGeometry* geometry =
        rsdManager
            ? rsdManager->InstanceStreamDataAndLoad(m_nBatchShader, m_pBatchVertices, m_nBatchVertices,
                                                    m_batchVertexType, m_pBatchIndices, m_nBatchIndices)
            : nullptr;
    if (!geometry) return;
    // The geometry holds its own copy now; a pipeline that draws through the device flushes an
    // empty batch.
    const int flags = m_nBatchFlags;
    // Shader, flags and world matrix are copied to locals because the batch members may change
    // once the batch is emptied and the pipeline starts drawing.
    const int shader = m_nBatchShader;
    m4x4 world = flags & RENDER_BATCH_WORLD0 ? m_batchWorld : i4x4;
    EmptyDynamicBatch();
    m4x4 offset = i4x4;
    // The batch is one piece, so each array has a single entry.
    m4x4* matrices[1] = {&world};
    m4x4* offsets[1] = {&offset};
    const unsigned mask[1] = {~0u};
    // Copied by value, since StoreView overwrites m_view.
    const m4x4 view = m_view;
    // Vertices not in world space are drawn with an identity view. StoreView is used here because
    // it also updates m_view and the combined matrix, and because SetView would flush and might
    // skip the change.
    if (!(flags & kWorldSpace)) StoreView(i4x4);
    geometry->Draw(shader, matrices, offsets, mask);
    if (!(flags & kWorldSpace)) StoreView(view);
    // The geometry lives for this one draw only and goes back to the manager that made it.
    rsdManager->DeleteStreamData(geometry);
}

void cRenderDX::FlushFixedFunction(cShader& shader)
{
    // Only the device's view is replaced. m_view stays untouched, so the last line of this method
    // can restore from it.
    if (!(m_nBatchFlags & kWorldSpace)) m_d3dd->SetTransform(D3DTS_VIEW, AsD3D(i4x4));
    // One batch matrix serves either slot: with only the first flag set, the first world matrix is
    // m_batchWorld and the second is the identity.
    m_d3dd->SetTransform(D3DTS_WORLD, AsD3D(m_nBatchFlags & RENDER_BATCH_WORLD0 ? m_batchWorld : i4x4));
    m_d3dd->SetTransform(D3DTS_WORLD1, AsD3D(m_nBatchFlags & RENDER_BATCH_WORLD1 ? m_batchWorld : i4x4));
    SetDXRenderState(m_d3dd, DXRS_VERTEXBLEND, 0);
    shader.SetLightMap(m_nBatchPass);
    shader.SetStates();
    // Deforms in place without a scratch copy, since Flush empties the batch straight afterwards.
    // It must happen once, before the first pass and the overlay.
    DeformVertices(shader, m_pBatchVertices, m_pBatchVertices, m_batchVertexType, m_nBatchVertices);
    DrawShaderPrimitive(D3DPRIMITIVETYPE(m_batchPrimitive), m_nBatchVertices, m_nBatchPrimitives,
                        m_pBatchIndices, m_pBatchVertices, m_batchVertexType, shader);
    DrawTris(D3DPRIMITIVETYPE(m_batchPrimitive), m_nBatchVertices, m_nBatchPrimitives, m_pBatchIndices,
             m_pBatchVertices, m_batchVertexType);
    if (m_bShowNormals) DrawNormalsDynamicBuffer(m_nBatchVertices);
    if (!(m_nBatchFlags & kWorldSpace)) m_d3dd->SetTransform(D3DTS_VIEW, AsD3D(m_view));
}
