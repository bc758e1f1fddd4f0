// A Direct3D device made through the render configuration follows its window's size: a resize
// by the window system reaches the window stand-in as WM_SIZE (the latest size only), its size
// observers, and the configuration, which rebuilds the device at the new size as "r_apply" does;
// the next frame fills the window, in a real window resized by the window manager under X too.
// The console shows the size of the frame a full-screen request really got.
#include "render_dx/render_dx_fixture.h"

#include "quorblet/console.h"
#include "quorblet/render_interface.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "render_dx/x_session.h"
#include "support/test_support.h"
#include "window/window.h"

#include <SDL.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace
{
using namespace platform;

constexpr unsigned kBlue = 0xFF0000FFu, kRed = 0xFFFF0000u;
constexpr int kOldWidth = 160, kOldHeight = 120, kNewWidth = 240, kNewHeight = 180;
// Beyond the old size: drawn only once the device has the window's new size.
constexpr tRenderRect<float> kBar{200.0f, 150.0f, 230.0f, 170.0f};
// Set in the copy of the test program that runs inside the X server.
constexpr char kChildMarker[] = "QUORBLET_RESIZE_UNDER_X";

const char* const kBarShader = "function ResizeBar() BeginShader(); ZFunc(SHADER_ALWAYS); "
                               "BufferType(SHADER_MESH); BeginStage(); ColorGen(SHADER_VERTEX_COLOR); "
                               "EndStage(); EndShader(); end";

tWindowHandle MakeResizableWindow(const std::string& title)
{
    RegisterWindowClass({0, DefWindowProcedure, nullptr, nullptr, tCursor::Arrow, "WindowResizeTest"});
    tWindowHandle window = CreateWindow("WindowResizeTest", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0,
                                        kOldWidth, kOldHeight, nullptr, nullptr);
    if (window) ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

// A fresh render configuration with texture and shader managers, its windowed Direct3D device on
// a window of its own, and a shader that draws plain vertex colour. The globals are put back
// as they were when this goes.
class cWindowedRender
{
public:
    explicit cWindowedRender(const std::string& title) : m_window(MakeResizableWindow(title))
    {
        renderInterface = new cRenderInterface;
        textureManager = new cTextureManager;
        shaderManager = new cShaderManager;
        render = nullptr;
        if (!m_window) return;
        tRenderCfg cfg{};
        cRenderInterface::GetDefaultCfg(cfg);
        cfg.word[RCFG_WINDOWED] = 1;
        cfg.word[RCFG_WIDTH] = kOldWidth;
        cfg.word[RCFG_HEIGHT] = kOldHeight;
        cfg.word[RCFG_DISPLAY_BPP] = cfg.word[RCFG_TEXTURE_BPP] = 32;
        cfg.word[RCFG_ZBUFFER_BPP] = 24;
        cfg.word[RCFG_POSTPROCESS] = 0;
        renderInterface->CreateRender(m_window, cfg);
        shaderManager->ExecuteBuffer(kBarShader);
        m_shader = shaderManager->LoadShader("ResizeBar");
    }
    ~cWindowedRender()
    {
        if (m_shader >= 0) shaderManager->DeleteShader(m_shader);
        renderInterface->DestroyRender();
        delete shaderManager;
        delete textureManager;
        delete renderInterface;
        shaderManager = nullptr;
        textureManager = nullptr;
        renderInterface = m_savedInterface;
        render = m_savedRender;
        if (m_window) DestroyWindow(m_window);
    }
    cWindowedRender(const cWindowedRender&) = delete;
    cWindowedRender& operator=(const cWindowedRender&) = delete;

    tWindowHandle Window() const { return m_window; }

    // Dispatches every message until the device has the size, or a few seconds passed.
    static bool PumpUntilDeviceSize(int width, int height)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do
        {
            test::DispatchPendingMessages();
            if (render && int(render->GetWidth()) == width && int(render->GetHeight()) == height) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // A blue frame with the red bar, presented.
    void DrawBarFrame() const
    {
        ASSERT_EQ(render->BeginFrame(kBlue), 1);
        render->DrawSprite(kBar, tRenderRect<float>{0.0f, 0.0f, 1.0f, 1.0f}, m_shader, kRed);
        render->EndFrame(1);
    }

private:
    cRenderInterface* const m_savedInterface = renderInterface;
    cRender* const m_savedRender = render;
    tWindowHandle m_window;
    int m_shader = -1;
};

// The bar inside, the background around it, up to the far corner of the new size.
void ExpectBarFillsTheFrame(const std::vector<uint32_t>& pixels, int width, int height)
{
    ASSERT_EQ(width, kNewWidth);
    ASSERT_EQ(height, kNewHeight);
    ASSERT_EQ(pixels.size(), size_t(width) * height);
    const auto at = [&](int x, int y) { return pixels[size_t(y) * width + x] | 0xFF000000u; };
    EXPECT_EQ(at(215, 160), kRed) << "the bar, at the pixels it was drawn at";
    EXPECT_EQ(at(201, 151), kRed);
    EXPECT_EQ(at(228, 168), kRed);
    EXPECT_EQ(at(198, 160), kBlue) << "left of the bar";
    EXPECT_EQ(at(215, 172), kBlue) << "below the bar";
    EXPECT_EQ(at(100, 60), kBlue);
    EXPECT_EQ(at(width - 1, height - 1), kBlue) << "the frame reaches the window's corner";
    EXPECT_EQ(at(width - 1, 0), kBlue);
}

struct tSizeSeen
{
    int calls = 0;
    int width = 0;
    int height = 0;
};

void RecordSize(void* user, tWindowHandle, int width, int height)
{
    auto* seen = static_cast<tSizeSeen*>(user);
    ++seen->calls;
    seen->width = width;
    seen->height = height;
}

TEST(WindowSizeMessages, OnlyTheLatestSizeWaitsAndObserversHearItWhenDispatched)
{
    tWindowHandle window = MakeResizableWindow("size messages");
    if (!window) GTEST_SKIP() << "no window system";
    tSizeSeen seen;
    AddSizeObserver(window, RecordSize, &seen);
    AddSizeObserver(window, RecordSize, &seen); // the same observer once
    SetWindowPos(window, 0, 0, 100, 90, SWP_NOZORDER);
    SetWindowPos(window, 0, 0, 120, 70, SWP_NOZORDER);
    EXPECT_EQ(seen.calls, 0) << "observers wait for the message to be dispatched";

    int sizes = 0;
    tMessage message{};
    while (PeekMessage(message, true))
    {
        if (message.window == window && message.message == WM_SIZE)
        {
            ++sizes;
            EXPECT_EQ(message.lParam & 0xFFFF, 120);
            EXPECT_EQ((message.lParam >> 16) & 0xFFFF, 70);
        }
        DispatchMessage(message);
    }
    EXPECT_EQ(sizes, 1);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.width, 120);
    EXPECT_EQ(seen.height, 70);

    RemoveSizeObserver(window, RecordSize, &seen);
    SetWindowPos(window, 0, 0, 110, 80, SWP_NOZORDER);
    test::DispatchPendingMessages();
    EXPECT_EQ(seen.calls, 1) << "removed";
    DestroyWindow(window);
}

TEST(WindowSizeMessages, TheDeviceFollowsTheWindowAndTheNextFrameFillsIt)
{
    cWindowedRender device("device follows");
    if (!device.Window()) GTEST_SKIP() << "no window system";
    if (!render) GTEST_SKIP() << "no GL context";
    SetWindowPos(device.Window(), 0, 0, kNewWidth, kNewHeight, SWP_NOZORDER);
    ASSERT_TRUE(cWindowedRender::PumpUntilDeviceSize(kNewWidth, kNewHeight))
        << "device still " << render->GetWidth() << " x " << render->GetHeight();
    EXPECT_EQ(renderInterface->GetConfig().word[RCFG_WIDTH], kNewWidth);
    EXPECT_EQ(render->GetParams().word[3], kNewHeight);
    device.DrawBarFrame();
    ExpectBarFillsTheFrame(test::ReadDeviceBackBuffer(), int(render->GetWidth()), int(render->GetHeight()));
}

TEST(WindowSizeMessages, AFullScreenRequestShowsTheSizeInForceInTheConsole)
{
    cWindowedRender device("full screen");
    if (!device.Window()) GTEST_SKIP() << "no window system";
    if (!render) GTEST_SKIP() << "no GL context";
    cConsole con;
    renderInterface->RegisterConsole(&con);
    // No such mode: the check picks one of the adapter's.
    ASSERT_EQ(con.RealExec("r_windowed = 0; r_width = 123; r_height = 45; r_apply"), 1);
    ASSERT_NE(render, nullptr);
    const int width = int(render->GetWidth()), height = int(render->GetHeight());
    char text[kConsoleValueSize] = "";
    con.FindSlot("r_width")->Print(text);
    EXPECT_EQ(text, std::to_string(width)) << "the console shows the width of the frame in force";
    con.FindSlot("r_height")->Print(text);
    EXPECT_EQ(text, std::to_string(height));
    EXPECT_EQ(renderInterface->GetConfig().word[RCFG_WIDTH], width);
    EXPECT_EQ(renderInterface->GetConfig().word[RCFG_HEIGHT], height);
    renderInterface->UnregisterConsole();
}

// --- a real window under X, resized by the window manager's path ---

// Runs in the copy of the program started inside the X server.
void ResizeARealWindow()
{
    if (!test::HaveGlContext()) GTEST_SKIP() << "no GL context on the X server";
    const std::string title = "vorz resize " + std::to_string(getpid());
    cWindowedRender device(title);
    ASSERT_NE(device.Window(), nullptr) << SDL_GetError();
    ASSERT_NE(render, nullptr) << "the X server gives GL contexts, so the device must start: "
                               << SDL_GetError();
    device.DrawBarFrame();
    const std::string id = test::FirstLine("xdotool search --name " + test::ShellQuoted("^" + title + "$"));
    ASSERT_FALSE(id.empty()) << "window not found by xdotool";
    ASSERT_EQ(std::system(("xdotool windowsize " + id + " " + std::to_string(kNewWidth) + " " +
                           std::to_string(kNewHeight))
                              .c_str()),
              0);
    ASSERT_TRUE(cWindowedRender::PumpUntilDeviceSize(kNewWidth, kNewHeight))
        << "device still " << render->GetWidth() << " x " << render->GetHeight();
    // Twice: the server has taken the first picture before the second is sent.
    device.DrawBarFrame();
    device.DrawBarFrame();
    test::TempDir folder;
    ExpectBarFillsTheFrame(test::ReadXWindow(id, folder.Path(), kNewWidth, kNewHeight), kNewWidth,
                           kNewHeight);
}

// The video driver of a test program is fixed for its life, so the real window is drawn by a copy
// of this program started with the X driver; it reports through its exit status and output.
TEST(WindowSizeMessages, AWindowResizedByTheWindowManagerIsFilledByTheNextFrame)
{
    if (std::getenv(kChildMarker)) return ResizeARealWindow();
    std::optional<test::cVirtualXServer> server;
    if (test::HaveTool("Xvfb")) server.emplace();
    const char* desktop = std::getenv("DISPLAY");
    const std::string display = server && !server->Display().empty() ? server->Display()
                                : desktop                            ? desktop
                                                                     : "";
    if (display.empty()) GTEST_SKIP() << "no X server (Xvfb or a display)";
    ASSERT_TRUE(test::HaveTool("xdotool") && test::HaveTool("import"))
        << "scripts/setup.sh installs xdotool and ImageMagick";
    test::TempDir folder;
    const test::tChildRun run = test::RunCurrentTestUnderX(display, kChildMarker, folder.Path());
    if (run.output.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
}
} // namespace
