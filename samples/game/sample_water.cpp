#include "sample_water.h"

#include "quorblet/console.h"
#include "quorblet/render_pipeline_interfaces.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"

#include <filesystem>

namespace
{
constexpr const char* kCommand = "reflection";

// The first stage is the surface's normal map (flat: the reflection is not bent), the second its
// environment image (the pool's colour). Both passes draw as they are: the normal map, then the
// reflection over it, or without reflection the environment. The surface keeps still.
constexpr uint32_t kFlatNormal = 0xFF8080FFu;
constexpr char kShader[] =
    "function SampleWater() BeginShader(); BeginPipeline('PertRR'); "
    "BeginStage(); Texture(\"Textures/Level/water_normal.tga\"); EndStage(); "
    "BeginStage(); Texture(\"Textures/Level/water.tga\"); EndStage(); "
    "DrawingState(0, 1); "                                                         // reflect
    "DrawingState(2, SHADER_ONE); DrawingState(3, SHADER_ZERO); "                  // pass 0 blend
    "DrawingState(6, SHADER_ONE); DrawingState(7, SHADER_ZERO); "                  // pass 1 blend
    "SetParam(8, 0); SetParam(11, 0); SetParam(19, 0); SetParam(22, 0); "          // no bumps
    "SetParam(27, 0); SetParam(28, 0); SetParam(29, 0); "                          // no wave
    "EndPipeline(); EndShader(); end;";

void SetReflection(int on)
{
    cPipelineInterfacePertRR::m_bUseReflection = on ? 1 : 0;
    if (console) console->Print("reflection %s", on ? "on" : "off");
}
} // namespace

namespace sample_water
{
const char kPoolLine[] = "water 0 0 18 20 0.5 26 3 surface=Levels/pool.skin shader=SampleWater\n";

bool WriteSurfaces(const mapbuilder::tDescription& description, const std::string& mapPath)
{
    return mapbuilder::WriteWaterSurfaceSkins(description, std::filesystem::path(mapPath).parent_path());
}

void DefineShader(const std::string& dataFolder)
{
    const std::filesystem::path folder = std::filesystem::path(dataFolder) / "Textures" / "Level";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    cTexture::SaveTga((folder / "water.tga").string().c_str(), 1, 1, &kPoolColour);
    cTexture::SaveTga((folder / "water_normal.tga").string().c_str(), 1, 1, &kFlatNormal);
    if (shaderManager) shaderManager->ExecuteBuffer(kShader);
}

void AddCommands()
{
    if (console) console->AddStaticFunc(kCommand, &SetReflection);
}

void RemoveCommands()
{
    cPipelineInterfacePertRR::m_bUseReflection = 1;
    if (console) console->RemoveSlot(kCommand);
}
} // namespace sample_water
