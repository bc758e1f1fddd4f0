// Fuzzes the JPEG reader over an exact copy of the input: whatever it accepts must hold a texel
// for every pixel of the frame, each of them opaque.
#include "d3dx8/jpeg_reader.h"
#include "d3d8/jpeg_bytes.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds(
        {test::SeedOf(test::EncodeJpeg(2, 1, 1, {{10}, {240}})),
         test::SeedOf(test::EncodeJpeg(2, 2, 3, {{76, 85, 255}, {150, 44, 21}, {29, 255, 107}, {0, 0, 0}}))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> copy(data, data + size);
    platform::d3dx8::tArgbImage image;
    if (!platform::d3dx8::ReadJpeg(copy.data(), copy.size(), "fuzz.jpg", &image)) return 0;
    if (image.width == 0 || image.height == 0 || image.texels.size() != size_t(image.width) * image.height)
        std::abort();
    for (uint32_t texel : image.texels)
        if (texel >> 24 != 0xFF) std::abort();
    return 0;
}
