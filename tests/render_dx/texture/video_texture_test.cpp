// Movie files loaded as textures: frames decoded into the texture as the texture manager
// advances it, paused and rewound through the game's controls; broken files stay plain textures.
#include "movie/damaged_movies.h"
#include "render_dx/colour_movies.h"
#include "render_dx/movie_fixture.h"

#include "quorblet/file_manager.h"
#include "quorblet/texture_manager.h"
#include "render/dx/texture_controller_bink_dx.h"
#include "render/dx/texture_dx.h"
#include "support/test_support.h"

#include <cctype>
#include <chrono>
#include <thread>

namespace
{
using namespace platform;

constexpr int kMovieWidth = 24;
constexpr int kMovieHeight = 16;
// Slow enough that a check made right after a frame comes before the next one, even under load.
constexpr int kFramesPerSecond = 2;

// SetUp mounts the test's folder, creates the texture manager and writes clip.bik, three frames of
// red, lime and blue at two a second; the tests then reach the textures through the manager.
class VideoTextureTest : public test::MovieDXTest
{
protected:
    void SetUp() override
    {
        MovieDXTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // rest of the set-up would still run.
        if (IsSkipped()) return;
        InitPakFileManager(".zip", 2);
        fileManager->AddHomeDirectory(m_dir.Path().c_str(), 0);
        textureManager = new cTextureManager;
        ASSERT_TRUE(test::MakeColourMovie(m_dir.File("clip.bik"), {test::kRed, test::kLime, test::kBlue},
                                          kMovieWidth, kMovieHeight, kFramesPerSecond));
    }
    void TearDown() override
    {
        // Null when SetUp was skipped, and then no pak file manager was started either. The
        // texture manager goes first, before the file manager.
        if (textureManager)
        {
            delete textureManager;
            textureManager = nullptr;
            DonePakFileManager();
        }
        MovieDXTest::TearDown();
    }

    // Names come without an extension; the lookup finds the .bik. The texture belongs to the
    // manager, so tests do not Destroy it. Null when the manager gives a negative index.
    cTextureDX* Load(const char* name)
    {
        const int index = textureManager->LoadTexture(name);
        return index < 0 ? nullptr : static_cast<cTextureDX*>(textureManager->GetTexture(index));
    }

    // Every texel of level 0 as A8R8G8B8.
    std::vector<uint32_t> Texels(cTextureDX* texture)
    {
        IDirect3DSurface8* level0 = nullptr;
        // GetSurfaceLevel adds a reference, which the Release below gives back.
        static_cast<IDirect3DTexture8*>(texture->GetDXTexture())->GetSurfaceLevel(0, &level0);
        std::vector<uint32_t> texels = ReadPixels(level0);
        level0->Release();
        return texels;
    }
    // The ASSERT ends this helper at the first wrong texel, but not the test that called it.
    void ExpectShowing(cTextureDX* texture, const test::tMovieFrame& frame)
    {
        for (uint32_t texel : Texels(texture))
            ASSERT_TRUE(test::SameColour(texel, frame.argb)) << std::hex << texel << " for " << frame.name;
    }
    // Past the next frame's time.
    static void NextFrameTime()
    {
        // Movies run on the real clock: 1000 / 2 + 20 is 520 ms, just past one frame and well
        // short of two.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kFramesPerSecond + 20));
    }

    test::LogCapture m_log;
};

TEST_F(VideoTextureTest, FramesAdvanceInOrderWithTheTextureManager)
{
    cTextureDX* texture = Load("clip");
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->GetDXTexture(), nullptr) << m_log.Text();
    EXPECT_EQ(texture->GetWidth(), kMovieWidth);
    EXPECT_EQ(texture->GetHeight(), kMovieHeight);
    // TEXTURE_MIPMAP is in the mask but not in the expected value, so the test also requires it to
    // be off.
    EXPECT_EQ(texture->GetFlags() & (TEXTURE_VIDEO | TEXTURE_DYNAMIC | TEXTURE_MIPMAP),
              TEXTURE_VIDEO | TEXTURE_DYNAMIC);
    ASSERT_EQ(textureManager->GetNumTextureControllers(), 1);
    auto* video = static_cast<cTextureControllerBinkDX*>(textureManager->GetTextureController(texture));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetWidth(), kMovieWidth);
    EXPECT_EQ(video->GetHeight(), kMovieHeight);
    // The first frame is in the texture right after loading, before an Update.
    ExpectShowing(texture, test::kRed);

    textureManager->Update(0.0f);
    ExpectShowing(texture, test::kRed); // the second frame is not due yet
    EXPECT_EQ(cTextureController::s_GetCurrentFrame(), 0);
    const test::tMovieFrame order[] = {test::kLime, test::kBlue, test::kRed};
    for (int step = 0; step < 3; ++step)
    {
        SCOPED_TRACE(step);
        NextFrameTime();
        textureManager->Update(0.0f);
        ExpectShowing(texture, order[step]);
        // In these steps the counter counts from 1: lime is 2, blue is 3, and red after the wrap
        // is 1 again.
        EXPECT_EQ(cTextureController::s_GetCurrentFrame(), step == 2 ? 1 : step + 2);
    }

    textureManager->DeleteTexture("clip");
    EXPECT_EQ(textureManager->GetNumTextureControllers(), 0);
    // With the controller gone there is no movie to ask, which is reported as -1.
    EXPECT_EQ(cTextureController::s_GetCurrentFrame(), -1);
}

