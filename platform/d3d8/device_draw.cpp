// Vertex formats, streams, indices and the draw calls.
#include "d3d8/device.h"

#include "d3d8/texture.h"

namespace platform::d3d8
{
namespace
{
// What Primitives gives a draw call. Each draw refuses a count of 0 vertices, so an unknown type
// never reaches GL.
struct tPrimitives
{
    GLenum mode;
    UINT vertices;
};

// The GL mode and the vertex (or index) count of a primitive count; no vertices for a type
// Direct3D does not have.
tPrimitives Primitives(D3DPRIMITIVETYPE type, UINT count)
{
    // Lists take new vertices for each primitive, while strips and fans share them: 4 triangles
    // need 12 vertices as a list but 6 as a strip or fan, and 4 lines need 8 as a list but 5 as a
    // strip.
    switch (type)
    {
    case D3DPT_POINTLIST:
        return {GL_POINTS, count};
    case D3DPT_LINELIST:
        return {GL_LINES, count * 2};
    case D3DPT_LINESTRIP:
        return {GL_LINE_STRIP, count + 1};
    case D3DPT_TRIANGLELIST:
        return {GL_TRIANGLES, count * 3};
    case D3DPT_TRIANGLESTRIP:
        return {GL_TRIANGLE_STRIP, count + 2};
    case D3DPT_TRIANGLEFAN:
        return {GL_TRIANGLE_FAN, count + 2};
    default:
        return {GL_POINTS, 0};
    }
}

// GL's element draws take a byte offset into the bound index buffer through a pointer parameter,
// so the number travels as a pointer and is not dereferenced here.
const void* IndexOffset(GLintptr offset)
{
    return reinterpret_cast<const void*>(offset);
}
} // namespace

HRESULT cDevice::SetVertexShader(DWORD handle)
{
    if (handle == m_fvf) return D3D_OK;
    // The kind of handle decides which table must know it. An unknown one is refused before
    // anything changes, so the current shader or format stays in use.
    const bool known = cShaderTable::IsShaderHandle(handle) ? m_shaders.Vertex(handle) != nullptr
                                                            : m_vertexArrays.Layout(handle) != nullptr;
    if (!known) return D3DERR_INVALIDCALL;
    m_fvf = handle;
    // Both the program and the vertex array depend on m_fvf, and PrepareDraw looks both up again
    // under this one flag.
    m_programDirty = true;
    return D3D_OK;
}

HRESULT cDevice::GetVertexShader(DWORD* handle)
{
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = m_fvf;
    return D3D_OK;
}

// Only stream 0 is supported. The buffer and stride are just remembered here; GL learns of them in
// BindVertices at the next draw.
HRESULT cDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride)
{
    if (stream != 0) return D3DERR_INVALIDCALL;
    m_stream = cRef<cVertexBuffer>(static_cast<cVertexBuffer*>(buffer));
    m_streamStride = stride;
    return D3D_OK;
}

HRESULT cDevice::SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertexIndex)
{
    m_indices = cRef<cIndexBuffer>(static_cast<cIndexBuffer*>(indices));
    // Passed to GL with each DrawIndexedPrimitive, so a change needs no dirty flag.
    m_baseVertexIndex = baseVertexIndex;
    return D3D_OK;
}

