// Helpers of the image-loading tests: images made by ImageMagick from texels we choose, images
// decoded by it, and texture levels read back through locks.
#pragma once

#include "d3d8/d3d8.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test
{
// The texels (A8R8G8B8, alpha ignored) as a plain-text PPM.
std::string PpmText(const std::vector<uint32_t>& texels, platform::UINT width, platform::UINT height);

// The file ImageMagick's convert writes from that PPM with the options, as "format:" names it;
// empty when convert fails.
std::vector<platform::BYTE> ConvertPpm(const std::string& ppm, const std::string& options,
                                       const std::string& format);

// The file decoded by convert, as opaque texels rows top first; empty when convert fails.
std::vector<uint32_t> DecodeWithConvert(const std::vector<platform::BYTE>& file, const std::string& format);

// A level read back through a lock, row by row without the pitch.
std::vector<platform::BYTE> LockedLevel(platform::IDirect3DTexture8* texture, platform::UINT level,
                                        platform::UINT rowBytes, platform::UINT rows);
// A level of an A8R8G8B8 or X8R8G8B8 texture as texels.
std::vector<uint32_t> LevelTexels(platform::IDirect3DTexture8* texture, platform::UINT level);

// Texels that differ in every channel from texel to texel (opaque unless alpha is asked for).
std::vector<uint32_t> PatternTexels(platform::UINT count, bool alpha = false);
} // namespace test
