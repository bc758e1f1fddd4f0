// Fuzzes the TGA decoder over an exact copy of the input, so that any read past the header,
// colour map, packets or pixels is seen; a decoded image must have the size its header gives.
#include "quorblet/debug_system.h"
#include "quorblet/tga.h"

#include "support/tga_bytes.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::vector<unsigned> pixels = {0xFF102030, 0x80405060, 0xFF102030,
                                          0xFF102030, 0x00000000, 0x11223344};
    std::vector<std::string> seeds;
    for (const test::TgaMode& mode :
         {test::TgaMode{2, 32, 0x28}, test::TgaMode{10, 24, 0}, test::TgaMode{10, 16, 0x31},
          test::TgaMode{3, 8, 0x20}, test::TgaMode{9, 32, 0x10}, test::TgaMode{11, 8, 0},
          test::TgaMode{1, 15, 0}})
        seeds.push_back(test::EncodeTga(pixels, 3, 2, mode, "id"));
    test::FuzzInitialize(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> copy(data, data + size);
    int width = 0, height = 0;
    unsigned* pixels = DecodeTga(copy.data(), copy.size(), "fuzz.tga", &width, &height);
    if (!pixels) return 0;
    if (size < 18 || width != (data[12] | data[13] << 8) || height != (data[14] | data[15] << 8))
        __builtin_trap();
    // Touch every texel, so that a buffer smaller than the image is seen.
    unsigned sum = 0;
    for (int i = 0; i < width * height; ++i)
        sum += pixels[i];
    cDebugSystem::SafeFree(pixels);
    return static_cast<int>(sum & 0);
}
