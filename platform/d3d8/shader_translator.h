// Checked vs/ps 1.x programs as GLSL. Vertex programs read their inputs at the locations of
// their input registers and the constants c0..c95 from the vertex constants block (binding 1);
// they write the same varyings the fixed-function fragment programs read (colours, fog factor
// and eight coordinate sets), so a vertex program also runs with the fixed pixel pipeline. Pixel
// programs sample stage N's texture at the coordinate set of that stage, keep every value in
// [-1, 1] as the platform's 1.x pixel pipelines do, read c0..c7 from plain uniforms and end
// with the alpha test and fog.
#pragma once

#include "d3d8/program_key.h"
#include "d3d8/shader_program.h"

#include <string>

namespace platform::d3d8
{
// The shader constants as the programs read them: one vec4 per register.
struct tShaderConstants
{
    float vertex[kVertexConstants][4];
    float pixel[kPixelConstants][4];
};

std::string TranslateVertexShader(const tShaderProgram& program, const tProgramKey& key);
std::string TranslatePixelShader(const tShaderProgram& program, const tProgramKey& key);
} // namespace platform::d3d8
