// BMP and JPEG files from our writers and from ImageMagick decode texel for texel (JPEG: exactly
// where the blocks are flat grey, within the YCbCr rounding for colour, and as ImageMagick's own
// libjpeg decode for its files); damaged headers and short data are refused.
#include "bmp_bytes.h"
#include "d3d8_fixture.h"
#include "d3dx8/bmp_reader.h"
#include "d3dx8/d3dx8.h"
#include "d3dx8/jpeg_reader.h"
#include "image_test_support.h"
#include "jpeg_bytes.h"
#include "support/test_support.h"

#include <cmath>
#include <cstdlib>

namespace test
{
namespace
{
using namespace platform;

constexpr UINT kWidth = 5, kHeight = 3; // odd: BMP rows carry padding

// The texels a file stored as format reads back as: opaque, and without alpha unless it has it.
std::vector<uint32_t> Opaque(std::vector<uint32_t> texels)
{
    for (uint32_t& texel : texels)
        texel |= 0xFF000000;
    return texels;
}

struct tBmpCase
{
    const char* name;
    tBmpLayout layout;
    D3DFORMAT format;
};

const tBmpCase kBmpCases[] = {
    {"8-bit bottom-up", {8, false}, D3DFMT_X8R8G8B8},   {"8-bit top-down", {8, true}, D3DFMT_X8R8G8B8},
    {"24-bit bottom-up", {24, false}, D3DFMT_R8G8B8},   {"24-bit top-down", {24, true}, D3DFMT_R8G8B8},
    {"32-bit bottom-up", {32, false}, D3DFMT_X8R8G8B8}, {"32-bit top-down", {32, true}, D3DFMT_X8R8G8B8},
};

TEST(BmpReaderTest, OurFilesOfEveryDepthAndOrderDecode)
{
    const std::vector<uint32_t> texels = PatternTexels(kWidth * kHeight, true);
    for (const tBmpCase& bmpCase : kBmpCases)
    {
        SCOPED_TRACE(bmpCase.name);
        const std::vector<BYTE> file = EncodeBmp(texels, kWidth, kHeight, bmpCase.layout);
        d3dx8::tBmpImage bmp;
        ASSERT_TRUE(d3dx8::ReadBmp(file.data(), file.size(), bmpCase.name, &bmp));
        EXPECT_EQ(bmp.format, bmpCase.format);
        EXPECT_EQ(bmp.image.width, kWidth);
        EXPECT_EQ(bmp.image.height, kHeight);
        EXPECT_EQ(bmp.image.texels, Opaque(texels));
    }
}

// Each damage applied to a good 3 x 2 8-bit file of three colours.
struct tBmpDamage
{
    const char* name;
    size_t offset;
    uint32_t value;
    int bytes;
};

const tBmpDamage kBmpDamages[] = {
    {"signature", 0, 'X', 1},
    {"info header size", 14, 41, 4},
    {"width zero", 18, 0, 4},
    {"width huge", 18, 9000, 4},
    {"height zero", 22, 0, 4},
    {"height most negative", 22, 0x80000000, 4},
    {"planes", 26, 2, 2},
    {"bit count 16", 28, 16, 2},
    {"run-length compressed", 30, 1, 4},
    {"bit fields on 8 bits", 30, 3, 4},
    {"palette over 256", 46, 257, 4},
    {"palette below the highest index", 46, 2, 4},
    {"pixels inside the palette", 10, 60, 4},
    {"pixels beyond the file", 10, 0xFFFFFFF0, 4},
};

TEST(BmpReaderTest, DamagedFilesAreRefused)
{
    const std::vector<BYTE> good =
        EncodeBmp({0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00}, 3, 2, {8});
    d3dx8::tBmpImage bmp;
    ASSERT_TRUE(d3dx8::ReadBmp(good.data(), good.size(), "good", &bmp));
    for (const tBmpDamage& damage : kBmpDamages)
    {
        SCOPED_TRACE(damage.name);
        std::vector<BYTE> bad = good;
        for (int i = 0; i < damage.bytes; ++i)
            bad[damage.offset + i] = BYTE(damage.value >> (8 * i));
        EXPECT_FALSE(d3dx8::ReadBmp(bad.data(), bad.size(), damage.name, &bmp));
    }
    for (size_t size : {size_t(0), size_t(2), size_t(53), good.size() - 2})
        EXPECT_FALSE(d3dx8::ReadBmp(good.data(), size, "short", &bmp)) << size;
}

TEST(BmpReaderTest, ThirtyTwoBitFilesWithAnAlphaMaskKeepAlpha)
{
    const std::vector<uint32_t> texels = PatternTexels(kWidth * kHeight, true);
    std::vector<BYTE> file = EncodeBmp(texels, kWidth, kHeight, {32});
    // A 56-byte info header with bit fields: masks for red, green, blue and alpha.
    const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    std::vector<BYTE> header(16);
    for (int i = 0; i < 16; ++i)
        header[i] = BYTE(masks[i / 4] >> (8 * (i % 4)));
    file.insert(file.begin() + 54, header.begin(), header.end());
    file[10] += 16;
    file[14] = 56;
    file[30] = 3;
    d3dx8::tBmpImage bmp;
    ASSERT_TRUE(d3dx8::ReadBmp(file.data(), file.size(), "alpha", &bmp));
    EXPECT_EQ(bmp.format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(bmp.image.texels, texels);
    file[58] = 0x12; // green mask no longer 0xFF00
    EXPECT_FALSE(d3dx8::ReadBmp(file.data(), file.size(), "masks", &bmp));
}

// Flat grey blocks decode to exactly their level.
TEST(JpegReaderTest, GreyBlocksDecodeExactly)
{
    const std::vector<tJpegBlock> blocks = {{0}, {17}, {128}, {255}, {200}, {3}};
    const std::vector<BYTE> file = EncodeJpeg(3, 2, 1, blocks);
    d3dx8::tArgbImage image;
    ASSERT_TRUE(d3dx8::ReadJpeg(file.data(), file.size(), "grey", &image));
    ASSERT_EQ(image.width, 24u);
    ASSERT_EQ(image.height, 16u);
    for (UINT y = 0; y < 16; ++y)
        for (UINT x = 0; x < 24; ++x)
        {
            const uint32_t level = uint32_t(blocks[(y / 8) * 3 + x / 8][0]);
            ASSERT_EQ(image.texels[y * 24 + x], 0xFF000000 | level * 0x010101) << x << "," << y;
        }
}

// Colour blocks decode through the JFIF YCbCr conversion, which libjpeg rounds in fixed point.
TEST(JpegReaderTest, ColourBlocksDecodeThroughTheYCbCrConversion)
{
    const std::vector<tJpegBlock> blocks = {{76, 85, 255}, {150, 44, 21}, {29, 255, 107}, {128, 128, 128}};
    const std::vector<BYTE> file = EncodeJpeg(2, 2, 3, blocks);
    d3dx8::tArgbImage image;
    ASSERT_TRUE(d3dx8::ReadJpeg(file.data(), file.size(), "colour", &image));
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const double y = blocks[i][0], cb = blocks[i][1] - 128.0, cr = blocks[i][2] - 128.0;
        const double expected[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
        const uint32_t texel = image.texels[(i / 2) * 8 * 16 + (i % 2) * 8 + 3 * 16 + 4];
        EXPECT_EQ(texel >> 24, 0xFFu);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(double(texel >> (16 - 8 * channel) & 0xFF), std::clamp(expected[channel], 0.0, 255.0),
                        1.0)
                << "block " << i << " channel " << channel;
    }
}

TEST(JpegReaderTest, TruncatedAndDamagedFilesAreRefused)
{
    const std::vector<BYTE> good = EncodeJpeg(2, 2, 3, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}});
    d3dx8::tArgbImage image;
    ASSERT_TRUE(d3dx8::ReadJpeg(good.data(), good.size(), "good", &image));
    // Cut in the headers, in the entropy-coded data and just before the end marker.
    for (size_t size : {size_t(0), size_t(2), size_t(30), size_t(150), good.size() - 6, good.size() - 2})
        EXPECT_FALSE(d3dx8::ReadJpeg(good.data(), size, "short", &image)) << size;

