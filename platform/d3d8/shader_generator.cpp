// GLSL generated from program keys. Positions: screen positions (XYZRHW) are mapped to the
// viewport so that Direct3D's pixel centres (at integer coordinates) land on GL's (at .5);
// other positions go through world x view x projection, flipped to Direct3D's downward y and
// moved by the same half pixel. Texture stage 0 modulates the diffuse colour by the texture and
// takes the texture's alpha, Direct3D's default stage operations.
#include "d3d8/program_key.h"

#include "d3d8/vertex_format.h"

#include <string>

namespace platform::d3d8
{
namespace
{
std::string Number(UINT value)
{
    return std::to_string(value);
}

// The varyings shared by both stages.
std::string Interface(const tVertexLayout& layout, const char* direction)
{
    std::string text = std::string(direction) + " vec4 vDiffuse;\n";
    if (layout.texCoordSets)
        text += std::string(direction) + " vec4 vTexCoord[" + Number(layout.texCoordSets) + "];\n";
    return text;
}

std::string PositionCode(const tVertexLayout& layout)
{
    if (layout.transformed)
        return "uniform vec4 uPositionScale;\n"
               "uniform vec4 uPositionOffset;\n"
               "void Position()\n{\n"
               "    float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;\n"
               "    gl_Position = vec4((inPosition.xyz * uPositionScale.xyz + uPositionOffset.xyz) * w, w);\n"
               "}\n";
    return "uniform mat4 uWorldViewProjection;\n"
           "uniform vec4 uClipAdjust;\n"
           "void Position()\n{\n"
           "    vec4 clip = uWorldViewProjection * vec4(inPosition.xyz, 1.0);\n"
           "    gl_Position = vec4(clip.xy * uClipAdjust.xy + clip.w * uClipAdjust.zw, clip.zw);\n"
           "}\n";
}

std::string TexCoord(const tVertexLayout& layout, DWORD set)
{
    return set < layout.texCoordSets ? "vTexCoord[" + Number(set) + "]" : std::string("vec4(0.0)");
}

std::string SamplerType(DWORD texture)
{
    return texture == kTextureCube ? "samplerCube" : "sampler2D";
}

std::string Sample(const tProgramKey& key, const tVertexLayout& layout, UINT stage)
{
    const tStageKey& stageKey = key.stages[stage];
    const std::string coordinates = TexCoord(layout, stageKey.texCoordIndex);
    const std::string swizzle = stageKey.texture == kTextureCube ? ".xyz" : ".xy";
    return "texture(uTexture" + Number(stage) + ", " + coordinates + swizzle + ")";
}
} // namespace

std::string GenerateVertexShader(const tProgramKey& key, const tVertexLayout& layout)
{
    std::string text = "#version 450 core\n";
    text += "layout(location = " + Number(kPositionLocation) + ") in vec4 inPosition;\n";
    if (key.fvf & D3DFVF_DIFFUSE)
        text += "layout(location = " + Number(kDiffuseLocation) + ") in vec4 inDiffuse;\n";
    for (UINT set = 0; set < layout.texCoordSets; ++set)
        text += "layout(location = " + Number(kTexCoordLocation + set) + ") in vec4 inTexCoord" +
                Number(set) + ";\n";
    text += Interface(layout, "out");
    text += PositionCode(layout);
    text += "void main()\n{\n    Position();\n";
    text += key.fvf & D3DFVF_DIFFUSE ? "    vDiffuse = inDiffuse;\n" : "    vDiffuse = vec4(1.0);\n";
    for (UINT set = 0; set < layout.texCoordSets; ++set)
        text += "    vTexCoord[" + Number(set) + "] = inTexCoord" + Number(set) + ";\n";
    return text + "}\n";
}

std::string GenerateFragmentShader(const tProgramKey& key, const tVertexLayout& layout)
{
    std::string text = "#version 450 core\n";
    text += Interface(layout, "in");
    text += "layout(location = 0) out vec4 outColour;\n";
    const tStageKey& stage0 = key.stages[0];
    if (stage0.texture != kNoTexture)
        text += "layout(binding = 0) uniform " + SamplerType(stage0.texture) + " uTexture0;\n";
    text += "void main()\n{\n    vec4 current = vDiffuse;\n";
    if (stage0.texture != kNoTexture)
        text += "    vec4 texel = " + Sample(key, layout, 0) +
                ";\n"
                "    current = vec4(texel.rgb * current.rgb, texel.a);\n";
    return text + "    outColour = current;\n}\n";
}
} // namespace platform::d3d8
