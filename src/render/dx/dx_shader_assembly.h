// Shader assembly text to the token stream the device's CreateVertexShader/CreatePixelShader take.
#pragma once

#include "d3d8/d3d8.h"

#include <vector>

// D3D_OK with the tokens, or the assembler's failure (logged by the assembler) with none.
platform::HRESULT DXAssembleShader(const char* text, platform::UINT size,
                                   std::vector<platform::DWORD>& tokens);
