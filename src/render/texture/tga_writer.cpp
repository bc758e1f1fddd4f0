// The writer of the engine's own TGA files: 32 bits, uncompressed, top-left origin.
#include "quorblet/pak.h"
#include "quorblet/tga.h"

#include <cstring>

int WriteTga32(FILE* stream, int width, int height, const unsigned* pixels)
{
    unsigned char header[18] = {};
    header[2] = 2; // uncompressed true colour
    header[12] = static_cast<unsigned char>(width);
    header[13] = static_cast<unsigned char>(width >> 8);
    header[14] = static_cast<unsigned char>(height);
    header[15] = static_cast<unsigned char>(height >> 8);
    header[16] = 32;
    header[17] = 0x20; // top-left origin, no alpha bits declared
    if (PakFwrite(header, sizeof header, 1, stream) != 1) return 0;
    const int count = width * height;
    if (count == 0) return 1;
    // The words are stored little-endian: blue, green, red, alpha.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    return PakFwrite(pixels, 4, count, stream) == count ? 1 : 0;
}
