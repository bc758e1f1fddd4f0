#include "sample_content.h"

#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"

#include <filesystem>

namespace
{
constexpr int kAppChannel = 4;

// The first two draw screen-space sprites over everything, blended by the texture's alpha: the panel
// over one white texel, the glyphs over the font's coverage texture. The bar's shader writes depth
// (at the near plane), so that depth of field can tell the bar from the background.
constexpr char kShaderScripts[] =
    "function ConsoleShader() BeginShader(); ZWriteDisable(); FogDisable(); ZFunc(SHADER_ALWAYS); "
    "BufferType(SHADER_MESH); Cull(SHADER_NONE); BeginStage(); Texture(\"Textures/TriangleShader.tga\"); "
    "ColorGen(SHADER_VERTEX_COLOR); EndStage(); BeginBlend(SHADER_BLEND); EndBlend(); EndShader(); end;"
    "function FontShader() BeginShader(); ZWriteDisable(); FogDisable(); ZFunc(SHADER_ALWAYS); "
    "BufferType(SHADER_MESH); Cull(SHADER_NONE); BeginStage(); Texture(\"Textures/fontsmall.tga\"); "
    "NoMipMap(); AlphaSource(); AddressMode(SHADER_CLAMP); ColorGen(SHADER_VERTEX_COLOR); "
    "EndStage(); BeginBlend(SHADER_BLEND); EndBlend(); EndShader(); end;"
    "function BarShader() BeginShader(); FogDisable(); ZFunc(SHADER_ALWAYS); BufferType(SHADER_MESH); "
    "Cull(SHADER_NONE); BeginStage(); Texture(\"Textures/TriangleShader.tga\"); "
    "ColorGen(SHADER_VERTEX_COLOR); "
    "EndStage(); EndShader(); end;"
    // The viewed character's makeup: head and body lit in the instance's colour, the prop pre-lit.
    "function HeroLit() BeginShader(); FogDisable(); BeginStage(); Texture(\"Textures/TriangleShader.tga\"); "
    "ColorGen(SHADER_VERTEX_LIGHT); EndStage(); EndShader(); end;"
    "function hero_head() HeroLit(); end; function hero_body() HeroLit(); end;"
    "function hero_prop() BeginShader(); FogDisable(); Cull(SHADER_NONE); BeginStage(); "
    "Texture(\"Textures/TriangleShader.tga\"); ColorGen(SHADER_VERTEX_COLOR); EndStage(); EndShader(); end;";

// The built-in line, triangle and mesh shaders modulate the vertex colour with this texture:
// one white texel.
void GenerateShaderTexture(const std::filesystem::path& dataFolder)
{
    const std::filesystem::path path = dataFolder / "Textures" / "TriangleShader.tga";
    std::error_code error;
    if (std::filesystem::exists(path, error)) return;
    std::filesystem::create_directories(path.parent_path(), error);
    const unsigned white = 0xFFFFFFFFu;
    cTexture::SaveTga(path.string().c_str(), 1, 1, &white);
}
} // namespace

void PrepareSampleContent(const char* dataFolder)
{
    GenerateShaderTexture(dataFolder);
#ifdef VORZ_SAMPLE_CONTENT
    std::error_code error;
    if (std::filesystem::is_directory(VORZ_SAMPLE_CONTENT, error))
    {
        fileManager->AddHomeDirectory(VORZ_SAMPLE_CONTENT, 0);
        return;
    }
#endif
    cDebugSystem::SendToLog(kAppChannel, "No generated content: the sample draws no text and no character\n");
}

std::string SampleContentFolder()
{
#ifdef VORZ_SAMPLE_CONTENT
    return VORZ_SAMPLE_CONTENT;
#else
    return {};
#endif
}

int DefineSampleShaders()
{
    return shaderManager ? shaderManager->ExecuteBuffer(kShaderScripts) : 0;
}
