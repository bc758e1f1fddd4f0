// Full-screen movies on the device: every frame shown in order and scaled to the rectangle,
// skipping by key or button release only after the minimum time, the abort callback, the
// game's own messages left queued, and broken files refused.
#include "movie/damaged_movies.h"
#include "render_dx/colour_movies.h"
#include "render_dx/movie_fixture.h"

#include "movie/skip_messages.h"
#include "quorblet/application.h"
#include "quorblet/console.h"
#include "quorblet/io_tool.h"
#include "render/dx/play_bink_movie.h"
#include "support/test_support.h"
#include "window/window.h"

#include <SDL.h>

namespace
{
constexpr tRect kWholeWindow = {0, 0, test::kWindowSize, test::kWindowSize};
// Passed as the minimum time before a skip, it is long enough that the tests using it expect skip
// requests to have no effect.
constexpr float kNeverSkip = 1000.0f;

// The movies made here have frames of one plain colour, so the colour left in the front buffer
// tells which frame was shown last, and s_calls tells how often the movie asked its abort
// callback.
class PlayBinkMovieTest : public test::MovieDXTest
{
protected:
    void SetUp() override
    {
        MovieDXTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(test::MakeColourMovie(Movie(), {test::kRed, test::kLime, test::kBlue}, 32, 32));
        // Static members outlive the test object, so a count or event from the test before would
        // otherwise carry over.
        s_calls = 0;
        s_event = {};
    }
    void TearDown() override
    {
        // SDL has one event queue for the process, so leftovers could reach the next test's movie.
        test::DispatchPendingMessages(); // what a movie left for the game
        MovieDXTest::TearDown();
    }
    std::string Movie() const { return m_dir.File("intro.bik"); }

    // Right and bottom edges are exclusive: {16, 8, 48, 40} covers columns 16 to 47 and rows 8 to
    // 39. Pixels outside must be opaque black, so a movie drawn too large or in the wrong place
    // fails as well.
    void ExpectFrontBuffer(uint32_t inside, const tRect& rect = kWholeWindow)
    {
        const std::vector<uint32_t> pixels = ReadFrontBuffer();
        for (int y = 0; y < test::kWindowSize; ++y)
            for (int x = 0; x < test::kWindowSize; ++x)
            {
                const bool in = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                // Stops at the first wrong pixel, which avoids thousands of messages, but only
                // leaves this function; the calling test goes on.
                ASSERT_TRUE(
                    test::SameColour(pixels[size_t(y) * test::kWindowSize + x], in ? inside : 0xFF000000))
                    << std::hex << pixels[size_t(y) * test::kWindowSize + x] << std::dec << " at " << x << ","
                    << y;
            }
    }

    // Abort callbacks: count the calls; the second pushes an event into the system's queue.
    static int Continue()
    {
        ++s_calls;
        return 0;
    }
    // A non-zero result asks the movie to end; Continue's 0 lets it play on.
    static int Stop()
    {
        ++s_calls;
        return 1;
    }
    // The callback takes no argument, so the event to push travels in s_event. Pushing from inside
    // the callback places the release between two frames, at a known point of the movie.
    static int PushEvent()
    {
        ++s_calls;
        SDL_PushEvent(&s_event);
        return 0;
    }