    const size_t frame = 4 + 67; // the frame header follows the quantisation table
    ASSERT_EQ(good[frame + 1], 0xC0);
    struct tDamage
    {
        const char* name;
        size_t offset;
        std::vector<BYTE> bytes;
    };
    const tDamage damages[] = {
        {"height zero", frame + 5, {0, 0}},
        {"width over 8192", frame + 7, {0x20, 0x08}},
        {"four components", frame + 9, {4}},
        {"bad marker", frame, {0x00}},
    };
    for (const tDamage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        std::vector<BYTE> bad = good;
        std::copy(damage.bytes.begin(), damage.bytes.end(), bad.begin() + long(damage.offset));
        EXPECT_FALSE(d3dx8::ReadJpeg(bad.data(), bad.size(), damage.name, &image));
    }
}

// A header claiming more blocks than the data could code is refused before pixels are taken;
// the info call reads the headers alone.
TEST(JpegReaderTest, ClaimedSizesAreCheckedAgainstTheData)
{
    const std::vector<BYTE> good = EncodeJpeg(2, 2, 3, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}});
    const size_t frame = 4 + 67;
    std::vector<BYTE> huge = good;
    const BYTE edge[4] = {0x20, 0x00, 0x20, 0x00}; // 8192 x 8192
    std::copy(edge, edge + 4, huge.begin() + long(frame + 5));
    d3dx8::tArgbImage image;
    test::LogCapture log;
    EXPECT_FALSE(d3dx8::ReadJpeg(huge.data(), huge.size(), "huge", &image));
    EXPECT_NE(log.Text().find("larger than its data can hold"), std::string::npos) << log.Text();
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(huge.data(), UINT(huge.size()), &info), D3DERR_INVALIDCALL);

    std::vector<BYTE> damagedScan = good;
    damagedScan.resize(good.size() - 6);
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(damagedScan.data(), UINT(damagedScan.size()), &info), D3D_OK);
    EXPECT_EQ(info.Width, 16u);
    EXPECT_EQ(info.Height, 16u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
}

