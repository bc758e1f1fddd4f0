// cRenderInterface: the render globals, the settings tree, creating and destroying the device,
// new configurations and the resources that need a device.
#include "quorblet/render_interface.h"

#include "quorblet/light_engine.h"
#include "quorblet/model_manager.h"
#include "quorblet/render.h"
#include "quorblet/render_null.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "render/interface/render_dx_entry.h"
#include "render/interface/render_interface_reset.h"
#include "render/interface/render_window_size.h"
#include "window/window.h"

#include <algorithm>
#include <cstring>
#include <new>

cRenderInterface* renderInterface = nullptr;

namespace
{
// Words that need a new device when they change (the shadow type is judged apart).
constexpr int kResetWords[] = {RCFG_API,         RCFG_ADAPTER,       RCFG_WIDTH,       RCFG_HEIGHT,
                               RCFG_MAX_REFRESH, RCFG_WINDOWED,      RCFG_ZBUFFER_BPP, RCFG_DISPLAY_BPP,
                               RCFG_TEXTURE_BPP, RCFG_TRIPLE_BUFFER, RCFG_ANTIALIAS,   RCFG_POSTPROCESS};

bool UsesShadowMaps(int shadowType)
{
    return shadowType == 2 || shadowType == 3;
}

// Compares the listed words one by one. A switch between shadow types 2 and 3 keeps the device,
// since both use shadow maps; a change from 1 to 2 needs a reset.
bool NeedsReset(const tRenderCfg& from, const tRenderCfg& to)
{
    for (int word : kResetWords)
        if (from.word[word] != to.word[word]) return true;
    const int a = from.word[RCFG_SHADOW], b = to.word[RCFG_SHADOW];
    return a != b && !(UsesShadowMaps(a) && UsesShadowMaps(b));
}

// The setting is a percentage: 100 gives a scale of 1.0, 50 gives 0.5.
float TextureScale(const tRenderCfg& cfg)
{
    return static_cast<float>(cfg.word[RCFG_TEXTURE_SCALE]) * 0.01f;
}

// Clears the pointer as well, so that the null tests on the globals hold after shutdown and a
// second call does nothing.
template <class T> void Delete(T*& global)
{
    delete global;
    global = nullptr;
}

// The words the device that draws nothing reads: its type, the size and the window mode (its
// targets exist only in windowed parameters); it answers the formats itself.
void GetNullRenderParam(const tRenderCfg& cfg, tRenderParam& params)
{
    params.word[RPARAM_API] = RENDER_API_NULL;
    params.word[RPARAM_WIDTH] = cfg.word[RCFG_WIDTH];
    params.word[RPARAM_HEIGHT] = cfg.word[RCFG_HEIGHT];
    params.word[RPARAM_WINDOWED] = cfg.word[RCFG_WINDOWED];
}

tTermInfo g_doneRenderInterface = {DoneRenderInterface, "DoneRenderInterface", nullptr};
} // namespace

// --- the globals ---

void InitRenderInterface()
{
    // A failed nothrow allocation leaves its global null, which is why the methods below test the
    // managers before using them.
    renderInterface = new (std::nothrow) cRenderInterface;
    textureManager = new (std::nothrow) cTextureManager;
    renderPipelineManager = new (std::nothrow) cRenderPipelineManager;
    shaderManager = new (std::nothrow) cShaderManager;
    rsdManager = new (std::nothrow) cRSDManager;
    lightEngine = new (std::nothrow) cLightEngine;
    modelManager = new (std::nothrow) cModelManager;
    cDebugSystem::RegisterShutdownFunction(&g_doneRenderInterface);
}

// Deletes in the reverse order of InitRenderInterface, so that the interface, created first, goes
// last.
void DoneRenderInterface()
{
    Delete(modelManager);
    Delete(lightEngine);
    Delete(rsdManager);
    Delete(shaderManager);
    Delete(renderPipelineManager);
    Delete(textureManager);
    Delete(renderInterface);
}

// --- construction and the settings tree ---

