#include "sample_render.h"

#include "quorblet/console.h"
#include "quorblet/render.h"
#include "quorblet/render_interface.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"

#include <cmath>
#include <filesystem>

namespace
{
constexpr int kAppChannel = 4;
constexpr unsigned kBackground = 0xFF102030u;

// The built-in line, triangle and mesh shaders modulate the vertex colour with this texture:
// one white texel.
void GenerateShaderTexture(const std::filesystem::path& dataFolder)
{
    const std::filesystem::path path = dataFolder / "Textures" / "TriangleShader.tga";
    std::error_code error;
    if (std::filesystem::exists(path, error)) return;
    std::filesystem::create_directories(path.parent_path(), error);
    const unsigned white = 0xFFFFFFFFu;
    cTexture::SaveTga(path.string().c_str(), 1, 1, &white);
}
} // namespace

int cSampleRender::Start(tWindowHandle window, int type, const char* dataFolder)
{
    GenerateShaderTexture(dataFolder);
    InitRenderInterface();
    if (!renderInterface) return 0;
    if (console) renderInterface->RegisterConsole(console);
    tRenderCfg cfg{};
    cRenderInterface::GetDefaultCfg(cfg);
    cfg.word[RCFG_API] = type;
    cfg.word[RCFG_WINDOWED] = 1;
    renderInterface->CreateRender(window, cfg);
    if (!render)
    {
        cDebugSystem::SendToLog(kAppChannel, "No render device: %s\n", renderInterface->GetLastError());
        return 0;
    }
    m_lineShader = shaderManager->LoadShader("LineShader");
    m_spriteShader = shaderManager->LoadShader("TriangleShader");
    cRender::SetLineShader(m_lineShader);
    cRender::SetTriangleShader(m_spriteShader);
    cDebugSystem::SendToLog(kAppChannel, "Render device '%s' started\n", GetDeviceName());
    return 1;
}

void cSampleRender::Frame(float seconds)
{
    if (!render) return;
    m_time += seconds;
    shaderManager->Animate(seconds);
    if (!render->BeginFrame(kBackground)) return;
    // A turning line and a bar that grows and shrinks: enough to run the batch every frame.
    const float angle = m_time * 2.0f;
    render->DrawLine2D({320.0f, 240.0f},
                       {320.0f + 100.0f * std::cos(angle), 240.0f + 100.0f * std::sin(angle)}, 0xFFFFFF00u);
    const float width = 100.0f + 80.0f * std::sin(m_time);
    render->DrawBar({20.0f, 440.0f, 20.0f + width, 460.0f}, 0xFF40C040u);
    render->EndFrame(1);
    ++m_framesDrawn;
}

void cSampleRender::Stop()
{
    if (!renderInterface) return;
    cRender::SetLineShader(-1);
    cRender::SetTriangleShader(-1);
    if (shaderManager)
    {
        shaderManager->DeleteShader(m_lineShader);
        shaderManager->DeleteShader(m_spriteShader);
    }
    m_lineShader = m_spriteShader = -1;
    renderInterface->UnregisterConsole();
    renderInterface->DestroyRender();
}

const char* cSampleRender::GetDeviceName() const
{
    return render ? render->GetExtension() : "none";
}
