// cTexture: the creation-size rule, packing into device formats, resizing, the rectangle average,
// the luminance perturbation map, loading through the asynchronous hook, and the controllers.
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/texture.h"

#include "support/test_support.h"
#include "support/vfs_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(TextureSize, PowersOfTwo)
{
    // The largest power of two that does not exceed the value, held between 2 and 65536: 100 gives
    // 64, and both 1 and -5 are raised to 2.
    const int cases[][2] = {{-5, 2}, {1, 2}, {3, 2}, {4, 4}, {100, 64}, {65536, 65536}, {70000, 65536}};
    for (const auto& c : cases)
        EXPECT_EQ(cTexture::GetPowOf2(c[0]), c[1]) << c[0];
}

TEST(TextureSize, FollowsScaleFlagsAndDeviceLimits)
{
    struct tCase
    {
        int width, height;
        unsigned flags;
        float scale;
        // A 0 in one of these means that the device sets no such limit or demand.
        int maxWidth, maxHeight, aspect, pow2, square;
        int outWidth, outHeight;
    };
    // Scaling 32 by 0.25 gives 8, raised to 16; a source of 8 stays 8, since the raise stops at
    // the source size. With aspect 8, 1024 x 64 is cut to 64 * 8 = 512. A cube goes from 100 x 60
    // to the powers 64 x 32 and then to the smaller side, 32 x 32.
    const tCase cases[] = {
        {32, 32, 0, 0.25f, 0, 0, 0, 0, 0, 16, 16},                  // raised to 16, not 8
        {8, 8, 0, 0.5f, 0, 0, 0, 0, 0, 8, 8},                       // never above the source
        {100, 60, 0, 0.5f, 0, 0, 0, 0, 0, 50, 30},                  //
        {100, 60, TEXTURE_KEEP_SIZE, 0.5f, 0, 0, 0, 0, 0, 100, 60}, //
        {100, 60, TEXTURE_TARGET, 0.25f, 64, 64, 0, 1, 1, 100, 60}, // targets keep their size
        {100, 60, TEXTURE_VIDEO, 0.25f, 64, 64, 0, 1, 1, 100, 60},  //
        {1024, 64, 0, 1.0f, 0, 0, 8, 0, 0, 512, 64},                // aspect ratio 8
        {64, 1024, 0, 1.0f, 0, 0, 8, 0, 0, 64, 512},                //
        {100, 60, TEXTURE_CUBE, 1.0f, 0, 0, 0, 0, 0, 32, 32},       //
        {100, 60, TEXTURE_MIPMAP, 1.0f, 0, 0, 0, 0, 0, 64, 32},     //
        {100, 60, 0, 1.0f, 0, 0, 0, 1, 0, 64, 32},                  // device wants powers of two
        {100, 60, 0, 1.0f, 0, 0, 0, 1, 1, 32, 32},                  // ... and squares
        {300, 200, 0, 1.0f, 256, 128, 0, 0, 0, 256, 128},           // device maximum
    };
    for (const tCase& c : cases)
    {
        // Starts from zeros for each case, so that no limit carries over from the one before.
        tRenderCapability caps{};
        caps.word[RENDER_CAP_TEXTURE_MAX_WIDTH] = c.maxWidth;
        caps.word[RENDER_CAP_TEXTURE_MAX_HEIGHT] = c.maxHeight;
        caps.word[RENDER_CAP_TEXTURE_MAX_ASPECT] = c.aspect;
        caps.word[RENDER_CAP_TEXTURE_POW2] = c.pow2;
        caps.word[RENDER_CAP_TEXTURE_SQUARE] = c.square;
        int width = 0, height = 0;
        cTexture::GetTextureSize(c.width, c.height, width, height, c.flags, c.scale, caps);
        EXPECT_EQ(width, c.outWidth) << c.width << " x " << c.height << " flags " << c.flags;
        EXPECT_EQ(height, c.outHeight) << c.width << " x " << c.height << " flags " << c.flags;
    }
}

