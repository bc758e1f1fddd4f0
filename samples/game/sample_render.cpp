/*
 * Holds the device and what is drawn with it, and fixes the order of a frame: simulation steps,
 * scene, post effects, console, present. Start makes the device before the shaders, font, console
 * view and effects, and Stop releases those before destroying it. Drawing is kept apart from the
 * time step, so the screenshot callback can redraw the current state without moving the game on.
 * That callback is static and finds the object through s_pStarted.
 */
#include "sample_render.h"

#include "sample_content.h"
#include "sample_crates.h"
#include "sample_joints.h"
#include "sample_subsystem_times.h"
#include "sample_vehicle.h"

#include "quorblet/console.h"
#include "quorblet/font.h"
#include "quorblet/render.h"
#include "quorblet/render_interface.h"
#include "quorblet/render_screenshot.h"
#include "quorblet/shader_manager.h"

#include <cmath>
#include <string>

namespace
{
constexpr int kAppChannel = 4;
constexpr unsigned kBackground = 0xFF102030u;
constexpr unsigned kTextColour = 0xFFFFFFFFu;
constexpr char kFontFile[] = "Fonts/fontsmall.fnt";
} // namespace

cSampleRender* cSampleRender::s_pStarted = nullptr;

// Defined here rather than in the header, where cFont is only declared: unique_ptr needs the
// complete type to delete it.
cSampleRender::cSampleRender() = default;
cSampleRender::~cSampleRender() = default;

int cSampleRender::Start(tWindowHandle window, int type)
{
    InitRenderInterface();
    if (!renderInterface) return 0;
    if (console) renderInterface->RegisterConsole(console);
    tRenderCfg cfg{};
    // The defaults come first, so that the assignments below override them and the other words
    // keep their default values.
    cRenderInterface::GetDefaultCfg(cfg);
    cfg.word[RCFG_API] = type;
    cfg.word[RCFG_WINDOWED] = 1;
    cfg.word[RCFG_DISPLAY_BPP] = 32;
    cfg.word[RCFG_ZBUFFER_BPP] = 24;
    cfg.word[RCFG_TEXTURE_BPP] = 32;
    cfg.word[RCFG_POSTPROCESS] = 1;
    renderInterface->CreateRender(window, cfg);
    // Success is judged by the global device pointer. Returning here leaves s_pStarted unset, so a
    // later Stop skips the parts that were never started.
    if (!render)
    {
        cDebugSystem::SendToLog(kAppChannel, "No render device: %s\n", renderInterface->GetLastError());
        return 0;
    }
    s_pStarted = this;
    LoadShaders();
    if (console)
    {
        // The view covers the full width and the upper half: a 768 pixel high screen gives it 384.
        console->CreateView(0, 0, static_cast<int>(render->GetWidth()),
                            static_cast<int>(render->GetHeight() / 2));
        console->AddStaticFunc("screenshot", &cSampleRender::ScreenShotCommand);
    }
    m_postEffects.Start();
    m_viewer.Start();
    cRender::RegisterScreenShotCallBack(&cSampleRender::RedrawForScreenShot);
    cDebugSystem::SendToLog(kAppChannel, "Render device '%s' started\n", GetDeviceName());
    return 1;
}

void cSampleRender::LoadShaders()
{
    DefineSampleShaders();
    m_lineShader = shaderManager->LoadShader("LineShader");
    m_spriteShader = shaderManager->LoadShader("TriangleShader");
    m_barShader = shaderManager->LoadShader("BarShader");
    cRender::SetLineShader(m_lineShader);
    cRender::SetTriangleShader(m_spriteShader);
    m_pFont = std::make_unique<cFont>();
    // A failed load is only logged. The font object stays, so the text call in DrawScene still has
    // something to call.
    if (!m_pFont->Load(kFontFile)) cDebugSystem::SendToLog(kAppChannel, "Font '%s' not loaded\n", kFontFile);
    m_pFont->SetColor(kTextColour);
}

void cSampleRender::ReleaseShaders()
{
    m_pFont.reset(); // gives its shader back
    // The shared line and triangle shaders are reset before the handles are deleted, so cRender
    // does not keep a handle that has been given back.
    cRender::SetLineShader(-1);
    cRender::SetTriangleShader(-1);
    if (shaderManager)
    {
        shaderManager->DeleteShader(m_lineShader);
        shaderManager->DeleteShader(m_spriteShader);
        shaderManager->DeleteShader(m_barShader);
    }
    m_lineShader = m_spriteShader = m_barShader = -1;
}

