// Image files in memory: DDS files from our writer and TGA files made by ImageMagick at test time
// load texel for texel; damaged headers and short data are refused.
#include "d3d8_fixture.h"
#include "d3dx8/d3dx8.h"
#include "d3dx8/dds_reader.h"
#include "dds_bytes.h"
#include "image_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>

namespace test
{
namespace
{
using namespace platform;

// Fills the buffer with 1, 2, 3 and so on, wrapping from 255 to 0. Neighbouring bytes always
// differ, so a level read from a slightly wrong offset cannot match.
std::vector<BYTE> Counting(size_t bytes)
{
    std::vector<BYTE> values(bytes);
    std::iota(values.begin(), values.end(), BYTE(1));
    return values;
}

struct tChainCase
{
    const char* name;
    // A mip count of 0 is a case of its own: the DXT5 row uses it and its data holds the top level
    // alone.
    tDdsLayout layout;
    size_t chainBytes; // every level of one face
};

// 8 x 4 images: DXT levels hold 2, 1, 1, 1 blocks; RGB levels 32, 8, 2, 1 pixels.
const tChainCase kChainCases[] = {
    {"DXT1", {8, 4, 4, D3DFMT_DXT1}, 8 * (2 + 1 + 1 + 1)},
    {"DXT3", {8, 4, 4, D3DFMT_DXT3}, 16 * (2 + 1 + 1 + 1)},
    {"DXT5", {8, 4, 0, D3DFMT_DXT5}, 16 * 2},
    {"A8R8G8B8", {8, 4, 4, D3DFMT_A8R8G8B8}, 4 * (32 + 8 + 2 + 1)},
    {"X8R8G8B8", {8, 4, 2, D3DFMT_X8R8G8B8}, 4 * (32 + 8)},
    {"R8G8B8", {8, 4, 4, D3DFMT_R8G8B8}, 3 * (32 + 8 + 2 + 1)},
    {"R5G6B5", {8, 4, 4, D3DFMT_R5G6B5}, 2 * (32 + 8 + 2 + 1)},
    {"A1R5G5B5", {8, 4, 1, D3DFMT_A1R5G5B5}, 2 * 32},
    {"A4R4G4B4", {8, 4, 4, D3DFMT_A4R4G4B4}, 2 * (32 + 8 + 2 + 1)},
};

// Each file is the header plus exactly the chain's bytes, so the same case proves both that the
// full length is accepted and that one byte less is not.
TEST(DdsReaderTest, ChainsOfEveryFormatParseToTheirLevels)
{
    for (const tChainCase& chain : kChainCases)
    {
        SCOPED_TRACE(chain.name);
        const std::vector<BYTE> file = EncodeDds(chain.layout, Counting(chain.chainBytes));
        d3dx8::tDdsImage image;
        ASSERT_TRUE(d3dx8::ReadDds(file.data(), file.size(), chain.name, &image));
        EXPECT_EQ(image.format, chain.layout.format);
        // A stored count of 0 reads back as one level, so the DXT5 case expects 1 here, not 0.
        EXPECT_EQ(image.levels, std::max(chain.layout.mipCount, 1u));
        EXPECT_EQ(image.faceBytes, chain.chainBytes);
        // Surface data starts after 128 bytes, the 4-byte magic and the 124-byte header. The level
        // pointer points into the caller's buffer, so the file bytes must outlive the use of the
        // image.
        EXPECT_EQ(d3dx8::DdsLevel(image, 0, 0), file.data() + 128);
        // One byte short of the chain is refused.
        EXPECT_FALSE(d3dx8::ReadDds(file.data(), file.size() - 1, chain.name, &image));
    }
}

TEST(DdsReaderTest, CubeMapsHoldSixChains)
{
    // A face holds levels of 16, 4 and 1 pixels at 4 bytes each, 84 bytes, and the six faces take
    // 504.
    const std::vector<BYTE> file =
        EncodeDds({4, 4, 3, D3DFMT_A8R8G8B8, true}, Counting(6 * 4 * (16 + 4 + 1)));
    d3dx8::tDdsImage image;
    ASSERT_TRUE(d3dx8::ReadDds(file.data(), file.size(), "cube", &image));
    EXPECT_TRUE(image.cube);
    // Faces are stored as whole chains one after another. Face 5 starts 5 * 84 = 420 bytes into
    // the data, and its level 2 follows 64 + 16 = 80 bytes of larger levels. That is byte 628 of
    // 632, the last pixel of the file.
    EXPECT_EQ(d3dx8::DdsLevel(image, 5, 2), file.data() + 128 + 5 * 84 + 80);
    // The missing byte belongs to the smallest level of the last face, so the size check has to
    // count all six chains.
    EXPECT_FALSE(d3dx8::ReadDds(file.data(), file.size() - 1, "cube", &image));
}

// Each damage applied to a good 4 x 4 A8R8G8B8 file with two levels.
struct tDamage
{
    const char* name;
    // Counted from the start of the file, magic included.
    size_t offset;
    // Replaces four whole bytes at the offset, low byte first.
    DWORD value;
};

// Every row changes one field and leaves the rest of the good header alone, so a refusal can be
// traced to that field. A 4 x 4 image has only three levels (4, 2 and 1 pixels wide), which is why
// a mip count of 4 is already too many.
const tDamage kDamages[] = {
    {"magic", 0, 0x20534444 + 1},
    {"header size", 4, 123},
    {"height zero", 12, 0},
    {"width huge", 16, 0x80000000},
    {"mip count beyond the chain", 28, 4},
    {"pixel format size", 76, 0},
    {"four-cc unknown", 80, 0x4},
    {"masks unknown", 92, 0x00FF00FF},
    {"volume", 112, 0x200000},
    {"cube missing a face", 112, 0x7E00},
};

TEST(DdsReaderTest, DamagedHeadersAreRefused)
{
    const std::vector<BYTE> good = EncodeDds({4, 4, 2, D3DFMT_A8R8G8B8}, Counting(4 * (16 + 4)));
    d3dx8::tDdsImage image;
    // The undamaged file must load first; otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_TRUE(d3dx8::ReadDds(good.data(), good.size(), "good", &image));
    for (const tDamage& damage : kDamages)
    {
        SCOPED_TRACE(damage.name);
        // A fresh copy for each case keeps the damages from adding up.
        std::vector<BYTE> bad = good;
        // Written low byte first whatever the host's byte order: 123 becomes 7B 00 00 00.
        for (int i = 0; i < 4; ++i)
            bad[damage.offset + i] = BYTE(damage.value >> (8 * i));
        EXPECT_FALSE(d3dx8::ReadDds(bad.data(), bad.size(), damage.name, &image));
    }
    // An empty file, the magic alone, and one byte less than the 128 bytes before the surface
    // data.
    for (size_t size : {size_t(0), size_t(4), size_t(127)})
        EXPECT_FALSE(d3dx8::ReadDds(good.data(), size, "short", &image)) << size;
}

// The expected product is worked out with a plain triple loop and compared with a call whose
// output is also its left operand.
TEST(D3DXMatrixTest, MultiplyIsRowsTimesColumnsAndMayAlias)
{
    D3DMATRIX a, b, expected;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            // The values 1 to 16 in row order make the matrix unsymmetrical, so swapped rows and
            // columns show up.
            a.m[row][column] = float(row * 4 + column + 1);
            // Gives whole numbers from -3 to 3. Row 0, column 3 is 2 * 4 % 7 - 3 = -2.
            b.m[row][column] = float((row + 2) * (column + 1) % 7) - 3.0f;
        }
    // Must run before the multiply, which overwrites the left operand.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            expected.m[row][column] = 0.0f;
            for (int k = 0; k < 4; ++k)
                expected.m[row][column] += a.m[row][k] * b.m[k][column];
        }
    // If the product were written straight into the output, later sums in a row would read cells
    // already replaced.
    D3DXMatrixMultiply(&a, &a, &b);
    // Exact comparison is fine here: all products and sums are small whole numbers, which a float
    // holds without rounding, whatever the order of the additions.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(a.m[row][column], expected.m[row][column]) << row << "," << column;
}