TEST(TextureImage, ConvertPacksChannelsIntoTheFormatsBytes)
{
    const unsigned pixels[2] = {0xFF8040C0u, 0x01020304u};
    struct tCase
    {
        // Bits per channel, x being unused bits; their sum decides the bytes per pixel.
        int x, a, r, g, b;
        std::vector<unsigned char> bytes; // both pixels, then the untouched padding byte
    };
    // For 5-6-5 the first pixel gives 0x80 >> 3 = 16, 0x40 >> 2 = 16 and 0xC0 >> 3 = 24, packed as
    // 0x8218 and stored low byte first as 18 82. With one alpha bit and 5-5-5 it is 0xC118.
    const tCase cases[] = {
        {0, 0, 5, 6, 5, {0x18, 0x82, 0x00, 0x00, 0xEE}},
        {0, 1, 5, 5, 5, {0x18, 0xC1, 0x00, 0x00, 0xEE}},
        {0, 8, 8, 8, 8, {0xC0, 0x40, 0x80, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xEE}},
        {0, 0, 8, 8, 8, {0xC0, 0x40, 0x80, 0x00, 0x04, 0x03, 0x02, 0x00, 0xEE}}, // 3 bytes become 4
        {8, 0, 8, 8, 8, {0xC0, 0x40, 0x80, 0x00, 0x04, 0x03, 0x02, 0x00, 0xEE}}, // X bits stay 0
    };
    for (const tCase& c : cases)
    {
        // One pixel per row, rows one padding byte apart.
        const int bytes = static_cast<int>(c.bytes.size() - 1) / 2;
        std::vector<unsigned char> out(static_cast<size_t>(2 * (bytes + 1)), 0xEE);
        // The row pitch is one byte longer than the pixel, so a conversion that ignores the pitch
        // puts the second pixel in the wrong place.
        cTexture::Convert(pixels, out.data(), bytes + 1, 1, 2, c.x, c.a, c.r, c.g, c.b);
        std::vector<unsigned char> got(out.begin(), out.begin() + bytes);
        // Skips the padding byte between the rows. That byte is added last, where the table
        // expects it still to be 0xEE.
        got.insert(got.end(), out.begin() + bytes + 1, out.begin() + 2 * bytes + 1);
        got.push_back(out[static_cast<size_t>(bytes)]);
        EXPECT_EQ(got, c.bytes) << c.a << c.r << c.g << c.b;
    }
}

TEST(TextureImage, ResizeAveragesWhereItShrinksAndBlendsWhereItGrows)
{
    // Both shrink: each 2 x 2 block averaged, channel by channel.
    const unsigned square[16] = {0x00000000, 0x04080C10, 0x10101010, 0x10101010, //
                                 0x08080808, 0x0C0C0C0C, 0x10101010, 0x10101011, //
                                 0xFF000000, 0xFF000000, 0x00FF0000, 0x00FF0000, //
                                 0xFF000000, 0xFF000000, 0x0000FF00, 0x0000FF00};
    unsigned half[4] = {};
    // The first block has the alphas 0, 4, 8 and 12, whose sum 24 gives 6; red, green and blue
    // give 7, 8 and 9 the same way.
    cTexture::Resize(square, half, 4, 4, 2, 2);
    EXPECT_EQ(half[0], 0x06070809u);
    EXPECT_EQ(half[1], 0x10101010u); // 0x41 / 4 truncates
    EXPECT_EQ(half[2], 0xFF000000u);
    EXPECT_EQ(half[3], 0x007F7F00u);

    // Width grows: positions spread so the last lands on the last pixel; the height stays.
    const unsigned row[2] = {0x00000000, 0x000000FF};
    unsigned wide[4] = {};
    // Four positions over one interval stand at 0, 1/3, 2/3 and 1. The expected values lie one
    // below the exact 85, 170 and 255.
    cTexture::Resize(row, wide, 2, 1, 4, 1);
    EXPECT_EQ(std::vector<unsigned>(wide, wide + 4), (std::vector<unsigned>{0, 84, 169, 254}));

    // Both grow: blended down by the row fraction, then across.
    const unsigned corners[4] = {0x00000000, 0x00000000, 0x000000FF, 0x000000FF};
    unsigned big[9] = {};
    cTexture::Resize(corners, big, 2, 2, 3, 3);
    EXPECT_EQ(big[0], 0u);
    EXPECT_EQ(big[4], 127u); // halfway down
    EXPECT_EQ(big[7], 255u);

    // Width shrinks and height grows: column spans averaged, rows blended.
    const unsigned tall[4] = {0x00000010, 0x00000030, 0x00000050, 0x00000070};
    unsigned narrow[3] = {};
    // The columns average to 0x20 above and 0x60 below; the new middle row lies halfway, at 0x40.
    cTexture::Resize(tall, narrow, 2, 2, 1, 3);
    EXPECT_EQ(std::vector<unsigned>(narrow, narrow + 3), (std::vector<unsigned>{0x20, 0x40, 0x60}));

    // Equal sizes or an empty destination touch nothing.
    unsigned untouched[4] = {7, 7, 7, 7};
    cTexture::Resize(square, untouched, 2, 2, 2, 2);
    cTexture::Resize(square, untouched, 4, 4, 0, 2);
    EXPECT_EQ(std::vector<unsigned>(untouched, untouched + 4), (std::vector<unsigned>{7, 7, 7, 7}));
}