    static int s_calls;
    static SDL_Event s_event;
    test::LogCapture m_log;
};
int PlayBinkMovieTest::s_calls = 0;
SDL_Event PlayBinkMovieTest::s_event = {};

TEST_F(PlayBinkMovieTest, EveryFrameIsShownScaledToTheRectangle)
{
    const tRect quarter = {16, 8, 48, 40}; // 32 x 32 pixels of a 16 x 16 movie: scaled by 2
    ASSERT_TRUE(test::MakeColourMovie(m_dir.File("small.bik"), {test::kLime, test::kWhite}, 16, 16));
    EXPECT_EQ(PlayBinkMovie(m_dir.File("small.bik").c_str(), test::TestWindow(), quarter, 0.0f, 0, &Continue),
              1);
    ExpectFrontBuffer(test::kWhite.argb, quarter);
    EXPECT_EQ(s_calls, 1) << "asked after each frame but the last";

    s_calls = 0;
    EXPECT_EQ(PlayBinkMovie(Movie().c_str(), test::TestWindow(), kWholeWindow, 0.0f, 0, &Continue), 1);
    ExpectFrontBuffer(test::kBlue.argb);
    EXPECT_EQ(s_calls, 2);
}

TEST_F(PlayBinkMovieTest, TheAbortCallbackStopsAfterTheMinimumTime)
{
    // Stop ends the movie at its first call, after the red frame. The result is still 1, since the
    // movie did start; 0 is what files that do not open give.
    EXPECT_EQ(PlayBinkMovie(Movie().c_str(), test::TestWindow(), kWholeWindow, 0.0f, 0, &Stop), 1);
    EXPECT_EQ(s_calls, 1);
    ExpectFrontBuffer(test::kRed.argb);

    s_calls = 0;
    EXPECT_EQ(PlayBinkMovie(Movie().c_str(), test::TestWindow(), kWholeWindow, kNeverSkip, 0, &Stop), 1);
    EXPECT_EQ(s_calls, 0) << "not asked within the minimum time";
    ExpectFrontBuffer(test::kBlue.argb);
}

TEST_F(PlayBinkMovieTest, ReleasesSkipOnlyAfterTheMinimumTime)
{
    SDL_Window* window = platform::GetSdlWindow(test::TestWindow());
    ASSERT_NE(window, nullptr);
    // Made-up events need the window's own id, as SDL would fill it in for real input to that
    // window.
    const Uint32 id = SDL_GetWindowID(window);
    SDL_Event key{}, left{}, right{};
    key.type = SDL_KEYUP;
    key.key.windowID = id;
    key.key.keysym.sym = SDLK_SPACE;
    left.type = right.type = SDL_MOUSEBUTTONUP;
    left.button.windowID = right.button.windowID = id;
    left.button.button = SDL_BUTTON_LEFT;
    right.button.button = SDL_BUTTON_RIGHT;
    for (const SDL_Event& release : {key, left, right})
    {
        // SDL_Event is a union, so the button is read only after the type has ruled out a key.
        SCOPED_TRACE(release.type == SDL_KEYUP                  ? "key"
                     : release.button.button == SDL_BUTTON_LEFT ? "left"
                                                                : "right");
        s_calls = 0;
        s_event = release;
        EXPECT_EQ(PlayBinkMovie(Movie().c_str(), test::TestWindow(), kWholeWindow, 0.0f, 0, &PushEvent), 1);
        // One call and a red screen: the callback after the first frame pushed the release, and
        // the movie ended before showing lime or asking again.
        EXPECT_EQ(s_calls, 1);
        ExpectFrontBuffer(test::kRed.argb);
    }
    // Within the minimum time the same releases are swallowed and the movie plays on.
    for (const SDL_Event& release : {key, left, right})
        SDL_PushEvent(const_cast<SDL_Event*>(&release));
    EXPECT_EQ(PlayBinkMovie(Movie().c_str(), test::TestWindow(), kWholeWindow, kNeverSkip, 0, nullptr), 1);
    ExpectFrontBuffer(test::kBlue.argb);
    platform::tMessage message{};
    EXPECT_FALSE(platform::PeekMessage(message, false)) << "swallowed: " << message.message;
}

TEST_F(PlayBinkMovieTest, TheGamesOwnMessagesStayQueued)
{
    // Posted before the movie starts, so it lies in the queue while the movie plays. The movie may
    // take input releases but must hand on this message with its exit code 3 intact.
    platform::PostQuitMessage(3);
    EXPECT_EQ(PlayBinkMovie(Movie().c_str(), test::TestWindow(), kWholeWindow, kNeverSkip, 0, nullptr), 1);
    platform::tMessage message{};
    ASSERT_TRUE(platform::PeekMessage(message, true));
    EXPECT_EQ(message.message, platform::WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
}

TEST_F(PlayBinkMovieTest, BrokenOrMissingMoviesDoNotStart)
{
    const std::string movie = test::ReadWholeFile(Movie());
    test::WriteWholeFile(m_dir.File("cut.bik"), movie.substr(0, movie.size() / 3));
    test::WriteWholeFile(m_dir.File("text.bik"), "not a movie at all\n");
    for (const char* name : {"cut.bik", "text.bik", "missing.bik"})
    {
        SCOPED_TRACE(name);
        m_log.Clear();
        EXPECT_EQ(PlayBinkMovie(m_dir.File(name).c_str(), test::TestWindow(), kWholeWindow, 0.0f, 0, &Stop),
                  0);
        // The count is not reset inside the loop; it stays 0 for all three names because a movie
        // that does not open never reaches the callback.
        EXPECT_EQ(s_calls, 0);
        EXPECT_NE(m_log.Text().find("does not open"), std::string::npos) << m_log.Text();
    }
}

// A movie that breaks before its last frame ends there with a log line naming the file.
TEST_F(PlayBinkMovieTest, DamagedMoviesEndWhereTheyBreak)
{
    ASSERT_TRUE(test::MakeMovieClaimingFrames(m_dir.File("claims.avi"), 100000));
    EXPECT_EQ(PlayBinkMovie(m_dir.File("claims.avi").c_str(), test::TestWindow(), kWholeWindow, kNeverSkip, 0,
                            nullptr),
              1);
    const std::string log = m_log.Text();
    // Frame 6 is the first one missing: the file holds five, whatever its header claims.
    const size_t stop = log.find("Movie stops at frame 6 of 100000");
    ASSERT_NE(stop, std::string::npos) << log;
    // Searching from stop on accepts the file name only after the start of the damage message, not
    // in an earlier line of the log.
    EXPECT_NE(log.find("claims.avi", stop), std::string::npos) << log;
    m_log.Clear();
    EXPECT_EQ(EngIoToolPlayIntroMovie(m_dir.File("claims.avi").c_str(), test::TestWindow(), kWholeWindow,
                                      kNeverSkip, 0, nullptr),
              1);
    EXPECT_NE(m_log.Text().find("claims.avi"), std::string::npos) << m_log.Text();
}

// Movies whose decoder runs dry exactly at the last frame have played to their end: one whose
// header counts a frame more than it holds, and one whose frames shrink midway (the decoder keeps
// one frame back at the change). Neither ends with the damage line, nor does a whole movie.
TEST_F(PlayBinkMovieTest, MoviesThatReachTheirLastFrameEndQuietly)
{
    // One claimed frame too many is taken as the end, while the 100000 claimed in the test above
    // counted as damage.
    ASSERT_TRUE(test::MakeMovieClaimingFrames(m_dir.File("one_more.avi"), 6)); // holds 5
    ASSERT_TRUE(test::MakeMovieChangingSize(m_dir.File("resized.ts")));
    for (const std::string& name : {Movie(), m_dir.File("one_more.avi"), m_dir.File("resized.ts")})
    {
        SCOPED_TRACE(name);
        m_log.Clear();
        EXPECT_EQ(PlayBinkMovie(name.c_str(), test::TestWindow(), kWholeWindow, kNeverSkip, 0, nullptr), 1);
        EXPECT_EQ(m_log.Text().find("Movie stops at frame"), std::string::npos) << m_log.Text();
    }
}

TEST_F(PlayBinkMovieTest, TheGamesMovieFunctionsPlayOnTheMainWindow)
{
    // The in-game player takes no window argument, so the global main window is pointed at the
    // test window and put back at the end.
    const tWindowHandle previous = cApplication::m_hWnd;
    cApplication::m_hWnd = test::TestWindow();
    const tRect corner = {0, 0, 32, 32};
    EXPECT_EQ(EngIoToolPlayIntroMovie(Movie().c_str(), test::TestWindow(), corner, kNeverSkip, 0, nullptr),
              1);
    ExpectFrontBuffer(test::kBlue.argb, corner);
    // A movie that cannot play is reported as such, not as played.
    EXPECT_EQ(EngIoToolPlayIntroMovie(m_dir.File("missing.bik").c_str(), test::TestWindow(), corner, 0.0f, 0,
                                      nullptr),
              0);
    EXPECT_EQ(EngIoToolPlayMovieInGame(m_dir.File("missing.bik").c_str(), 0.0f, 0, nullptr), 0);
    EngIoToolMovieReleaseResources();
    cApplication::m_hWnd = previous;
}

TEST_F(PlayBinkMovieTest, InGameMoviesFillTheConfiguredSizeOrTheScreen)
{
    const tWindowHandle previous = cApplication::m_hWnd;
    cApplication::m_hWnd = test::TestWindow();
    ConsoleRestart();
    // EngIoToolPlayMovieInGame takes no rectangle: with r_windowed 1 the movie covers r_width by
    // r_height from the top left corner, here 32 by 16.
    console->AddVar("r_windowed", CVAR_INT, "1");
    console->AddVar("r_width", CVAR_INT, "32");
    console->AddVar("r_height", CVAR_INT, "16");
    EXPECT_EQ(EngIoToolPlayMovieInGame(Movie().c_str(), kNeverSkip, 0, nullptr), 1);
    ExpectFrontBuffer(test::kBlue.argb, {0, 0, 32, 16});

    // Not windowed, the movie ignores the two sizes and fills the window, which is grown to the
    // screen size for it.
    console->RealExec("r_windowed 0");
    EXPECT_EQ(EngIoToolPlayMovieInGame(Movie().c_str(), kNeverSkip, 0, nullptr), 1);
    ExpectFrontBuffer(test::kBlue.argb);
    const tRect client = platform::GetClientRect(test::TestWindow());
    EXPECT_EQ(client.right - client.left, m_render->GetScreenWidth());
    EXPECT_EQ(client.bottom - client.top, m_render->GetScreenHeight());
    platform::tMessage message{};
    ASSERT_TRUE(platform::PeekMessage(message, false));
    EXPECT_EQ(message.message, platform::WM_SIZE) << "the new size waits for the game: following it during "
                                                     "the movie would rebuild the device the movie draws on";

    // Undoes the growth to the screen size, so that the window has the size the pixel checks count
    // on.
    cApplication::SetWindowSize(test::kWindowSize, test::kWindowSize);
    ConsoleShutDown();
    cApplication::m_hWnd = previous;
}
} // namespace
