/*
 * Assembles shader text through D3DX and copies the result into the caller's vector, which is
 * emptied first so that a failure leaves no old tokens; the D3DX buffer is released on both
 * outcomes.
 */
#include "render/dx/dx_shader_assembly.h"

#include "d3dx8/d3dx8.h"

using namespace platform;

HRESULT DXAssembleShader(const char* text, UINT size, std::vector<DWORD>& tokens)
{
    tokens.clear();
    if (!text || !size) return D3DERR_INVALIDCALL;
    ID3DXBuffer* shader = nullptr;
    const HRESULT result = D3DXAssembleShader(text, size, 0, nullptr, &shader, nullptr);
    if (result == D3D_OK && shader)
    {
        const auto* first = static_cast<const DWORD*>(shader->GetBufferPointer());
        tokens.assign(first, first + shader->GetBufferSize() / sizeof(DWORD));
    }
    if (shader) shader->Release();
    return result;
}
