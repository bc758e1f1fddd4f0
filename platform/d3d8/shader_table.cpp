// Creating, finding and deleting shaders.
#include "d3d8/shader_table.h"

#include "quorblet/debug_system.h"

namespace platform::d3d8
{
namespace
{
// Turns the shader streams given to the device into decoded programs kept under odd handles.
// Creation decodes into a local first; the handle is taken and the maps change only after that
// succeeds, so a refused call leaves the table and the caller's handle untouched. Decoding
// failures are logged here, while a null handle pointer returns the same error silently. Each
// vertex shader also owns a GL vertex array, freed on deletion or with the table.
HRESULT Refuse(const char* call, const std::string& reason)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "%s refused: %s\n", call, reason.c_str());
    return D3DERR_INVALIDCALL;
}
} // namespace

cShaderTable::~cShaderTable()
{
    for (auto& [handle, shader] : m_vertexShaders)
        glDeleteVertexArrays(1, &shader.vertexArray);
}

DWORD cShaderTable::NextHandle()
{
    // Both shader kinds draw on this one counter: serials 0, 1, 2 give handles 1, 3, 5, and 0 is
    // not handed out.
    return m_serial++ << 1 | 1;
}

HRESULT cShaderTable::CreateVertex(const DWORD* declaration, const DWORD* function, DWORD* handle)
{
    if (!handle) return D3DERR_INVALIDCALL;
    tVertexShader shader;
    std::string error;
    if (!DecodeDeclaration(declaration, kMaxShaderTokens, shader.declaration, error))
        return Refuse("CreateVertexShader", "declaration: " + error);
    // The stream has no length of its own: it is read up to its end token.
    if (!function) return Refuse("CreateVertexShader", "fixed-function declarations are not taken");
    if (!DecodeShader(function, kMaxShaderTokens, kVertexStage, shader.program, error))
        return Refuse("CreateVertexShader", error);
    // Made after both decodes, because the local shader would not free the array on an early
    // return.
    shader.vertexArray = CreateVertexArray(shader.declaration);
    *handle = NextHandle();
    m_vertexShaders.emplace(*handle, std::move(shader));
    return D3D_OK;
}

HRESULT cShaderTable::CreatePixel(const DWORD* function, DWORD* handle)
{
    if (!handle) return D3DERR_INVALIDCALL;
    tPixelShader shader;
    std::string error;
    if (!DecodeShader(function, kMaxShaderTokens, kPixelStage, shader.program, error))
        return Refuse("CreatePixelShader", error);
    *handle = NextHandle();
    m_pixelShaders.emplace(*handle, std::move(shader));
    return D3D_OK;
}

bool cShaderTable::DeleteVertex(DWORD handle)
{
    auto found = m_vertexShaders.find(handle);
    if (found == m_vertexShaders.end()) return false;
    glDeleteVertexArrays(1, &found->second.vertexArray);
    m_vertexShaders.erase(found);
    return true;
}

bool cShaderTable::DeletePixel(DWORD handle)
{
    return m_pixelShaders.erase(handle) != 0;
}

const tVertexShader* cShaderTable::Vertex(DWORD handle) const
{
    // Later insertions do not move map elements, so the pointer holds until this shader is
    // deleted.
    auto found = m_vertexShaders.find(handle);
    return found == m_vertexShaders.end() ? nullptr : &found->second;
}

const tPixelShader* cShaderTable::Pixel(DWORD handle) const
{
    auto found = m_pixelShaders.find(handle);
    return found == m_pixelShaders.end() ? nullptr : &found->second;
}
} // namespace platform::d3d8
