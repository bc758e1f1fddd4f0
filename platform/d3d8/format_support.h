// Which formats the device accepts for each use: display modes, back buffers, textures, render
// targets and depth surfaces. The answers of the Direct3D object's Check calls.
#pragma once

#include "d3d8/d3d8_constants.h"

namespace platform::d3d8
{
bool IsDisplayFormat(D3DFORMAT format);
// A back buffer of that format shown in a display of the other.
bool IsBackBufferFormat(D3DFORMAT display, D3DFORMAT backBuffer);
bool IsDepthFormat(D3DFORMAT format);
// D3D_OK when a resource of that type, format and usage can be created; D3DERR_NOTAVAILABLE else.
HRESULT CheckResourceFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format);
} // namespace platform::d3d8
