// Vertex declarations of programmable vertex shaders: stream 0 read into input registers by
// type, with skipped dwords between them, and the vertex array that feeds them (attribute
// location = input register number).
#pragma once

#include "d3d8/shader_tokens.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <string>
#include <vector>

namespace platform::d3d8
{
struct tDeclaredInput
{
    DWORD inputRegister;
    D3DVSDT_TYPE type;
    UINT offset; // bytes from the start of the vertex
};

struct tVertexDeclaration
{
    std::vector<tDeclaredInput> inputs;
    UINT size = 0; // bytes the declaration covers
};

// Reads at most count tokens. False with a reason for anything but stream 0 loads and skips
// ended by the end token: other streams, tessellation, constant loads, unknown types, registers
// beyond v15 or loaded twice.
bool DecodeDeclaration(const DWORD* tokens, size_t count, tVertexDeclaration& declaration,
                       std::string& error);

// A vertex array object reading the declaration from binding 0 (the device binds stream 0 there).
GLuint CreateVertexArray(const tVertexDeclaration& declaration);
} // namespace platform::d3d8