using ImageLoadingTest = D3D8Test;

TEST_F(ImageLoadingTest, DdsChainsFillEveryLevel)
{
    // 8 x 4 DXT1: blocks per level 2, 1, 1, 1; A8R8G8B8: pixels 32, 8, 2, 1.
    const std::vector<BYTE> dxt = Counting(8 * 5);
    // 32 + 8 + 2 + 1 = 43 pixels of 4 bytes.
    const std::vector<BYTE> rgb = Counting(4 * 43);
    for (const auto& [layout, surfaces] : {std::pair{tDdsLayout{8, 4, 4, D3DFMT_DXT1}, dxt},
                                           std::pair{tDdsLayout{8, 4, 4, D3DFMT_A8R8G8B8}, rgb}})
    {
        const std::vector<BYTE> file = EncodeDds(layout, surfaces);
        D3DXIMAGE_INFO info;
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), UINT(file.size()), &info), D3D_OK);
        EXPECT_EQ(info.Format, layout.format);
        EXPECT_EQ(info.MipLevels, 4u);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(m_device, file.data(), UINT(file.size()), &texture),
                  D3D_OK);
        ASSERT_EQ(texture->GetLevelCount(), 4u);
        // Walks through the source surfaces level by level, relying on the file storing them
        // largest first with no gaps.
        size_t offset = 0;
        for (UINT level = 0; level < 4; ++level)
        {
            // The shorter side reaches 1 first and has to stay there: at level 3 the height would
            // be 4 >> 3 = 0.
            const UINT width = std::max(8u >> level, 1u), height = std::max(4u >> level, 1u);
            const bool dxt1 = layout.format == D3DFMT_DXT1;
            // DXT1 stores 8 bytes per 4 x 4 block and rounds partial blocks up: width 8 gives 2
            // blocks or 16 bytes, width 2 still gives one block or 8 bytes.
            const UINT rowBytes = dxt1 ? (width + 3) / 4 * 8 : width * 4;
            const UINT rows = dxt1 ? (height + 3) / 4 : height;
            const std::vector<BYTE> expected(surfaces.begin() + offset,
                                             surfaces.begin() + offset + rowBytes * rows);
            EXPECT_EQ(LockedLevel(texture, level, rowBytes, rows), expected) << level;
            offset += rowBytes * rows;
        }
        texture->Release();
    }
}

