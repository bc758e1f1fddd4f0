// Shader-program calls until the device takes programs.
#include "render/dx/dx_shader_programs.h"

using namespace platform;

HRESULT DXSetPixelShader(IDirect3DDevice8* device, DWORD handle)
{
    // The handle is not forwarded; 0 simply reports success.
    if (!device) return D3DERR_INVALIDCALL;
    return handle == 0 ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT DXCreatePixelShader(IDirect3DDevice8* device, const DWORD* tokens, DWORD* handle)
{
    // Bad arguments are told apart from missing support. The handle is not written, so callers
    // must not read it after the failure.
    if (!device || !tokens || !handle) return D3DERR_INVALIDCALL;
    return D3DERR_NOTAVAILABLE;
}

HRESULT DXDeletePixelShader(IDirect3DDevice8* device, DWORD)
{
    return device ? D3DERR_NOTAVAILABLE : D3DERR_INVALIDCALL;
}

HRESULT DXCreateVertexShader(IDirect3DDevice8* device, const DWORD* declaration, const DWORD* tokens,
                             DWORD* handle, DWORD)
{
    // Tokens may be null: in Direct3D 8 that asks for fixed-function processing with the given
    // declaration.
    if (!device || !declaration || !handle) return D3DERR_INVALIDCALL;
    (void)tokens;
    return D3DERR_NOTAVAILABLE;
}

HRESULT DXDeleteVertexShader(IDirect3DDevice8* device, DWORD)
{
    return device ? D3DERR_NOTAVAILABLE : D3DERR_INVALIDCALL;
}

HRESULT DXAssembleShader(const char* text, UINT size, std::vector<DWORD>& tokens)
{
    // Cleared before the arguments are checked, so old tokens do not survive a failed call.
    tokens.clear();
    return text && size ? D3DERR_NOTAVAILABLE : D3DERR_INVALIDCALL;
}
