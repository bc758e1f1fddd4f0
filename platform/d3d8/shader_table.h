// A device's vertex and pixel shaders by handle. Handles are odd and never reused: bit 0 of a
// vertex format code is reserved, so a vertex shader handle never equals one, and a deleted
// handle never names a later shader.
#pragma once

#include "d3d8/shader_program.h"
#include "d3d8/vertex_declaration.h"

#include <unordered_map>

namespace platform::d3d8
{
struct tVertexShader
{
    tShaderProgram program;
    tVertexDeclaration declaration;
    GLuint vertexArray = 0;
};

struct tPixelShader
{
    tShaderProgram program;
};

class cShaderTable
{
public:
    cShaderTable() = default;
    ~cShaderTable();
    cShaderTable(const cShaderTable&) = delete;
    cShaderTable& operator=(const cShaderTable&) = delete;

    static bool IsShaderHandle(DWORD handle) { return handle & 1; }

    // D3DERR_INVALIDCALL after a log line for a malformed or untranslatable declaration or stream.
    HRESULT CreateVertex(const DWORD* declaration, const DWORD* function, DWORD* handle);
    HRESULT CreatePixel(const DWORD* function, DWORD* handle);
    // False for handles that name no shader.
    bool DeleteVertex(DWORD handle);
    bool DeletePixel(DWORD handle);

    const tVertexShader* Vertex(DWORD handle) const;
    const tPixelShader* Pixel(DWORD handle) const;

private:
    DWORD NextHandle();

    std::unordered_map<DWORD, tVertexShader> m_vertexShaders;
    std::unordered_map<DWORD, tPixelShader> m_pixelShaders;
    DWORD m_serial = 0;
};
} // namespace platform::d3d8