TEST_F(ImageLoadingTest, TgaFromImageMagickLoadsTexelForTexel)
{
    // A 3 x 2 image written as text pixels, so the expected texels come from the same numbers.
    const char* path = "image_loading_test.tga";
    // The doubled backslashes leave \n for the shell's printf to expand. The numbers are the two
    // rows of red, green and blue values that the checks below expect.
    const std::string command =
        std::string("printf 'P3\\n3 2\\n255\\n16 32 48 0 0 0 1 2 3\\n9 9 9 4 5 6 255 128 0\\n' | "
                    "/usr/bin/convert ppm:- -depth 8 ") +
        path;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream stream(path, std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(stream), {}};
    // Removed before the checks, so that a failing one leaves no file behind.
    std::remove(path);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(m_device, file.data(), UINT(file.size()), &texture), D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8); // a 24-bit file holds no alpha
    EXPECT_EQ(desc.Width, 3u);
    EXPECT_EQ(desc.Height, 2u);
    // Three pixels of 4 bytes make a 12-byte row.
    const std::vector<BYTE> texels = LockedLevel(texture, 0, 12, 2);
    // Joins the blue, green, red and alpha bytes, in memory order, into 0xAARRGGBB.
    auto texel = [&](int x, int y)
    {
        const BYTE* p = &texels[size_t(y) * 12 + size_t(x) * 4];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    // convert stores the PPM's top row first under a bottom-left origin, so the file means the
    // image upside down: the loader must follow the file's origin.
    EXPECT_EQ(texel(0, 1), 0xFF102030u);
    // The third pixel of the PPM's first row, 1 2 3, now in the lower row.
    EXPECT_EQ(texel(2, 1), 0xFF010203u);
    // The last PPM pixel, 255 128 0, lands in the upper row; its top byte reads as 0xFF.
    EXPECT_EQ(texel(2, 0), 0xFFFF8000u);
    EXPECT_EQ(texel(0, 0), 0xFF090909u);
    texture->Release();
}

TEST_F(ImageLoadingTest, BadFilesAndCubeMapsAsTexturesAreRefused)
{
    // A well-formed cube file, so the texture call refuses it for its kind and not for damage; the
    // info call at the end still accepts it.
    const std::vector<BYTE> cube = EncodeDds({4, 4, 1, D3DFMT_A8R8G8B8, true}, Counting(6 * 64));
    const std::vector<BYTE> garbage(40, 0xEE);
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_device, cube.data(), UINT(cube.size()), &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_device, garbage.data(), UINT(garbage.size()), &texture),
              D3DERR_INVALIDCALL);
    // Neither refused call may leave a pointer behind.
    EXPECT_EQ(texture, nullptr);
    D3DXIMAGE_INFO info;
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(cube.data(), UINT(cube.size()), &info), D3D_OK);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
}
} // namespace
} // namespace test