// Turns the current states into the key that picks a fixed-function program. Fields of features
// that are off keep the values tProgramKey starts with, so changing an unused state does not lead
// to another program.
tProgramKey cDevice::BuildProgramKey()
{
    tProgramKey key;
    key.fvf = m_fvf;
    const DWORD* states = m_renderStates;
    if (states[D3DRS_ALPHATESTENABLE]) key.alphaFunction = states[D3DRS_ALPHAFUNC];
    key.flatShading = states[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    if (states[D3DRS_FOGENABLE])
    {
        // Table (per-pixel) fog is computed per vertex as well.
        const DWORD mode =
            states[D3DRS_FOGTABLEMODE] ? states[D3DRS_FOGTABLEMODE] : states[D3DRS_FOGVERTEXMODE];
        // The table mode wins over the vertex mode when both are set. A value above kFogLinear
        // counts as no fog, and range fog is then left out of the key too.
        key.fog = mode <= kFogLinear ? mode : kFogNone;
        key.rangeFog = key.fog != kFogNone && states[D3DRS_RANGEFOGENABLE];
    }
    key.specular = states[D3DRS_SPECULARENABLE] ? 1 : 0;
    const tVertexLayout* layout = m_vertexArrays.Layout(m_fvf);
    // Without a layout the vertices count as transformed, which keeps blending, generated
    // coordinates and texture transforms out of the key and protects the layout reads below.
    const bool transformed = !layout || layout->transformed;
    // Only the value 1 (one weight between two matrices) turns blending on, and only for a format
    // that carries weights.
    key.vertexBlend = !transformed && layout->blendWeights && states[D3DRS_VERTEXBLEND] == 1;
    BuildLightingKey(key);
    for (DWORD stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage)
    {
        const DWORD* stageStates = m_stageStates[stage];
        // The first stage with a disabled colour operation ends the chain: with stage 1 disabled,
        // stage 2 stays out of the key whatever its states say.
        if (stageStates[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        tStageKey& stageKey = key.stages[stage];
        if (m_textures[stage])
            stageKey.texture = StorageOf(m_textures[stage].Get()).Cube() ? kTextureCube : kTexture2D;
        // One state packs two values: the low 16 bits choose the coordinate set and the bits above
        // choose the generation mode. 0x00020001 gives set 1 and mode 2.
        stageKey.texCoordIndex = stageStates[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        stageKey.texGen = transformed ? 0 : (stageStates[D3DTSS_TEXCOORDINDEX] >> 16) & 0x3;
        stageKey.transformFlags = transformed ? 0 : stageStates[D3DTSS_TEXTURETRANSFORMFLAGS];
        // A set the format does not have gets size 0, which also keeps the index within the
        // layout's sets.
        stageKey.sourceSize = layout && stageKey.texCoordIndex < layout->texCoordSets
                                  ? layout->texCoordSizes[stageKey.texCoordIndex]
                                  : 0;
        FillStageOperations(stage, stageKey);
    }
    return key;
}

void cDevice::FillStageOperations(DWORD stage, tStageKey& stageKey) const
{
    const DWORD* stageStates = m_stageStates[stage];
    stageKey.colourOp = stageStates[D3DTSS_COLOROP];
    stageKey.colourArg1 = stageStates[D3DTSS_COLORARG1];
    stageKey.colourArg2 = stageStates[D3DTSS_COLORARG2];
    stageKey.alphaOp = stageStates[D3DTSS_ALPHAOP];
    stageKey.alphaArg1 = stageStates[D3DTSS_ALPHAARG1];
    stageKey.alphaArg2 = stageStates[D3DTSS_ALPHAARG2];
}

// The program and vertex array come first, since the later steps and the Bind functions work on
// the ones chosen here.
bool cDevice::PrepareDraw()
{
    if (m_programDirty)
    {
        // Cleared even if the lookup finds nothing: m_program is then null, and draws are refused
        // without another search until a state change sets the flag again.
        m_programDirty = false;
        m_program = FindProgram();
        if (m_program) glUseProgram(m_program->name);
        const GLuint vertexArray = CurrentVertexArray();
        if (vertexArray != m_vertexArray)
        {
            m_vertexArray = vertexArray;
            glBindVertexArray(vertexArray);
            // Buffer bindings belong to the vertex array, so the remembered ones do not describe
            // the new array. These values make the next BindVertices and BindIndices call GL.
            m_boundBuffer = m_boundIndexBuffer = ~0u;
        }
    }
    if (!m_program) return false;
    // A block whose upload failed stays dirty, so this draw is refused and the next one tries
    // again.
    if (m_vertexValuesDirty && !UploadVertexValues()) return false;
    if (m_vertexConstantsDirty && !UploadVertexConstants()) return false;
    if (m_pixelValuesDirty) FillPixelValues();
    // Runs even when nothing is dirty, because a program that has just become current may have
    // missed earlier refills.
    GivePixelValues();
    return true;
}

void cDevice::BindVertices(GLuint buffer, GLintptr offset, UINT stride)
{
    if (buffer == m_boundBuffer && offset == m_boundOffset && stride == m_boundStride) return;
    // Changes binding 0 of m_vertexArray by name, so PrepareDraw must have chosen the array before
    // this call.
    glVertexArrayVertexBuffer(m_vertexArray, 0, buffer, offset, GLsizei(stride));
    m_boundBuffer = buffer;
    m_boundOffset = offset;
    m_boundStride = stride;
}

void cDevice::BindIndices(GLuint buffer)
{
    if (buffer == m_boundIndexBuffer) return;
    glVertexArrayElementBuffer(m_vertexArray, buffer);
    m_boundIndexBuffer = buffer;
}

HRESULT cDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    const tPrimitives primitives = Primitives(type, primitiveCount);
    // PrepareDraw stands last, so a call refused for its arguments uploads nothing and leaves the
    // dirty flags alone.
    if (!m_stream || !primitives.vertices || !PrepareDraw()) return D3DERR_INVALIDCALL;
    // The buffer's own offset goes into the binding, so startVertex still counts from the start of
    // the Direct3D buffer.
    BindVertices(m_stream->Buffer(), m_stream->Offset(), m_streamStride);
    glDrawArrays(primitives.mode, GLint(startVertex), GLsizei(primitives.vertices));
    return D3D_OK;
}

HRESULT cDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT, UINT, UINT startIndex, UINT primitiveCount)
{
    const tPrimitives primitives = Primitives(type, primitiveCount);
    if (!m_stream || !m_indices || !primitives.vertices || !PrepareDraw()) return D3DERR_INVALIDCALL;
    BindVertices(m_stream->Buffer(), m_stream->Offset(), m_streamStride);
    BindIndices(m_indices->Buffer());
    // Indices are 16 bits wide, hence the factor 2: startIndex 6 in a buffer at offset 1024 reads
    // from byte 1036. GL adds the base vertex to each index it reads.
    glDrawElementsBaseVertex(primitives.mode, GLsizei(primitives.vertices), GL_UNSIGNED_SHORT,
                             IndexOffset(m_indices->Offset() + GLintptr(startIndex) * 2),
                             GLint(m_baseVertexIndex));
    return D3D_OK;
}

// Drawing from memory leaves stream 0 (and the indices) unset, as on the platform.
HRESULT cDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                 UINT stride)
{
    const tPrimitives primitives = Primitives(type, primitiveCount);
    if (!vertices || !stride || !primitives.vertices || !PrepareDraw()) return D3DERR_INVALIDCALL;
    m_stream = {};
    // The binding starts at the copied data, so the draw below begins at vertex 0. Two listed
    // triangles with a stride of 24 copy 6 * 24 = 144 bytes.
    const GLintptr offset = m_ring.Push(vertices, primitives.vertices * stride);
    if (offset == cStreamRing::kFailed) return D3DERR_OUTOFVIDEOMEMORY;
    BindVertices(m_ring.Buffer(), offset, stride);
    glDrawArrays(primitives.mode, 0, GLsizei(primitives.vertices));
    return D3D_OK;
}

HRESULT cDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                        UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                        const void* vertices, UINT stride)
{
    const tPrimitives primitives = Primitives(type, primitiveCount);
    if (!indices || !vertices || !stride || indexFormat != D3DFMT_INDEX16 || !primitives.vertices ||
        !PrepareDraw())
        return D3DERR_INVALIDCALL;
    m_stream = {};
    m_indices = {};
    // Indices count from the start of the caller's vertices, not from minIndex, so the vertices
    // before minIndex are copied too: minIndex 4, vertexCount 8 and stride 20 make 240 bytes.
    const UINT vertexBytes = (minIndex + vertexCount) * stride, indexBytes = primitives.vertices * 2;
    // Vertices and indices are both bound from the ring's one current buffer. Reserving room for
    // the two together keeps the second push from starting the ring over and dropping the store
    // that holds the vertices.
    m_ring.Reserve(vertexBytes + indexBytes + 8);
    const GLintptr vertexOffset = m_ring.Push(vertices, vertexBytes);
    const GLintptr indexOffset = m_ring.Push(indices, indexBytes);
    if (vertexOffset == cStreamRing::kFailed || indexOffset == cStreamRing::kFailed)
        return D3DERR_OUTOFVIDEOMEMORY;
    BindVertices(m_ring.Buffer(), vertexOffset, stride);
    BindIndices(m_ring.Buffer());
    // No base vertex is needed, as the vertex binding already points at the vertex that index 0
    // means.
    glDrawElements(primitives.mode, GLsizei(primitives.vertices), GL_UNSIGNED_SHORT,
                   IndexOffset(indexOffset));
    return D3D_OK;
}
} // namespace platform::d3d8
