// Fuzzes the DDS reader over an exact copy of the input: an accepted file must hold every byte
// of every level of every face it claims, so each is touched.
#include "d3dx8/dds_reader.h"
#include "d3d8/dds_bytes.h"
#include "d3d8/pixel_format.h"
#include "support/vfs_fuzz_harness.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace platform;
    std::vector<std::string> seeds;
    // The layouts mix block-compressed formats (DXT1, DXT5) with plain 32-bit and 24-bit pixels,
    // and the last has odd sizes, so both ways of computing a level's bytes are seeded.
    for (const test::tDdsLayout& layout :
         {test::tDdsLayout{8, 4, 4, D3DFMT_DXT1}, test::tDdsLayout{4, 4, 3, D3DFMT_DXT5},
          test::tDdsLayout{2, 2, 2, D3DFMT_A8R8G8B8, true}, test::tDdsLayout{3, 5, 0, D3DFMT_R8G8B8}})
    {
        const std::vector<BYTE> file = test::EncodeDds(layout, std::vector<BYTE>(600, 0x5A));
        seeds.emplace_back(file.begin(), file.end());
    }
    test::FuzzInitialize(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform;
    // The vector holds exactly size bytes, so a read past the end leaves its contents instead of
    // landing in spare input.
    const std::vector<BYTE> copy(data, data + size);
    d3dx8::tDdsImage image;
    if (!d3dx8::ReadDds(copy.data(), copy.size(), "fuzz.dds", &image)) return 0;
    // The result is dereferenced at once: ReadDds must accept only formats that FindFormat knows.
    const d3d8::tFormatInfo& format = *d3d8::FindFormat(image.format);
    unsigned sum = 0;
    for (UINT face = 0; face < (image.cube ? 6u : 1u); ++face)
        for (UINT level = 0; level < image.levels; ++level)
        {
            const BYTE* first = d3dx8::DdsLevel(image, face, level);
            // Halving by shifts reaches 0 on the short side first, so each side is held at 1: an 8
            // by 4 image has a level 3 of 1 by 1, not 1 by 0.
            const UINT bytes = d3d8::LevelBytes(format, std::max(image.width >> level, 1u),
                                                std::max(image.height >> level, 1u));
            for (UINT i = 0; i < bytes; ++i)
                sum += first[i];
        }
    // The value is 0 whatever sum holds, as libFuzzer expects, while sum still gets a use.
    return static_cast<int>(sum & 0);
}
