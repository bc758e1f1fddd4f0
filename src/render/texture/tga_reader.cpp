// The engine reads TGA files with the platform image loader's decoder.
#include "quorblet/tga.h"

#include "d3dx8/tga_reader.h"

bool TgaHasAlpha(const unsigned char* data, size_t size)
{
    return platform::d3dx8::TgaHasAlpha(data, size);
}

unsigned* DecodeTga(const unsigned char* data, size_t size, const char* name, int* width, int* height)
{
    return platform::d3dx8::DecodeTga(data, size, name, width, height);
}
