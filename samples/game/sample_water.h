// The sample level's pool: the description's water line carries a reflecting surface, a flat
// model drawn with "SampleWater" through the perturbed reflection pipeline, so that the level
// draws its mirrored scene into the reflection target and the pool shows it. The console command
// "reflection 0|1" switches the reflection off and on (the pool then shows its own colour).
#pragma once

#include "../../tools/map_builder/level_builder.h"

#include <string>

namespace sample_water
{
// The description's line for the pool (over the open area's floor) with its surface.
extern const char kPoolLine[];
// 0xAARRGGBB of the pool's own texture, what it shows without reflection.
constexpr uint32_t kPoolColour = 0xFF183050u;

// Writes the surfaces' skins beside the map; false when one cannot be written.
bool WriteSurfaces(const mapbuilder::tDescription& description, const std::string& mapPath);
// Writes the pool's texture and defines its shader; before the level loads, which classes the
// surface by its shader's pipeline.
void DefineShader(const std::string& dataFolder);
void AddCommands();
void RemoveCommands();
} // namespace sample_water
