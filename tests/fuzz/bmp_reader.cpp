// Fuzzes the BMP reader over an exact copy of the input, so that any read past the headers,
// palette or rows is seen; a decoded image must have the size its header gives.
#include "d3dx8/bmp_reader.h"
#include "d3d8/bmp_bytes.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::vector<uint32_t> texels = {0xFF102030, 0x80405060, 0xFF102030,
                                          0xFF708090, 0x00000000, 0x11223344};
    std::vector<std::string> seeds;
    for (const test::tBmpLayout& layout :
         {test::tBmpLayout{8}, test::tBmpLayout{8, true}, test::tBmpLayout{24}, test::tBmpLayout{32, true}})
        seeds.push_back(test::SeedOf(test::EncodeBmp(texels, 3, 2, layout)));
    test::WriteFuzzSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> copy(data, data + size);
    platform::d3dx8::tBmpImage bmp;
    if (!platform::d3dx8::ReadBmp(copy.data(), copy.size(), "fuzz.bmp", &bmp)) return 0;
    const int32_t height = int32_t(data[22] | data[23] << 8 | data[24] << 16 | uint32_t(data[25]) << 24);
    if (bmp.image.width != uint32_t(data[18] | data[19] << 8 | data[20] << 16 | uint32_t(data[21]) << 24) ||
        bmp.image.height != uint32_t(height < 0 ? -height : height) ||
        bmp.image.texels.size() != size_t(bmp.image.width) * bmp.image.height)
        std::abort();
    return 0;
}
