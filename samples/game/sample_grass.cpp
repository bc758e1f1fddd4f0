/*
 * Sets up the level's grass in stages: Attach while the level file is being built, DefineShader
 * before loading, Update as the game runs. The on/off state is the static cBspTree::drawGrass,
 * which the console command flips and RemoveCommands restores.
 */
#include "sample_grass.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/console.h"
#include "quorblet/shader_manager.h"
#include "quorblet/terrain_grass.h"
#include "quorblet/texture.h"

#include <filesystem>

namespace
{
constexpr const char* kCommand = "grass";

void ToggleGrass()
{
    cBspTree::drawGrass = !cBspTree::drawGrass;
    if (console) console->Print("grass %s", cBspTree::drawGrass ? "drawn" : "hidden");
}
} // namespace

namespace sample_grass
{
bool Attach(const mapbuilder::tDescription& description, cBspTree& built, const std::string& mapPath)
{
    // Without terrain or a grass line there is nothing to write, which counts as success, so the
    // caller goes on building.
    if (!description.hasTerrain || !description.hasGrass) return true;
    // Two levels up from the file: "data/Levels/rooms.bsp" gives "data".
    const std::filesystem::path dataFolder = std::filesystem::path(mapPath).parent_path().parent_path();
    return mapbuilder::AttachGrass(description.grass, built, dataFolder.string());
}

void DefineShader(const std::string& dataFolder)
{
    const std::filesystem::path folder = std::filesystem::path(dataFolder) / "Textures" / "Level";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    cTexture::SaveTga((folder / "blade.tga").string().c_str(), 1, 1, &kBladeColour);
    if (shaderManager)
        shaderManager->ExecuteBuffer(
            "function GrassShader() BeginShader(); BufferType(SHADER_FX); Cull(SHADER_NONE); FogDisable(); "
            "BeginStage(); Texture(\"Textures/Level/blade.tga\"); ColorGen(SHADER_VERTEX_COLOR); EndStage(); "
            "EndShader(); end;");
}

void Update(cBspTree* level, float seconds)
{
    if (level && level->GetGrass()) level->GetGrass()->Update(seconds);
}

void AddCommands()
{
    if (console) console->AddStaticFunc(kCommand, &ToggleGrass);
}

void RemoveCommands()
{
    // drawGrass is static and outlives the level; left off here, it would keep the next level's
    // grass hidden too.
    cBspTree::drawGrass = 1;
    if (console) console->RemoveSlot(kCommand);
}
} // namespace sample_grass
