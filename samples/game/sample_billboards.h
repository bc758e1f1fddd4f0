// The sample level's billboards: a row of character models along the open area's far wall, each
// drawn as two crossed quads of one flat colour through the billboard pipeline ("BillboardShader",
// the shader the level builder names for its billboard kinds).
#pragma once

#include <cstdint>
#include <string>

namespace sample_billboards
{
// 0xAARRGGBB of the billboards' texture.
constexpr uint32_t kColour = 0xFFF0A020u;
// The description's lines: the billboard kind and its models.
extern const char kLines[];

// Writes the texture into the data folder, defines the shader and gives the character's skin
// the quads' size; before the level loads, which loads the shader and sizes the kinds.
void Define(const std::string& dataFolder);
} // namespace sample_billboards
