// TGA images: the decoder behind cTexture::LoadTga and the writer of the engine's own 32-bit
// files (textures saved by the game, screenshots).
#pragma once

#include <cstddef>
#include <cstdio>

// Decodes a whole TGA file held in memory: true colour (15, 16, 24, 32 bits), grey (8 bits) and
// colour-mapped (8-bit indices), each plain or run-length encoded, with any origin. Returns
// A8R8G8B8 words, rows top first, in a cDebugSystem::SafeMalloc block, or null after a line on
// channel 0 naming the file when the data is short or malformed. Every header field is checked
// before anything is allocated.
unsigned* DecodeTga(const unsigned char* data, size_t size, const char* name, int* width, int* height);

// Whether the file's colours (its colour-map entries for colour-mapped images) hold alpha: 32-bit
// ones, and 16-bit ones whose descriptor counts alpha bits. False for a short header.
bool TgaHasAlpha(const unsigned char* data, size_t size);

// Writes an uncompressed 32-bit TGA with a top-left origin: the 18-byte header, then the words as
// stored (blue, green, red, alpha bytes), top row first. 1 when every byte was written.
int WriteTga32(FILE* stream, int width, int height, const unsigned* pixels);
