// TGA files: every depth, origin and run-length mode, made by our encoder and by ImageMagick,
// read back texel by texel; the engine's own 32-bit files round trip; short and hostile files
// fail with a log line and nothing read out of bounds.
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/texture.h"
#include "quorblet/tga.h"

#include "support/test_support.h"
#include "support/tga_bytes.h"
#include "support/vfs_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The decoder's pixels come from the engine's allocator, so they have to go back through SafeFree
// and not through delete. unique_ptr does not call this for null.
struct FreePixels
{
    void operator()(unsigned* pixels) const { cDebugSystem::SafeFree(pixels); }
};
using tPixels = std::unique_ptr<unsigned, FreePixels>;

struct tDecoded
{
    tPixels pixels;
    // Values that no image can have, so that a size the decoder never set is recognisable.
    int width = -1, height = -1;
};

tDecoded Decode(const std::string& bytes)
{
    tDecoded out;
    out.pixels.reset(DecodeTga(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "test.tga",
                               &out.width, &out.height));
    return out;
}

// 131 x 3: a run longer than one packet, literal stretches, repeats across row ends, and at most
// 256 distinct colours so that a colour map can hold them.
constexpr int kWidth = 131, kHeight = 3;
// The shade repeats every 37 columns, so three rows give at most 37 * 3 colours, plus the fixed
// 0x123456 with two alphas: 113 at most.
std::vector<unsigned> TestImage()
{
    std::vector<unsigned> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const int shade = x % 37;
            // Every third shade gets alpha 0x40, so a mode that keeps alpha can be told from one
            // that drops it.
            const unsigned alpha = shade % 3 ? 0xFFu : 0x40u;
            const unsigned colour =
                x < 70 && y == 1 ? 0x123456u : static_cast<unsigned>(shade * 0x10305 + y * 0x400000);
            pixels.push_back(alpha << 24 | (colour & 0xFFFFFF));
        }
    return pixels;
}

// A failed ASSERT leaves this helper but not the test that called it, so a loop over modes goes on
// with the next one. It also stops at the first wrong texel instead of reporting hundreds.
void ExpectTexels(const tDecoded& decoded, const std::vector<unsigned>& expected, int width, int height,
                  const std::string& what)
{
    // Comes first, because the loop below reads through the pointer.
    ASSERT_TRUE(decoded.pixels) << what;
    ASSERT_EQ(decoded.width, width) << what;
    ASSERT_EQ(decoded.height, height) << what;
    for (int i = 0; i < width * height; ++i)
        ASSERT_EQ(decoded.pixels.get()[i], expected[i])
            << what << ", texel " << i % width << ", " << i / width;
}

// Eight kinds, two packings, four origins and two alpha counts make 128 modes.
std::vector<test::TgaMode> EveryMode()
{
    std::vector<test::TgaMode> modes;
    const int kinds[][2] = {{2, 32}, {2, 24}, {2, 16}, {2, 15}, {3, 8}, {1, 24}, {1, 32}, {1, 16}};
    for (const auto& kind : kinds)
        for (int rle : {0, 8})
            for (int origin : {0x00, 0x20, 0x10, 0x30})
                for (int alphaBits : {0, kind[1] == 16 ? 1 : 8})
                    modes.push_back({kind[0] | rle, kind[1], origin | alphaBits});
    return modes;
}

TEST(TgaDecoder, ReadsEveryDepthOriginAndRunLengthModeTexelByTexel)
{
    const std::vector<unsigned> image = TestImage();
    for (const test::TgaMode& mode : EveryMode())
    {
        std::vector<unsigned> expected;
        // A mode with fewer bits loses part of the texel, so the decoder is compared with what the
        // mode can hold and not with the source image.
        for (unsigned pixel : image)
            expected.push_back(test::StoredPixel(pixel, mode));
        // The ID text puts five bytes between the header and the data, which the decoder has to
        // step over.
        ExpectTexels(Decode(test::EncodeTga(image, kWidth, kHeight, mode, "an id")), expected, kWidth,
                     kHeight, test::Describe(mode));
    }
}

