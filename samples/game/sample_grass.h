// The sample level's grass: the description's "grass" line built into the level with its mask
// (grass over the hill's eastern quarter, out of the terrain check's sight), the blade shader "GrassShader"
// in a flat yellow, the grass clock moved each frame, and the console command "grass" switching its drawing
// off and on.
#pragma once

#include "../../tools/map_builder/level_builder.h"

#include <string>

class cBspTree;

namespace sample_grass
{
// 0xAARRGGBB of the blades' texture.
constexpr uint32_t kBladeColour = 0xFFF0E020u;

// Gives built (which has its terrain) the description's grass and writes its mask into the data
// folder that holds the map's "Levels" folder. False when the mask cannot be written.
bool Attach(const mapbuilder::tDescription& description, cBspTree& built, const std::string& mapPath);
// Writes the blade texture and defines the shader; before the level loads, which makes the grass.
void DefineShader(const std::string& dataFolder);
void Update(cBspTree* level, float seconds);
void AddCommands();
void RemoveCommands();
} // namespace sample_grass
