// The sample level's terrain: the description's "terrain" line built into the level (the level
// builder leaves terrains to whoever saves the map), its block shader "DefaultTerrainShader" (the
// builder's blocks name no shader of their own) in a flat ground colour, and the console command
// "terrain" switching its drawing off and on. A level's blended terrain ("terrain ... blend
// hillblend") draws with the block shaders "hillblend_zz_xx": two flat-coloured layers blended
// from west to east across every block.
#pragma once

#include "../../tools/map_builder/level_builder.h"

#include <string>

class cBspTree;

namespace sample_terrain
{
// 0xAARRGGBB of the terrain's texture.
constexpr uint32_t kGroundColour = 0xFF5A8C28u;
// The blended kind's block shaders and its two layers' colours.
constexpr const char* kBlendShaderBase = "hillblend";
constexpr uint32_t kLayerColours[2] = {0xFFC82828u, 0xFF2828C8u};

// Gives built the description's terrain, if it has one. False when the terrain cannot be built.
bool Attach(const mapbuilder::tDescription& description, cBspTree& built);
// Writes the terrains' textures into the data folder and defines their block shaders; before the level
// loads, which loads the terrain's shaders.
void DefineShader(const std::string& dataFolder);
void AddCommands();
void RemoveCommands();
} // namespace sample_terrain
