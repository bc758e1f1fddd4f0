#include "sample_terrain.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/shader_manager.h"
#include "quorblet/terrain.h"
#include "quorblet/texture.h"

#include <filesystem>

namespace
{
constexpr int kAppChannel = 4;
constexpr const char* kCommand = "terrain";

void ToggleTerrain()
{
    cBspTree::drawTerrain = !cBspTree::drawTerrain;
    if (console) console->Print("terrain %s", cBspTree::drawTerrain ? "drawn" : "hidden");
}
} // namespace

namespace sample_terrain
{
bool Attach(const mapbuilder::tDescription& description, cBspTree& built)
{
    if (!description.hasTerrain) return true;
    std::unique_ptr<cTerrain> terrain = mapbuilder::BuildTerrain(description.terrain);
    if (!terrain)
    {
        cDebugSystem::SendToLog(kAppChannel, "The level's terrain was not built\n");
        return false;
    }
    built.SetTerrain(std::move(terrain));
    return true;
}

void DefineShader(const std::string& dataFolder)
{
    const std::filesystem::path folder = std::filesystem::path(dataFolder) / "Textures" / "Level";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    cTexture::SaveTga((folder / "ground.tga").string().c_str(), 1, 1, &kGroundColour);
    if (shaderManager)
        shaderManager->ExecuteBuffer(
            "function DefaultTerrainShader() BeginShader(); BufferType(SHADER_MESH); Cull(SHADER_NONE); "
            "FogDisable(); BeginStage(); "
            "Texture(\"Textures/Level/ground.tga\"); EndStage(); EndShader(); end;");
}

void AddCommands()
{
    if (console) console->AddStaticFunc(kCommand, &ToggleTerrain);
}

void RemoveCommands()
{
    cBspTree::drawTerrain = 1;
    if (console) console->RemoveSlot(kCommand);
}
} // namespace sample_terrain
