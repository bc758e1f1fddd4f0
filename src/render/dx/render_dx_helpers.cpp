// cRenderDX: resource creation and drawing wrapped with the counts of live objects and the
// triangle statistics.
#include "render/dx/render_dx.h"

#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "render/dx/dx_shader_assembly.h"

#include <vector>

using namespace platform;

namespace
{
// Forwards resource and draw calls to the Direct3D 8 device while keeping the renderer's own
// bookkeeping. Create and draw calls ask NoDevice first and answer D3DERR_INVALIDCALL when there
// is no device. Shader and buffer creation then raises a live count on success, and the draw calls
// add to a triangle total before passing on. The two loaders sit on top: a file is read whole,
// assembled into tokens and handed to the create methods, so loaded shaders are counted as well.
// Counted objects must go back through the matching Delete method, or the counts drift.
constexpr DWORD kNoShader = DWORD(-1);

// Counts a buffer among the live ones only when it was made.
template <class Buffer> HRESULT CountCreated(HRESULT result, Buffer* const* buffer, int& live)
{
    // The address of the caller's pointer is passed, so *buffer is read here after the device call
    // has filled it in.
    if (Succeeded(result) && *buffer) ++live;
    return result;
}

// The whole file through the file system; empty when it cannot be read.
std::vector<char> ReadWholeFile(const char* path)
{
    std::vector<char> text;
    if (!fileManager || !path) return text;
    cFile* file = fileManager->Open(const_cast<char*>(path), 0x101);
    if (!file) return text;
    text.resize(size_t(file->GetSize()));
    // A short read throws the text away, so the caller gets the whole file or nothing. A file of
    // zero length gives the same empty result as a failed read.
    if (file->Read(text.data(), int64_t(text.size())) != int64_t(text.size())) text.clear();
    fileManager->Close(file);
    return text;
}
} // namespace

HRESULT cRenderDX::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                 D3DPOOL pool, IDirect3DTexture8** texture)
{
    // Without a device *texture is left as it was, so a caller should test the result rather than
    // the pointer.
    if (NoDevice("CreateTexture")) return D3DERR_INVALIDCALL;
    const HRESULT result = m_d3dd->CreateTexture(width, height, levels, usage, format, pool, texture);
    if (Failed(result))
        cDebugSystem::SendToLog(
            0, "CreateTexture Failed ! Width %d Height %d Levels: %d Usage: %d Format: %d Pool: %d\n",
            int(width), int(height), int(levels), int(usage), int(format), int(pool));
    return result;
}

// Works as CreateTexture does, with one edge length for the square faces. Neither kind of texture
// enters a live count here.
HRESULT cRenderDX::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, IDirect3DCubeTexture8** texture)
{
    if (NoDevice("CreateCubeTexture")) return D3DERR_INVALIDCALL;
    const HRESULT result = m_d3dd->CreateCubeTexture(edgeLength, levels, usage, format, pool, texture);
    if (Failed(result))
        cDebugSystem::SendToLog(0, "CreateCubeTexture EdgeLength %d Levels %d Usage %d Format %d Pool %d\n",
                                int(edgeLength), int(levels), int(usage), int(format), int(pool));
    return result;
}

HRESULT cRenderDX::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                        UINT startIndex, UINT primitiveCount)
{
    if (NoDevice("DrawIndexedPrimitive")) return D3DERR_INVALIDCALL;
    // Added before the device answers, so a refused draw is in the total too.
    m_nTnlTrianglesCount += int(primitiveCount);
    return m_d3dd->DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount);
}

HRESULT cRenderDX::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                          UINT primitiveCount, const void* indices, const void* vertices,
                                          UINT stride)
{
    if (NoDevice("DrawIndexedPrimitiveUP")) return D3DERR_INVALIDCALL;
    // Geometry from system memory goes to its own total, apart from what is drawn out of device
    // buffers.
    m_nSystemTrianglesCount += int(primitiveCount);
    // The index format is fixed, so the void pointer must lead to 16-bit indices.
    return m_d3dd->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount, indices,
                                          D3DFMT_INDEX16, vertices, stride);
}

HRESULT cRenderDX::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    if (NoDevice("DrawPrimitive")) return D3DERR_INVALIDCALL;
    m_nTnlTrianglesCount += int(primitiveCount);
    return m_d3dd->DrawPrimitive(type, startVertex, primitiveCount);
}

HRESULT cRenderDX::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                   UINT stride)
{
    if (NoDevice("DrawPrimitiveUP")) return D3DERR_INVALIDCALL;
    m_nSystemTrianglesCount += int(primitiveCount);
    return m_d3dd->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
}