using ImageFormatsTest = D3D8Test;

// Loads a file into a one-level A8R8G8B8 texture and reads its texels back.
std::vector<uint32_t> LoadTexels(IDirect3DDevice8* device, const std::vector<BYTE>& file,
                                 D3DXIMAGE_INFO* info)
{
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, info, nullptr, &texture),
              D3D_OK);
    if (!texture) return {};
    std::vector<uint32_t> texels = LevelTexels(texture, 0);
    texture->Release();
    return texels;
}

TEST_F(ImageFormatsTest, BmpFromImageMagickLoadsTexelForTexel)
{
    // More than 16 colours, so that the palette file is written with 8 bits a pixel.
    const UINT width = 7, height = 3;
    const std::vector<uint32_t> texels = PatternTexels(width * height);
    const std::string ppm = PpmText(texels, width, height);
    struct tToolCase
    {
        const char* options;
        D3DFORMAT format;
    };
    for (const tToolCase& tool :
         {tToolCase{"", D3DFMT_R8G8B8}, tToolCase{"-type Palette -compress None", D3DFMT_X8R8G8B8}})
    {
        SCOPED_TRACE(tool.options);
        const std::vector<BYTE> file = ConvertPpm(ppm, tool.options, "BMP3");
        ASSERT_FALSE(file.empty());
        D3DXIMAGE_INFO info{};
        EXPECT_EQ(LoadTexels(m_device, file, &info), texels);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
        EXPECT_EQ(info.Format, tool.format);
    }
}

TEST_F(ImageFormatsTest, JpegFromImageMagickMatchesLibjpegsDecode)
{
    // Smooth gradients, so that quality 95 keeps close to the source as well.
    const UINT width = 19, height = 13;
    std::vector<uint32_t> texels;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            texels.push_back(0xFF000000 | (x * 12) << 16 | (y * 18) << 8 | (x * 5 + y * 6));
    for (const char* options : {"-quality 95", "-quality 95 -interlace Plane -sampling-factor 2x2"})
    {
        SCOPED_TRACE(options);
        const std::vector<BYTE> file = ConvertPpm(PpmText(texels, width, height), options, "JPEG");
        ASSERT_FALSE(file.empty());
        D3DXIMAGE_INFO info{};
        const std::vector<uint32_t> loaded = LoadTexels(m_device, file, &info);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
        EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
        EXPECT_EQ(loaded, DecodeWithConvert(file, "JPEG"));
        ASSERT_EQ(loaded.size(), texels.size());
        for (size_t i = 0; i < texels.size(); ++i)
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int(loaded[i] >> shift & 0xFF), int(texels[i] >> shift & 0xFF), 12) << i;
    }
}
} // namespace
} // namespace test