int cSampleRender::StartLevel(const std::string& dataFolder, const std::string& name)
{
    // Without a device the level is not started at all, and the result is 0.
    return render && m_level.Start(dataFolder, name);
}

void cSampleRender::Frame(float seconds)
{
    if (!render) return;
    m_time += seconds;
    shaderManager->Animate(seconds);
    m_viewer.Update(seconds);
    m_level.Update(seconds);
    {
        // The block limits the timer's life to the three updates, which run before drawing so that
        // the frame shows the positions of this step.
        const cSubsystemTimer timer(eSubsystem::PHYSICS);
        SampleCratesUpdate(seconds);
        SampleJointsUpdate(seconds);
        SampleVehicleUpdate(seconds);
    }
    // Counted after drawing, so the text of the first frame reads 0. A redraw for a screenshot
    // calls DrawFrame directly and leaves the count alone.
    if (DrawFrame()) ++m_framesDrawn;
}

int cSampleRender::DrawFrame()
{
    {
        const cSubsystemTimer timer(eSubsystem::PRESENT);
        // When no frame opens, this returns before any drawing and before EndFrame, so the two
        // calls stay paired.
        if (!render->BeginFrame(kBackground)) return 0;
    }
    DrawScene();
    {
        const cSubsystemTimer timer(eSubsystem::POST);
        // Applied between scene and console, so the effects work on the scene and the console is
        // drawn over the result.
        m_postEffects.Apply();
    }
    if (console) console->Draw();
    // This timer lives until the function returns and so spans EndFrame; the console is drawn
    // before it starts.
    const cSubsystemTimer timer(eSubsystem::PRESENT);
    render->EndFrame(1);
    return 1;
}

void cSampleRender::DrawScene()
{
    if (m_level.Started())
    {
        const cSubsystemTimer timer(eSubsystem::WORLD_DRAW);
        m_level.Draw();
    }
    else
        m_viewer.Draw();
    // A turning line and a bar that grows and shrinks: enough to run the batch every frame. The
    // line turns about the centre, the bar and the text keep to the bottom of a resized window.
    const float angle = m_time * 2.0f;
    const float centreX = render->GetWidth() * 0.5f, centreY = render->GetHeight() * 0.5f;
    const float bottom = render->GetHeight();
    render->DrawLine2D({centreX, centreY},
                       {centreX + 100.0f * std::cos(angle), centreY + 100.0f * std::sin(angle)}, 0xFFFFFF00u);
    // The sine keeps the width between 20 and 180 pixels, so the bar never turns inside out; its
    // right edge moves between 40 and 200.
    const float width = 100.0f + 80.0f * std::sin(m_time);
    render->DrawSprite({20.0f, bottom - 40.0f, 20.0f + width, bottom - 20.0f}, {0.0f, 0.0f, 0.5f, 0.5f},
                       m_barShader, 0xFF40C040u);
    m_pFont->Printf(20.0f, bottom - 80.0f, "Frame %d on the %s device. ` opens the console.", m_framesDrawn,
                    GetDeviceName());
}

// The screenshot reads the presented frame: present the current one again, so that a shot taken
// before the first frame, or with the console just closed, shows what the game shows now.
void cSampleRender::RedrawForScreenShot(void*)
{
    if (s_pStarted && render) s_pStarted->DrawFrame();
}

void cSampleRender::ScreenShotCommand()
{
    if (!render) return;
    // The name is read before the shot, while m_nNumber still holds the number the shot starts
    // from.
    const std::string name = cRenderScreenShot::GetFileName(cRenderScreenShot::m_nNumber);
    render->TakeScreenShot();
    console->Print("Screenshot %s written", name.c_str());
    cDebugSystem::SendToLog(kAppChannel, "Screenshot %s written\n", name.c_str());
}

void cSampleRender::Stop()
{
    // After a failed Start or an earlier Stop, the block below is skipped, but the console is
    // still unregistered and the device destroyed.
    if (!renderInterface) return;
    if (s_pStarted == this)
    {
        // Taken away first, so that no screenshot can redraw through an object whose level, viewer
        // or font is already gone.
        cRender::RegisterScreenShotCallBack(nullptr);
        m_level.Stop();
        m_viewer.Stop();
        m_postEffects.Stop();
        if (console)
        {
            console->RemoveSlot("screenshot");
            console->DestroyView();
        }
        ReleaseShaders();
        s_pStarted = nullptr;
    }
    renderInterface->UnregisterConsole();
    renderInterface->DestroyRender();
}

const char* cSampleRender::GetDeviceName() const
{
    return render ? render->GetExtension() : "none";
}