HRESULT cRenderDX::CreatePixelShader(const DWORD* tokens, DWORD* handle)
{
    // A missing device takes the same path as a failed call: *handle is written either way, so it
    // must not be null.
    const HRESULT result =
        NoDevice("CreatePixelShader") ? D3DERR_INVALIDCALL : m_d3dd->CreatePixelShader(tokens, handle);
    // The marker is the value DeletePixelShader turns away, so deleting a handle that failed to be
    // made does not disturb the count.
    if (Failed(result))
        *handle = kNoShader;
    else
        ++m_nPixelShaders;
    return result;
}

HRESULT cRenderDX::DeletePixelShader(DWORD handle)
{
    if (handle == kNoShader || NoDevice("DeletePixelShader")) return D3DERR_INVALIDCALL;
    // Lowered before the device answers, so a handle must be deleted once: a second call would
    // take another one off.
    --m_nPixelShaders;
    return m_d3dd->DeletePixelShader(handle);
}

// Keeps the contract of CreatePixelShader, with a count of its own.
HRESULT cRenderDX::CreateVertexShader(const DWORD* declaration, const DWORD* tokens, DWORD* handle,
                                      DWORD usage)
{
    const HRESULT result = NoDevice("CreateVertexShader")
                               ? D3DERR_INVALIDCALL
                               : m_d3dd->CreateVertexShader(declaration, tokens, handle, usage);
    if (Failed(result))
        *handle = kNoShader;
    else
        ++m_nVertexShaders;
    return result;
}

HRESULT cRenderDX::DeleteVertexShader(DWORD handle)
{
    if (handle == kNoShader || NoDevice("DeleteVertexShader")) return D3DERR_INVALIDCALL;
    --m_nVertexShaders;
    return m_d3dd->DeleteVertexShader(handle);
}

HRESULT cRenderDX::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                      IDirect3DVertexBuffer8** buffer)
{
    if (NoDevice("CreateVertexBuffer")) return D3DERR_INVALIDCALL;
    // Success alone does not count a buffer, the pointer must be set as well: DeleteVertexBuffer
    // skips null and could not take such a buffer off again.
    return CountCreated(m_d3dd->CreateVertexBuffer(length, usage, fvf, pool, buffer), buffer,
                        m_nVertexBuffers);
}

HRESULT cRenderDX::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DIndexBuffer8** buffer)
{
    if (NoDevice("CreateIndexBuffer")) return D3DERR_INVALIDCALL;
    return CountCreated(m_d3dd->CreateIndexBuffer(length, usage, format, pool, buffer), buffer,
                        m_nIndexBuffers);
}

// The count follows calls to this method, not the COM reference count. A buffer that is also held
// elsewhere leaves the count while it still exists.
void cRenderDX::DeleteVertexBuffer(IDirect3DVertexBuffer8* buffer)
{
    if (!buffer) return;
    --m_nVertexBuffers;
    buffer->Release();
}

void cRenderDX::DeleteIndexBuffer(IDirect3DIndexBuffer8* buffer)
{
    if (!buffer) return;
    --m_nIndexBuffers;
    buffer->Release();
}

// Failure at any step gives 0, unlike CreateVertexShader, which marks failure with DWORD(-1) in
// the handle. A caller tests for 0 and must not pass it to DeleteVertexShader, which filters out
// just DWORD(-1).
DWORD cRenderDX::LoadVertexShader(const char* path, const DWORD* declaration)
{
    const std::vector<char> text = ReadWholeFile(path);
    // Covers a null path, an unreadable file and an empty one, so the assembler does not get a
    // zero length.
    if (text.empty()) return 0;
    std::vector<DWORD> tokens;
    if (Failed(DXAssembleShader(text.data(), UINT(text.size()), tokens))) return 0;
    DWORD handle = 0;
    return Succeeded(CreateVertexShader(declaration, tokens.data(), &handle, 0)) ? handle : 0;
}

// Takes the same steps as LoadVertexShader without a declaration, and gives the same 0 on failure.
DWORD cRenderDX::LoadPixelShader(const char* path)
{
    const std::vector<char> text = ReadWholeFile(path);
    if (text.empty()) return 0;
    std::vector<DWORD> tokens;
    if (Failed(DXAssembleShader(text.data(), UINT(text.size()), tokens))) return 0;
    DWORD handle = 0;
    return Succeeded(CreatePixelShader(tokens.data(), &handle)) ? handle : 0;
}