TEST(TgaDecoder, SkipsTheColourMapOfATrueColourImage)
{
    const std::vector<unsigned> image = TestImage();
    std::string bytes = test::EncodeTga(image, kWidth, kHeight, {2, 32, 0x20});
    // Colour-map type 1 with two 24-bit entries, inserted after the header.
    bytes[1] = 1;
    // Bytes 5 and 7 hold the number of map entries and their bits: 2 entries of 24 bits are the 6
    // bytes inserted at 18. A decoder that did not skip them would read all pixels shifted.
    bytes[5] = 2;
    bytes[7] = 24;
    bytes.insert(18, "abcdef");
    ExpectTexels(Decode(bytes), image, kWidth, kHeight, "true colour with a colour map");
}

TEST(TgaDecoder, ShortAndHostileFilesFailWithALogLine)
{
    const std::vector<unsigned> image = TestImage();
    // Takes the string by value, so the base files stay intact for the other cases and the calls
    // can be nested.
    auto withByte = [](std::string bytes, size_t at, char value)
    {
        bytes[at] = value;
        return bytes;
    };
    const std::string plain = test::EncodeTga(image, kWidth, kHeight, {2, 24, 0});
    const std::string rle = test::EncodeTga(image, kWidth, kHeight, {10, 32, 0});
    const std::string mapped = test::EncodeTga(image, kWidth, kHeight, {1, 24, 0});
    struct tCase
    {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // Header bytes used: 0 ID length, 2 image type, 12 to 15 width and height, 16 depth. The depth
    // 200 is printed as a signed byte, 200 - 256 = -56. An ID of 255 bytes would end at 273 in a
    // file cut to 40, and index 250 lies beyond a map of at most 113 colours.
    const tCase cases[] = {
        {"header cut", plain.substr(0, 17), "truncated header"},
        {"last pixel cut", plain.substr(0, plain.size() - 1), "truncated pixel data"},
        {"rle cut", rle.substr(0, rle.size() - 2), "truncated or damaged pixel data"},
        {"depth 4", withByte(plain, 16, 4), "invalid format use 24bit or 32bit targa instead of 4bit"},
        {"depth 200", withByte(plain, 16, static_cast<char>(200)), "instead of -56bit"},
        {"compressed type", withByte(plain, 2, 32), "unsupported image type"},
        // 65535 x 65535 x 4 bytes overflows 32 bits; the data is far too short anyway.
        {"huge", withByte(withByte(withByte(withByte(plain, 12, -1), 13, -1), 14, -1), 15, -1),
         "image too large"},
        {"width 0", withByte(withByte(plain, 12, 0), 13, 0), "empty image"},
        {"id past the end", withByte(plain.substr(0, 40), 0, static_cast<char>(255)),
         "truncated header, image ID"},
        {"index past the map", withByte(mapped, mapped.size() - 1, static_cast<char>(250)), "damaged"},
        {"grey of 16 bits", withByte(test::EncodeTga(image, kWidth, kHeight, {3, 8, 0}), 16, 16),
         "grey image"},
    };
    for (const tCase& c : cases)
    {
        // A new capture for each case, so that a message cannot be credited to the wrong one.
        test::LogCapture log;
        int width = -1, height = -1;
        unsigned* pixels = DecodeTga(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                                     "bad.tga", &width, &height);
        EXPECT_EQ(pixels, nullptr) << c.what;
        // On failure the caller's size is left as it was.
        EXPECT_EQ(width, -1) << c.what;
        EXPECT_NE(log.Text().find("bad.tga - "), std::string::npos) << c.what;
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.what << ": " << log.Text();
        cDebugSystem::SafeFree(pixels);
    }
}

TEST(TgaDecoder, AlphaIsInTheFileOnlyWithThirtyTwoBitsOrCountedAlphaBits)
{
    // 32 bits count as alpha even with an alpha count of 0 in the descriptor (0x20). With 16 bits
    // the count decides: 0x21 has one alpha bit, 0x20 has none.
    const struct
    {
        test::TgaMode mode;
        bool alpha;
    } cases[] = {
        {{2, 32, 0x20}, true}, {{10, 32, 0x08}, true}, {{2, 24, 0x20}, false},
        {{2, 16, 0x21}, true}, {{2, 16, 0x20}, false}, {{2, 15, 0x20}, false},
        {{3, 8, 0x20}, false}, {{1, 32, 0x28}, true},  {{9, 24, 0x20}, false},
    };
    for (const auto& c : cases)
    {
        const std::string file = test::EncodeTga({0x80102030u, 0xFF405060u}, 2, 1, c.mode);
        EXPECT_EQ(TgaHasAlpha(reinterpret_cast<const unsigned char*>(file.data()), file.size()), c.alpha)
            << test::Describe(c.mode);
        // One byte short of the 18-byte header: the answer is false and not a read past the end.
        EXPECT_FALSE(TgaHasAlpha(reinterpret_cast<const unsigned char*>(file.data()), 17));
    }
}

TEST(TgaDecoder, ARunPastTheImageFails)
{
    // 2 x 1 pixels, one run packet of three.
    std::string bytes = test::EncodeTga({1, 1}, 2, 1, {10, 32, 0x20});
    // Keeps the header alone, so that the packet below is the entire pixel data.
    bytes.resize(18);
    // In 0x82 the high bit marks a run and the low seven bits hold the length less one, 2 + 1 = 3,
    // followed by one 4-byte pixel. The image has room for 2.
    bytes += std::string("\x82\x01\x02\x03\x04", 5);
    test::LogCapture log;
    EXPECT_FALSE(Decode(bytes).pixels);
    EXPECT_NE(log.Text().find("damaged pixel data"), std::string::npos);
}

TEST(TgaDecoder, EveryPrefixOfAValidFileFailsCleanly)
{
    // Type 9 has a colour map as well as packets, so the cuts fall in the header, in the map and
    // in the middle of packets.
    const std::string bytes = test::EncodeTga(TestImage(), kWidth, kHeight, {9, 32, 0});
    // One line for each prefix: to the log file only.
    cDebugSystem::AddChannel(0, "TGA");
    cDebugSystem::OpenChannel(0, LOG_TO_FILE);
    test::LogCapture log;
    // Starts at 0, where the vector is empty and its data pointer may be null, and stops one byte
    // before the complete file, which would decode.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        // An exact copy, so that a read past the prefix is seen by the sanitizers.
        std::vector<unsigned char> prefix(bytes.begin(), bytes.begin() + static_cast<long>(size));
        int width = 0, height = 0;
        EXPECT_EQ(DecodeTga(prefix.data(), prefix.size(), "cut.tga", &width, &height), nullptr) << size;
    }
    // The channel is global to the process and would otherwise stay open for later tests.
    cDebugSystem::CloseChannel(0);
}