cRenderInterface::cRenderInterface()
{
    GetDefaultCfg(m_cfg);
    m_pDesc = new cRenderItemDesc;
    GatherHardwareInfo(m_pDesc);
    TraceDesc(m_pDesc);
}

cRenderInterface::~cRenderInterface()
{
    platform::RemoveSizeObserver(m_hWnd, &FollowWindowSize, this);
    delete m_pDesc;
}

// Returns whether the tree got at least one child. Without a Direct3D object it stays empty and
// the result is 0.
int cRenderInterface::GatherHardwareInfo(cRenderItemDesc* desc)
{
    desc->Set("Velquarin Render");
    AddDXRenderDesc(desc, m_desktopFormat, m_desktopMode);
    return desc->GetSize() > 0;
}

void cRenderInterface::TraceDesc(cRenderItemDesc* desc) const
{
    desc->WriteDesc("");
}

void cRenderInterface::PostError(const char* text)
{
    // strncpy writes no terminator when the text fills the count, so the last byte is set by hand.
    // Longer text is cut and null becomes an empty message.
    std::strncpy(m_szError, text ? text : "", sizeof m_szError - 1);
    m_szError[sizeof m_szError - 1] = '\0';
}

// Any other API leaves params as they were, and the null branch writes just four words, so callers
// pass in parameters that already hold usable values.
void cRenderInterface::GetRenderParam(const tRenderCfg& cfg, tRenderParam& params) const
{
    if (cfg.word[RCFG_API] == RENDER_API_DX)
        GetDXRenderParam(cfg, params, m_desktopFormat, m_desktopMode);
    else if (cfg.word[RCFG_API] == RENDER_API_NULL)
        GetNullRenderParam(cfg, params);
}

// --- the device ---

cRender* cRenderInterface::CreateRender(tWindowHandle window, int type, const tRenderParam& params)
{
    // Every type other than RENDER_API_DX gets the device that draws nothing.
    cRender* device = type == RENDER_API_DX ? NewRenderDX() : new (std::nothrow) cRenderNULL;
    // The size observer is tied to a window, so it leaves the old one before m_hWnd is
    // overwritten. The new window is recorded before Init and stays recorded even if Init fails.
    if (window != m_hWnd) platform::RemoveSizeObserver(m_hWnd, &FollowWindowSize, this);
    m_hWnd = window;
    platform::AddSizeObserver(window, &FollowWindowSize, this);
    if (device && !device->Init(window, params))
    {
        delete device;
        device = nullptr;
    }
    if (!device) PostError("Could not create render.");
    return device;
}

// When the check returns 0, the corrected settings go back to the caller through cfg and into
// m_consoleCfg. The result is 1 even if no device could be made; render is null then. m_cfg and
// render must be set before AllocateResources, which reads both.
int cRenderInterface::CreateRender(tWindowHandle window, tRenderCfg& cfg)
{
    tRenderCfg adjusted;
    if (!CheckCfg(cfg, m_pDesc, adjusted))
    {
        cfg = adjusted;
        m_consoleCfg = adjusted;
    }
    m_cfg = cfg;
    GetRenderParam(m_cfg, m_params);
    render = CreateRender(window, m_cfg.word[RCFG_API], m_params);
    if (textureManager) textureManager->SetScale(TextureScale(m_cfg));
    AllocateResources(RESOURCE_POSTPROCESS | RESOURCE_SHADOWMAPS);
    return 1;
}

// Starts from the console's settings. The copy takes the corrections, and the called method writes
// them to m_consoleCfg itself.
int cRenderInterface::CreateRender(tWindowHandle window)
{
    tRenderCfg cfg = m_consoleCfg;
    return CreateRender(window, cfg);
}

// Cached models, device resources and shaders are released while the device still exists. This
// also happens when render is null, as the test for it comes afterwards.
void cRenderInterface::DestroyRender()
{
    if (modelManager) modelManager->ClearCache();
    DeleteResources();
    if (shaderManager) shaderManager->DeleteAll(0);
    if (!render) return;
    render->Close();
    delete render;
    render = nullptr;
}

// --- configuration ---

