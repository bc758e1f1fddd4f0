// TGA files held in memory, for the image loader and for the engine's own textures (quorblet/tga.h):
// true colour (15, 16, 24, 32 bits), grey (8 bits) and colour-mapped (8-bit indices), each plain
// or run-length encoded, with any origin.
#pragma once

#include <cstddef>

namespace platform::d3dx8
{
// A8R8G8B8 words, rows top first, in a cDebugSystem::SafeMalloc block, or null after a line on
// channel 0 naming the file when the data is short or malformed. Every header field is checked
// before anything is allocated.
unsigned* DecodeTga(const unsigned char* data, size_t size, const char* name, int* width, int* height);

// Whether the file's colours (its colour-map entries for colour-mapped images) hold alpha: 32-bit
// ones, and 16-bit ones whose descriptor counts alpha bits. False for a short header.
bool TgaHasAlpha(const unsigned char* data, size_t size);
} // namespace platform::d3dx8