TEST(TextureImage, RectColorAndLuminancePerturbation)
{
    const unsigned pixels[9] = {0xFF0A0000, 0x801E0000, 0, //
                                0x00320000, 0x10000000, 0, //
                                0,          0,          0};
    // Right and bottom are exclusive, so four texels count: the alphas 255 + 128 + 0 + 16 = 399
    // give 99 (0x63), the reds 10 + 30 + 50 + 0 = 90 give 22 (0x16), both truncated.
    EXPECT_EQ(cTexture::GetRectColor({0, 0, 2, 2}, pixels, 3, 0), 0x63160000u);
    EXPECT_EQ(cTexture::GetRectColor({1, 1, 1, 2}, pixels, 3, 0), 0u); // empty

    // 2 x 2 reds 10, 30 / 50, 0; differences wrap around the edges.
    const unsigned map[4] = {0xFF0A0000, 0x801E0000, 0x00320000, 0x10000000};
    unsigned out[4] = {};
    // The result holds du in bits 16 to 23 and dv in bits 8 to 15, both as signed bytes, and the
    // source alpha in the low byte: -20, 40 and 0xFF become 0xEC28FF.
    cTexture::GenLumPerturbanceMap(map, out, 2, 2);
    EXPECT_EQ(out[0], 0xEC28FFu); // du = 10 - 30, dv = 50 - 10
    EXPECT_EQ(out[1], 0x14E280u); // du = 30 - 10, dv = 0 - 30
    EXPECT_EQ(out[2], 0x32D800u); // du = 50 - 0, dv = 10 - 50
    EXPECT_EQ(out[3], 0xCE1E10u); // du = 0 - 50, dv = 30 - 0
}

// Counts the loads it receives and remembers the size of what it read.
class cCountingTexture : public cTexture
{
    QB_POOLED_CLASS()

public:
    void Load(cFile* file, const char* name) override
    {
        ++fileLoads;
        loadedName = name;
        // The pixels are of no interest here, but the caller of LoadTga owns them and has to free
        // them.
        if (unsigned* pixels = LoadTga(file, name, &m_nOriginalWidth, &m_nOriginalHeight))
            cDebugSystem::SafeFree(pixels);
    }
    // The Load above never sets a pixel format, and the memory size asked for in the test depends
    // on one.
    void SetBpp32() { m_pixelFormat = PF_A8R8G8B8; }

    int fileLoads = 0;
    std::string loadedName;
};
QB_DEFINE_CLASS_POOL(cCountingTexture, 4, 8);

class TextureFiles : public test::VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        const unsigned pixels[6] = {};
        cTexture::SaveTga(dir.File("SIX.TGA").c_str(), 3, 2, pixels);
        Mount(dir.Path());
        // The texture's own name is in upper case while the tests load "six.tga", which shows
        // which of the two names reaches Load.
        texture->SetName("SIX.TGA");
    }
    void TearDown() override
    {
        texture->Destroy();
        // The hook is static; left in place, it would take over the file loads of later tests and
        // keep a pointer to a local that is gone.
        cTexture::SetAsyncLoader(nullptr, nullptr);
        VfsTest::TearDown();
    }

    cCountingTexture* texture = new cCountingTexture;
};