TEST_F(VideoTextureTest, PausedMoviesHoldTheirFrameAndRewindRestarts)
{
    cTextureDX* texture = Load("clip");
    ASSERT_NE(texture, nullptr);
    NextFrameTime();
    textureManager->Update(0.0f);
    ExpectShowing(texture, test::kLime);

    cTextureController::s_Pause(1);
    NextFrameTime();
    textureManager->Update(0.0f);
    ExpectShowing(texture, test::kLime);
    EXPECT_EQ(cTextureController::s_GetCurrentFrame(), 2);

    cTextureController::s_Pause(0);
    textureManager->Update(0.0f);
    ExpectShowing(texture, test::kLime); // the paused time does not count
    NextFrameTime();
    textureManager->Update(0.0f);
    ExpectShowing(texture, test::kBlue);

    // Rewinding sets the counter to 0 at once, and the next Update shows the first frame without
    // waiting for its time.
    cTextureController::s_Rewind();
    EXPECT_EQ(cTextureController::s_GetCurrentFrame(), 0);
    textureManager->Update(0.0f);
    ExpectShowing(texture, test::kRed);
    EXPECT_EQ(cTextureController::s_GetCurrentFrame(), 1);
}

TEST_F(VideoTextureTest, ReloadKeepsOneController)
{
    cTextureDX* texture = Load("clip");
    ASSERT_NE(texture, nullptr);
    // The reload has to replace the controller, not add a second, and start again from the first
    // frame.
    texture->Reload();
    EXPECT_EQ(textureManager->GetNumTextureControllers(), 1);
    ASSERT_NE(texture->GetDXTexture(), nullptr);
    ExpectShowing(texture, test::kRed);
}

TEST_F(VideoTextureTest, BrokenMoviesStayPlainTextures)
{
    const std::string movie = test::ReadWholeFile(m_dir.File("clip.bik"));
    test::WriteWholeFile(m_dir.File("cut.bik"), movie.substr(0, 64));
    test::WriteWholeFile(m_dir.File("noise.bik"), std::string(4096, '\x5a'));
    for (const char* name : {"cut", "noise"})
    {
        SCOPED_TRACE(name);
        // Cleared for each name, so that the message found below belongs to this file and not the
        // one before.
        m_log.Clear();
        cTextureDX* texture = Load(name);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDXTexture(), nullptr);
        EXPECT_EQ(texture->GetFlags() & TEXTURE_VIDEO, 0u);
        EXPECT_EQ(textureManager->GetNumTextureControllers(), 0);
        EXPECT_NE(m_log.Text().find("does not open"), std::string::npos) << m_log.Text();
    }
}

// A movie that stops decoding while it plays says so once, naming its file, not every frame.
TEST_F(VideoTextureTest, DecodingErrorsAreLoggedOncePerRun)
{
    ASSERT_TRUE(test::MakeMovieClaimingFrames(m_dir.File("claims.bik"), 100000));
    cTextureDX* texture = Load("claims");
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->GetDXTexture(), nullptr) << m_log.Text();
    // Opening the movie succeeds; what is counted from here on is logged while it plays.
    m_log.Clear();
    for (int frame = 0; frame < 10; ++frame)
    {
        NextFrameTime();
        textureManager->Update(0.0f);
    }
    const std::string log = m_log.Text();
    const size_t first = log.find("BINK ERROR");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("BINK ERROR", first + 1), std::string::npos) << log;
    // Cut at the error, so the file name must come with or after it, and lowered below so that the
    // path's case does not matter.
    std::string named = log.substr(first);
    // tolower is undefined for most negative values, hence the cast to unsigned char.
    for (char& c : named)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(named.find("claims.bik"), std::string::npos) << log;
    textureManager->DeleteTexture("claims");
}
} // namespace