int cRenderInterface::SetConfig(const tRenderCfg& cfg)
{
    // Kept both to find out what changed and to roll back if the new device cannot be made.
    const tRenderCfg old = m_cfg;
    tRenderCfg next;
    // As at creation, the console shows what is in force, not what was asked for.
    if (!CheckCfg(cfg, m_pDesc, next)) m_consoleCfg = next;
    // Starts from the parameters in force, because GetRenderParam may fill only some of the words
    // or none.
    tRenderParam params = m_params;
    GetRenderParam(next, params);
    const bool reset = NeedsReset(old, next);
    if (!reset && old.word[RCFG_TEXTURE_SCALE] != next.word[RCFG_TEXTURE_SCALE] && textureManager)
        textureManager->SetScale(TextureScale(next));

    // Both members are stored before Reset, which is not handed the new settings as arguments.
    // RCFG_RESERVED keeps its old word, so a caller cannot change it here.
    m_params = params;
    m_cfg = next;
    m_cfg.word[RCFG_RESERVED] = old.word[RCFG_RESERVED];

    if (reset)
    {
        Reset(0);
        // A null render after Reset is the sign of failure. The old configuration, its parameters
        // and the console's copy are then put back together before the second attempt.
        if (!render)
        {
            cDebugSystem::SendToLog(
                0, "Render failed to initialize new configuration, restoring old settings!\n");
            m_cfg = old;
            GetRenderParam(m_cfg, m_params);
            m_consoleCfg = old;
            Reset(1);
        }
    }
    else if (render)
    {
        render->SetParams(m_params);
    }

    // Runs on each path, so a newly made device also gets its gamma settings. After a rollback
    // m_cfg holds the old values, and those are what is applied. The test covers the case in which
    // the second attempt leaves no device either.
    if (render)
    {
        render->SetGamma(m_cfg.word[RCFG_GAMMA]);
        render->SetContrast(m_cfg.word[RCFG_CONTRAST]);
        render->SetBrightness(m_cfg.word[RCFG_BRIGHTNESS]);
        render->ApplyGamma();
    }
    return 1;
}

// --- resources that need a device ---

void cRenderInterface::DeletePostProcessingTexture()
{
    // -1 stands for no texture. The handle is cleared even without a texture manager, so it is not
    // used again.
    if (m_nPostProcessingTexture != -1 && textureManager)
        textureManager->DeleteTexture(m_nPostProcessingTexture);
    m_nPostProcessingTexture = -1;
}

// The flags choose which group is rebuilt. The old post-processing texture is deleted before the
// setting is looked at, so switching the effect off also frees it.
void cRenderInterface::AllocateResources(int flags)
{
    if (flags & RESOURCE_POSTPROCESS)
    {
        DeletePostProcessingTexture();
        if (m_cfg.word[RCFG_POSTPROCESS] == 1 && render && textureManager)
        {
            // The target matches the viewport, not the configured size: edges 0 to 640 and 0 to
            // 480 give a 640 by 480 texture.
            const tRenderRect<float>& viewport = render->GetViewPort();
            m_nPostProcessingTexture = textureManager->LoadTexture(
                TEXTURE_SOURCE_EMPTY, TEXTURE_ALPHA | TEXTURE_TARGET, GetPostProcessingTextureName(), nullptr,
                static_cast<int>(viewport.right - viewport.left),
                static_cast<int>(viewport.bottom - viewport.top), 0);
        }
    }
    if ((flags & RESOURCE_SHADOWMAPS) && UsesShadowMaps(m_cfg.word[RCFG_SHADOW]) && lightEngine)
    {
        // The resolution is set before the shaders load, and the old shaders are deleted first so
        // that a repeated call replaces them.
        lightEngine->SetShadowMapRes(m_cfg.word[RCFG_SHADOWMAP_RES]);
        lightEngine->DeleteShadowMapShaders();
        lightEngine->LoadShadowMapShaders();
    }
}

void cRenderInterface::DeleteResources()
{
    if (lightEngine) lightEngine->DeleteShadowMapShaders();
    DeletePostProcessingTexture();
}
