// cRenderNULL: creation, capabilities and format answers, targets, buffers, tanks and frames of
// the device that draws nothing.
#include "quorblet/render_null.h"

#include "quorblet/render_null_resources.h"
#include "quorblet/shader_manager.h"

#include <algorithm>

namespace
{
constexpr int kWindowedWord = 5;
// Non-null marker of a depth surface that exists only as a record.
void* const kDepthMarker = reinterpret_cast<void*>(1);

// The formats answered per parameter word, from the back-buffer format (word 6) to the
// luminance bump-map format (word 21); see the texture manager's validation for their use.
constexpr int kFirstFormatWord = 6;
constexpr _tRenderPixelFormat kFormats[] = {
    PF_X8R8G8B8, PF_D24S8,     // back buffer, depth-stencil
    PF_A8R8G8B8, PF_X8R8G8B8,  // textures with and without alpha
    PF_A8R8G8B8, PF_X8R8G8B8,  // cube textures
    PF_A8R8G8B8, PF_D24S8,     // render-target texture with alpha and its depth
    PF_X8R8G8B8, PF_D24S8,     // ... without alpha and its depth
    PF_A8R8G8B8, PF_D24S8,     // cube render target with alpha and its depth
    PF_X8R8G8B8, PF_D24S8,     // ... without alpha and its depth
    PF_V8U8,     PF_X8L8V8U8}; // bump and luminance bump maps
} // namespace

cRenderNULL::cRenderNULL()
{
    cShader::m_pInstanceFunction = cShaderNULL::InstanceShaderNULL;
    cShaderPass::m_pInstanceFunction = cShaderPassNULL::InstanceShaderPassNULL;
    cTexture::m_pInstanceFunction = cTextureNULL::InstanceTextureNULL;
}

tRenderCapability cRenderNULL::GetNullCapability()
{
    tRenderCapability caps{};
    caps.word[RENDER_CAP_TEXTURE_MAX_WIDTH] = 256;
    caps.word[RENDER_CAP_TEXTURE_MAX_HEIGHT] = 256;
    caps.word[RENDER_CAP_TEXTURE_MAX_ASPECT] = 1;
    caps.word[RENDER_CAP_TEXTURE_POW2] = 1;
    caps.word[RENDER_CAP_TEXTURE_SQUARE] = 1;
    caps.word[RENDER_CAP_POSTPROCESSING] = 1;
    caps.word[RENDER_CAP_STAGE_OPERATIONS + 2] = 1; // add
    caps.word[RENDER_CAP_STAGE_OPERATIONS + 3] = 1; // modulate
    caps.word[RENDER_CAP_MAX_STAGES] = 2;
    caps.word[RENDER_CAP_TEXTURE_MEMORY] = 0x2000000;
    return caps;
}

void cRenderNULL::SetNullFormats(tRenderParam& params)
{
    std::copy(std::begin(kFormats), std::end(kFormats), params.word + kFirstFormatWord);
}

int cRenderNULL::Init(tWindowHandle, const tRenderParam& params)
{
    CreateManagedLists();
    m_pTargets->Add(m_target); // entry 0: the device's own target, never saved across a reset
    SetParams(params);
    const int keep = m_caps.word[29];
    m_caps = GetNullCapability();
    m_caps.word[29] = keep;
    ExportRenderCapability(shaderManager ? shaderManager->GetLuaState() : nullptr);
    return 1;
}

void cRenderNULL::SetParams(const tRenderParam& params)
{
    cRender::SetParams(params);
    SetNullFormats(m_params);
}

template <class T> void cRenderNULL::DestroyAll(cList<T*>*& list)
{
    if (!list) return;
    for (int i = 0; i < list->Count(); ++i)
        if (T* item = (*list)[i]) item->Destroy();
    delete list;
    list = nullptr;
}

void cRenderNULL::Close()
{
    if (m_pZBuffers)
        for (int i = 0; i < m_pZBuffers->Count(); ++i)
            if (!(*m_pZBuffers)[i].IsFree()) ReleaseZBuffer((*m_pZBuffers)[i].handle);
    delete m_pZBuffers;
    delete m_pTargets;
    m_pZBuffers = nullptr;
    m_pTargets = nullptr;
    DestroyAll(m_pParticleTanks);
    DestroyAll(m_pBuffers);
}

void cRenderNULL::Flush()
{
    EmptyDynamicBatch();
    ++m_nFlushes;
}

int cRenderNULL::CreateTarget(int width, int height, tWindowHandle window, cRenderTarget& target,
                              int withDepth)
{
    if (!m_params.word[kWindowedWord] || !m_pTargets) return 0;
    width = std::max(width, 1);
    height = std::max(height, 1);
    target.viewport = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
    target.width = width;
    target.height = height;
    target.kind = RENDER_TARGET_SWAPCHAIN;
    target.colorSurface = nullptr;
    target.swapChain = nullptr;
    target.window = window;
    target.depthSurface = withDepth ? kDepthMarker : nullptr;
    m_pTargets->Add(target);
    return 1;
}

int cRenderNULL::Flip()
{
    ++m_nCurrentFrame;
    return 1;
}

void cRenderNULL::CreateBuffer(int slot, _tRenderBufferType type, void* source, int size)
{
    cRenderBufferNULL* buffer = cRenderBufferNULL::Create();
    if (!buffer) return;
    buffer->Init(type, source, size);
    PlaceBuffer(slot, buffer);
}

void cRenderNULL::CreateParticleTank(int slot, int particleCount)
{
    cRenderParticleTankNULL* tank = cRenderParticleTankNULL::Create();
    if (!tank) return;
    tank->Init(particleCount);
    PlaceParticleTank(slot, tank);
}
