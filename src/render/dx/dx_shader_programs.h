// The device's vertex- and pixel-shader program calls and the shader assembler, in one place.
// The stand-in device draws with fixed function only for now: pixel shader 0 (fixed function) is
// accepted, every program call fails with D3DERR_NOTAVAILABLE, so callers take their failure paths.
#pragma once

#include "d3d8/d3d8.h"

#include <vector>

platform::HRESULT DXSetPixelShader(platform::IDirect3DDevice8* device, platform::DWORD handle);
platform::HRESULT DXCreatePixelShader(platform::IDirect3DDevice8* device, const platform::DWORD* tokens,
                                      platform::DWORD* handle);
platform::HRESULT DXDeletePixelShader(platform::IDirect3DDevice8* device, platform::DWORD handle);
platform::HRESULT DXCreateVertexShader(platform::IDirect3DDevice8* device, const platform::DWORD* declaration,
                                       const platform::DWORD* tokens, platform::DWORD* handle,
                                       platform::DWORD usage);
platform::HRESULT DXDeleteVertexShader(platform::IDirect3DDevice8* device, platform::DWORD handle);
// Shader assembly text to tokens.
platform::HRESULT DXAssembleShader(const char* text, platform::UINT size,
                                   std::vector<platform::DWORD>& tokens);