// Files through the file manager: the engine's writer, the loader, and ImageMagick's files.
class TgaFiles : public test::VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        Mount(dir.Path());
    }

    // Goes through the mounted folder, so a name is looked up as the engine would do it; a missing
    // file leaves null pixels and the size at -1.
    tDecoded Load(const std::string& name)
    {
        tDecoded out;
        out.pixels.reset(cTexture::LoadTga(name.c_str(), &out.width, &out.height));
        return out;
    }
};

TEST_F(TgaFiles, SaveTgaWritesTheHeaderAndWordsAndReadsBackIdentically)
{
    const std::vector<unsigned> image = TestImage();
    cTexture::SaveTga(dir.File("saved.tga").c_str(), kWidth, kHeight, image.data());
    const std::string bytes = test::ReadWholeFile(dir.File("saved.tga"));
    ASSERT_EQ(bytes.size(), 18u + image.size() * 4);
    // Type 2, width 0x83 = 131, height 3, 32 bits and descriptor 0x20 for rows from the top. The
    // length 18 must be given, because the literal contains zero bytes that would end the string.
    EXPECT_EQ(bytes.substr(0, 18), std::string("\0\0\2\0\0\0\0\0\0\0\0\0\x83\0\3\0\x20\x20", 18));
    // The first texel of the test image is 0x40000000, which shows the byte order: alpha comes
    // last.
    EXPECT_EQ(bytes.substr(18, 4), std::string("\x00\x00\x00\x40", 4)); // blue, green, red, alpha
    ExpectTexels(Load("saved.tga"), image, kWidth, kHeight, "round trip");
}

