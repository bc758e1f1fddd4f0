/*
 * Builds the terrain of a described level and supplies the textures and shader scripts it draws
 * with. DefineShader writes small generated images into the data folder and then runs script text
 * naming those files, so it has to come before the level loads its shaders. Attach hands the built
 * terrain to the level, and the console command flips a static drawing flag shared by all levels.
 */
#include "sample_terrain.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/shader_manager.h"
#include "quorblet/terrain.h"
#include "quorblet/texture.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace
{
constexpr int kAppChannel = 4;
constexpr const char* kCommand = "terrain";

void ToggleTerrain()
{
    cBspTree::drawTerrain = !cBspTree::drawTerrain;
    if (console) console->Print("terrain %s", cBspTree::drawTerrain ? "drawn" : "hidden");
}
// Saves the pixels as an image one row high, as wide as the list is long.
void SaveTexture(const std::filesystem::path& folder, const char* name,
                 std::initializer_list<unsigned> pixels)
{
    cTexture::SaveTga((folder / name).string().c_str(), int(pixels.size()), 1, std::data(pixels));
}

// The blended hill's textures: masks fading from layer 0 at a block's west edge to layer 1 at its
// east edge, the layers' flat colours, a neutral colour map (drawn twice modulated), a clear fog
// ramp and caustics.
void WriteBlendTextures(const std::filesystem::path& folder)
{
    using namespace sample_terrain;
    // Only the alpha differs between the two texels, and the masks run in opposite directions, so
    // their alphas add up to 255 at both ends.
    SaveTexture(folder, "blendmask0.tga", {0xFFFFFFFFu, 0x00FFFFFFu});
    SaveTexture(folder, "blendmask1.tga", {0x00FFFFFFu, 0xFFFFFFFFu});
    SaveTexture(folder, "blendlayer0.tga", {kLayerColours[0]});
    SaveTexture(folder, "blendlayer1.tga", {kLayerColours[1]});
    SaveTexture(folder, "blendneutral.tga", {0xFF808080u});
    SaveTexture(folder, "blendfog.tga", {0x00FFFFFFu, 0x00FFFFFFu});
}

// One shader function for every block name "hillblend_zz_xx" of up to 4 x 4 blocks: the layers'
// mask and texture pairs, unused pairs, the colour map (16), fog ramp (17), three ramps of the
// colour-map path and caustics (21).
std::string BlendShaderScript()
{
    std::string stages;
    // Appends one stage to the script; the order of the calls decides the stage numbers.
    const auto stage = [&stages](const std::string& name)
    { stages += "BeginStage(); Texture(\"Textures/Level/" + name + "\"); EndStage(); "; };
    for (int pair = 0; pair < 8; ++pair)
    {
        // Pairs 0 and 1 are the real layers and pairs 2 to 7 repeat layer 1 as filler. Eight pairs
        // of two stages fill 0 to 15, which is what puts the colour map at 16.
        const std::string layer = std::to_string(pair < 2 ? pair : 1);
        stage("blendmask" + layer + ".tga");
        stage("blendlayer" + layer + ".tga");
    }
    for (const char* name : {"blendneutral.tga", "blendfog.tga", "blendneutral.tga", "blendneutral.tga",
                             "blendneutral.tga", "blendneutral.tga"})
        stage(name);
    std::string values;
    // Sets the nine even parameters from 0 to 16 to 1.
    for (int tiling = 0; tiling <= 16; tiling += 2)
        values += "SetParam(" + std::to_string(tiling) + ", \"CONSTANT\", 1); ";
    std::string script = "function HillBlendShader() BeginShader(); BeginPipeline(\"BlendTerPipe\"); " +
                         stages + values + "EndPipeline(); EndShader(); end; ";
    char name[32];
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x)
        {
            // Row first, then column, both padded to two digits: z 1 and x 3 give
            // "hillblend_01_03". That takes 16 bytes with the terminator, so a much longer base
            // name would be cut at the 32 of the buffer.
            std::snprintf(name, sizeof name, "%s_%.2d_%.2d", sample_terrain::kBlendShaderBase, z, x);
            script += std::string(name) + " = HillBlendShader; ";
        }
    return script;
}
} // namespace

namespace sample_terrain
{
bool Attach(const mapbuilder::tDescription& description, cBspTree& built)
{
    // A level without terrain counts as success and is left untouched.
    if (!description.hasTerrain) return true;
    std::unique_ptr<cTerrain> terrain = mapbuilder::BuildTerrain(description.terrain);
    if (!terrain)
    {
        cDebugSystem::SendToLog(kAppChannel, "The level's terrain was not built\n");
        return false;
    }
    // The level owns the terrain from here on.
    built.SetTerrain(std::move(terrain));
    return true;
}

void DefineShader(const std::string& dataFolder)
{
    const std::filesystem::path folder = std::filesystem::path(dataFolder) / "Textures" / "Level";
    // With an error code the call reports failure without throwing; a folder that already exists
    // is no error.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    cTexture::SaveTga((folder / "ground.tga").string().c_str(), 1, 1, &kGroundColour);
    WriteBlendTextures(folder);
    // Without a shader manager the textures are still written and just the shader definitions are
    // skipped.
    if (!shaderManager) return;
    shaderManager->ExecuteBuffer(
        "function DefaultTerrainShader() BeginShader(); BufferType(SHADER_MESH); Cull(SHADER_NONE); "
        "FogDisable(); BeginStage(); "
        "Texture(\"Textures/Level/ground.tga\"); EndStage(); EndShader(); end;");
    shaderManager->ExecuteBuffer(BlendShaderScript().c_str());
}

void AddCommands()
{
    if (console) console->AddStaticFunc(kCommand, &ToggleTerrain);
}

void RemoveCommands()
{
    // The flag is static and outlives the level, so terrain hidden by the command would otherwise
    // stay hidden in the next one.
    cBspTree::drawTerrain = 1;
    if (console) console->RemoveSlot(kCommand);
}
} // namespace sample_terrain
