/*
 * Drives the application shell through start, message loop, focus changes and shutdown, and
 * compares the spy's trace, the frame count, the log and the cursor clip with what is expected.
 * Most tests start the application, queue events or a quit message, and then call Run, which
 * handles them before it asks for a frame. The window handle, the background flag and the input
 * pointer are shared static or global state, so tests that change the last two put them back.
 */
#include "app/app_spy.h"
#include "quorblet/debug_system.h"
#include "quorblet/input.h"
#include "support/app_sanitizer_options.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using test::cSpyApplication;

bool SameRect(const tRect& a, const tRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

constexpr tRect kWindowRect{0, 0, 640, 480};

TEST(Application, InitOpensTheWindowActiveAndDoneClosesIt)
{
    test::LogCapture log;
    cDebugSystem::OpenDebugChannels();
    cSpyApplication app;
    // Taken before Start confines the cursor to the window, so that Done can be checked to restore
    // it.
    const tRect screen = platform::GetClipCursor();
    app.Start();

    ASSERT_NE(cApplication::GetHWND(), nullptr);
    EXPECT_EQ(cDebugSystem::m_hwndMain, cApplication::GetHWND());
    SDL_Window* window = platform::GetSdlWindow(cApplication::GetHWND());
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Vorz Engine");
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    EXPECT_TRUE(SameRect(platform::GetClientRect(cApplication::GetHWND()), kWindowRect));
    EXPECT_EQ(app.trace, "app1 activate1 focus ");
    EXPECT_EQ(app.Active(), 1);
    EXPECT_TRUE(SameRect(app.OldClip(), screen));
    EXPECT_TRUE(SameRect(platform::GetClipCursor(), kWindowRect));
    EXPECT_NE(cApplication::GetApplicationPath()[0], '\0');
    EXPECT_EQ(log.Text(), std::string("[APP     ] Application 'Vorz Engine' started\n"
                                      "[APP     ] Current application path       : ") +
                              cApplication::GetApplicationPath() +
                              "\n"
                              "[APP     ] Application received WM_ACTIVATEAPP: 1\n"
                              "[APP     ] Application received focus\n");

    app.trace.clear();
    log.Clear();
    // Kept because GetHWND returns null after Done, while the old handle is still needed to show
    // that the window is gone.
    tWindowHandle handle = cApplication::GetHWND();
    app.Done();
    EXPECT_EQ(app.trace, "activate0 app0 killfocus destroy ");
    EXPECT_EQ(cApplication::GetHWND(), nullptr);
    EXPECT_FALSE(platform::IsWindow(handle));
    EXPECT_TRUE(SameRect(platform::GetClipCursor(), screen));
    // A search backwards from position 0 can match only at the start, so this tests the first line
    // and ignores what follows.
    EXPECT_EQ(log.Text().rfind("[APP     ] Application finished\n", 0), 0u);
}

TEST(Application, RunEndsWhenMainLoopReturnsZero)
{
    cDebugSystem::OpenDebugChannels();
    cSpyApplication app;
    app.Start();
    // Opened after Start to keep the startup lines out of the comparison.
    test::LogCapture log;
    app.Run();
    EXPECT_EQ(app.frames, 1);
    EXPECT_EQ(log.Text(), "[APP     ] Entering main loop\n[APP     ] Main loop finished\n");
}

TEST(Application, RunEndsOnTheQuitMessage)
{
    cSpyApplication app;
    app.Start();
    // The quit message is waiting before Run begins, so the loop ends without a single frame.
    platform::PostQuitMessage(0);
    app.Run();
    EXPECT_EQ(app.frames, 0);
}

TEST(Application, ClosingTheWindowLeavesItOpenAndRunning)
{
    cSpyApplication app;
    app.Start();
    test::PushWindowEvent(cApplication::GetHWND(), SDL_WINDOWEVENT_CLOSE);
    // Returns 1 on frames 1 and 2 and 0 on frame 3, which gives the loop time to react to the
    // close event before it ends.
    app.frame = [](cSpyApplication& self) { return self.frames < 3; };
    app.trace.clear();
    app.Run();
    EXPECT_EQ(app.trace, "close ");
    EXPECT_EQ(app.frames, 3);
    EXPECT_TRUE(platform::IsWindow(cApplication::GetHWND()));
}

TEST(Application, LosingAndRegainingFocusSendsTheMessagesInOrder)
{
    cSpyApplication app;
    app.Start();
    app.trace.clear();
    test::PushWindowEvent(cApplication::GetHWND(), SDL_WINDOWEVENT_FOCUS_LOST);
    test::PushWindowEvent(cApplication::GetHWND(), SDL_WINDOWEVENT_FOCUS_GAINED);
    app.Run();
    // Both events are handled before the single frame ends the loop. Deactivation reports the
    // window before the application, activation the application before the window.
    EXPECT_EQ(app.trace, "activate0 app0 killfocus app1 activate1 focus ");
    EXPECT_EQ(app.frames, 1);
}

TEST(Application, InactiveApplicationOnlyRunsFramesInTheBackgroundWhenAllowed)
{
    cSpyApplication app;
    app.Start();
    test::PushWindowEvent(cApplication::GetHWND(), SDL_WINDOWEVENT_FOCUS_LOST);
    // Ends the loop once a frame runs while inactive. An active frame would return 1 and push the
    // count past 1.
    app.frame = [](cSpyApplication& self) { return self.Active(); };
    // The flag is static and outlives this test, so its old value is put back right after Run.
    const int allowedBefore = cApplication::m_bAllowBackground;
    cApplication::m_bAllowBackground = 1;
    app.Run();
    cApplication::m_bAllowBackground = allowedBefore;
    EXPECT_EQ(app.frames, 1);
    EXPECT_EQ(app.Active(), 0);
}

TEST(Application, InactiveApplicationDispatchesMessagesButRunsNoFrame)
{
    cSpyApplication app;
    app.Start();
    test::PushWindowEvent(cApplication::GetHWND(), SDL_WINDOWEVENT_FOCUS_LOST);
    // Neither 0 nor 1, so a frame that never ran can't pass for an inactive or active one.
    int activeAtFirstFrame = -1;
    app.frame = [&activeAtFirstFrame](cSpyApplication& self)
    {
        activeAtFirstFrame = self.Active();
        return 0;
    };
    tWindowHandle window = cApplication::GetHWND();
    // Focus must return while Run is already waiting, hence a second thread with a delay. The
    // handle is copied into it, so the thread doesn't read the application's static state.
    std::thread later(
        [window]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            test::PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
        });
    app.Run();
    // Destroying a thread that is still joinable terminates the program, so it is joined before
    // the scope ends.
    later.join();
    EXPECT_EQ(app.frames, 1);
    EXPECT_EQ(activeAtFirstFrame, 1);
}