TEST_F(TgaFiles, MissingFilesAndUnwritablePathsDoNothing)
{
    // Any value that the failed load could not have produced, to see that the size is not touched.
    int width = 7, height = 7;
    EXPECT_EQ(cTexture::LoadTga("absent.tga", &width, &height), nullptr);
    EXPECT_EQ(width, 7);
    const unsigned pixel = 0;
    cTexture::SaveTga(dir.File("no/such/folder/x.tga").c_str(), 1, 1, &pixel);
    // Saving must not create the missing folders on its way to failing.
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

// ImageMagick writes the rows in the image's own order and records the requested origin only in
// the descriptor, so its files read back as the image turned by that origin.
TEST_F(TgaFiles, ImageMagickFilesOfEveryKindReadBackTexelByTexel)
{
    const char* convert = "/usr/bin/convert";
    // The program is optional on a test machine, so its absence skips the test and does not fail
    // it.
    if (!std::filesystem::exists(convert)) GTEST_SKIP() << "ImageMagick is not installed (scripts/setup.sh)";
    constexpr int width = 5, height = 3;
    std::vector<unsigned> colour, grey;
    std::string colourRaw, greyRaw;
    for (int i = 0; i < width * height; ++i)
    {
        // For i up to 14 all three stay within a byte: red reaches 238, green falls to 129 and
        // blue reaches 196.
        const unsigned r = i * 17, g = 255 - i * 9, b = i * i, a = i % 2 ? 0xFF : 0x80;
        colour.push_back(a << 24 | r << 16 | g << 8 | b);
        colourRaw += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), static_cast<char>(a)};
        const unsigned v = i * 17;
        // The multiplication copies the grey value into red, green and blue.
        grey.push_back(0xFF000000u | v * 0x010101u);
        greyRaw += {static_cast<char>(v), static_cast<char>(v), static_cast<char>(v), '\xFF'};
    }
    test::WriteWholeFile(dir.File("colour.rgba"), colourRaw);
    test::WriteWholeFile(dir.File("grey.rgba"), greyRaw);
    struct tKind
    {
        const char* options;
        bool greyInput;
        bool opaque; // the kind drops alpha
    };
    const tKind kinds[] = {
        {"-type TrueColorAlpha", false, false},
        {"-type TrueColor", false, true},
        {"-type Palette", false, true},
        {"-type Grayscale", true, true},
    };
    // Gives each of the 4 * 2 * 4 = 32 files its own name, so a failed conversion cannot be hidden
    // by an earlier file.
    int file = 0;
    for (const tKind& kind : kinds)
        for (const char* compress : {"None", "RLE"})
            for (const char* orient : {"TopLeft", "TopRight", "BottomLeft", "BottomRight"})
            {
                const std::string name = "im" + std::to_string(file++) + ".tga";
                const std::string command =
                    std::string(convert) +
                    " -size 5x3 -depth 8 rgba:" + dir.File(kind.greyInput ? "grey.rgba" : "colour.rgba") +
                    " " + kind.options + " -compress " + compress + " -orient " + orient + " " +
                    dir.File(name);
                ASSERT_EQ(std::system(command.c_str()), 0) << command;
                // Byte 17 is the descriptor. The origin is taken from the file itself, since that
                // is what the decoder goes by.
                const int descriptor = static_cast<unsigned char>(test::ReadWholeFile(dir.File(name))[17]);
                const std::vector<unsigned>& source = kind.greyInput ? grey : colour;
                std::vector<unsigned> expected;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                    {
                        // With bit 0x20 clear the first stored row is the bottom one, so the
                        // decoded row 0 is source row 2. In the same way bit 0x10 makes the
                        // decoded column 0 the source column 4.
                        const int row = descriptor & 0x20 ? y : height - 1 - y;
                        const int column = descriptor & 0x10 ? width - 1 - x : x;
                        const unsigned pixel = source[row * width + column];
                        // A kind without alpha decodes as opaque, whatever alpha the source had.
                        expected.push_back(kind.opaque ? pixel | 0xFF000000u : pixel);
                    }
                ExpectTexels(Load(name), expected, width, height, command);
            }
}
} // namespace