TEST_F(TextureFiles, LoadFromFileReadsAtOnceOrHandsOverToTheAsyncLoader)
{
    // The file is found although the case differs, and Load receives the texture's name, not the
    // path.
    texture->LoadFromFile("six.tga");
    EXPECT_EQ(texture->fileLoads, 1);
    EXPECT_EQ(texture->loadedName, "SIX.TGA");
    EXPECT_EQ(texture->GetOriginalWidth(), 3);
    texture->SetBpp32();
    // 3 x 2 texels of 4 bytes are 24; with mipmaps a third is added, which makes 32.
    EXPECT_EQ(texture->GetMemoryOriginalSize(), 24u);
    texture->SetFlags(TEXTURE_MIPMAP);
    EXPECT_EQ(texture->GetMemoryOriginalSize(), 32u);

    // A file that cannot be opened never reaches Load, so the count stays at 1.
    texture->LoadFromFile("missing.tga");
    EXPECT_EQ(texture->fileLoads, 1);

    static std::vector<std::string> handed;
    handed.clear();
    int userData = 0;
    // With a loader set, LoadFromFile passes on the texture, the path as given and the user
    // pointer, and reads nothing itself.
    cTexture::SetAsyncLoader(
        [](cTexture* t, const char* path, void* user)
        { handed.push_back(std::string(t->GetName()) + " " + path + (user ? " +" : "")); },
        &userData);
    texture->LoadFromFile("six.tga");
    EXPECT_EQ(texture->fileLoads, 1);
    EXPECT_EQ(handed, (std::vector<std::string>{"SIX.TGA six.tga +"}));

    char path[TEXTURE_PATH_SIZE] = "";
    EXPECT_EQ(cTexture::TextureExists("six.tga", path), 1);
    EXPECT_STREQ(path, "six.tga");
    EXPECT_EQ(cTexture::TextureExists("", path), 0);
    // No buffer for the path is needed when the caller only wants the answer.
    EXPECT_EQ(cTexture::TextureExists("none.tga", nullptr), 0);
}

// Freeing a null name would leave "Passed NULL pointer" in the log, so the log shows whether
// SetName and Destroy check for a name first.
TEST(TextureName, NamingANewTextureFreesNothingAndRenamingFreesTheOldName)
{
    test::LogCapture log;
    cTexture* texture = cTexture::Create();
    texture->SetName("first.tga");
    texture->SetName("second.tga");
    EXPECT_STREQ(texture->GetName(), "second.tga");
    texture->Destroy();
    cTexture::Create()->Destroy(); // never named
    EXPECT_EQ(log.Text().find("Passed NULL pointer"), std::string::npos) << log.Text();
}

class cFrameController : public cTextureController
{
public:
    // The fraction of the time step is cut off, so whole steps are used to move the frame.
    void Update(float timeStep) override { m_nFrame += static_cast<int>(timeStep); }
};

TEST(TextureController, TheLastConstructedIsTheSingletonUntilAnyIsDestroyed)
{
    // Without a controller the static calls must cope with a null singleton; the frame is then -1.
    EXPECT_EQ(cTextureController::s_GetCurrentFrame(), -1);
    cTextureController::s_Pause(1); // nothing to pause
    {
        cFrameController first;
        cFrameController second;
        // Constructing the second controller replaces the first as the target of the static calls.
        EXPECT_EQ(cTextureController::m_singleton, &second);
        second.Update(5.0f);
        EXPECT_EQ(cTextureController::s_GetCurrentFrame(), 5);
        cTextureController::s_Pause(1);
        EXPECT_EQ(second.IsPaused(), 1);
        cTextureController::s_Rewind();
        EXPECT_EQ(second.GetFrame(), 0);
        cCountingTexture* texture = new cCountingTexture;
        EXPECT_EQ(first.Init(texture), 1);
        EXPECT_EQ(first.GetTexture(), texture);
        texture->Destroy();
    }
    // Locals are destroyed in reverse order, second before first. The pointer ends up null and
    // does not fall back to the controller that was still alive.
    EXPECT_EQ(cTextureController::m_singleton, nullptr);
}
} // namespace