TEST(Application, CursorIsHiddenOverTheWindowOnlyInFullScreen)
{
    const struct
    {
        int windowed;
        int shown;
    } cases[] = {{1, SDL_ENABLE}, {0, SDL_DISABLE}};
    for (const auto& c : cases)
    {
        cSpyApplication app;
        app.Start(c.windowed);
        // Starts from the opposite of the expected state, so a handler that does nothing fails in
        // both modes.
        SDL_ShowCursor(c.shown == SDL_ENABLE ? SDL_DISABLE : SDL_ENABLE);
        // The last argument packs two words as WM_SETCURSOR does: the hit-test code in the low
        // one, the mouse message in the high one.
        platform::SendMessage(cApplication::GetHWND(), platform::WM_SETCURSOR, 0,
                              platform::HTCLIENT | (platform::WM_MOUSEMOVE << 16));
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), c.shown) << "windowed " << c.windowed;
        EXPECT_EQ(app.OnSetCursor(platform::HTCLIENT, platform::WM_MOUSEMOVE), c.windowed ? 0 : 1);
        app.Done();
    }
}

// Records the mouse range the shell hands to the input system.
class cClipRecorder : public cInput
{
public:
    tRect clip{};
    void ClipMouse(int xMin, int yMin, int xMax, int yMax) override { clip = {xMin, yMin, xMax, yMax}; }
};

TEST(Application, SetWindowSizeResizesClipsAndTellsTheInputSystem)
{
    cClipRecorder recorder;
    input = &recorder;
    // No window exists yet, and the input system must still be told the new range.
    cApplication::SetWindowSize(800, 600);
    EXPECT_TRUE(SameRect(recorder.clip, {0, 0, 800, 600}));

    cSpyApplication app;
    app.Start();
    cApplication::SetWindowSize(320, 200);
    EXPECT_TRUE(SameRect(platform::GetClientRect(cApplication::GetHWND()), {0, 0, 320, 200}));
    EXPECT_TRUE(SameRect(platform::GetClipCursor(), {0, 0, 320, 200}));
    EXPECT_TRUE(SameRect(recorder.clip, {0, 0, 320, 200}));
    // The recorder is a local object, so the global pointer must be cleared before it goes out of
    // scope.
    input = nullptr;
}
} // namespace
