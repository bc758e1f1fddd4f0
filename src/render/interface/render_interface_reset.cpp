// cRenderInterface::Reset: every resource saved, the device made again, every resource restored
// at its handle. Shaders are saved by name and slot and rebuilt from their scripts on the new
// device; the texture record keeps the positions of the file textures they load.
#include "render/interface/render_interface_reset.h"

#include "quorblet/render.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"

#include <chrono>
#include <thread>

namespace
{
constexpr auto kRetryDelay = std::chrono::milliseconds(1000);
constexpr int kAttemptsWithoutRetry = 2;

// A block of the size the owner reports, filled by its save.
template <class Owner, class Size, class Save>
std::vector<unsigned char> SaveBlock(Owner& owner, Size size, Save save)
{
    std::vector<unsigned char> block((owner.*size)());
    (owner.*save)(block.data());
    return block;
}
} // namespace

void cRenderInterface::Reset(int retry)
{
    if (render) SaveResources();
    if (!CreateDeviceAgain(retry)) return;
    RestoreResources();
    // After the textures are back, so that it cannot take the position of a restored texture.
    AllocateResources(RESOURCE_POSTPROCESS);
    AllocateResources(RESOURCE_SHADOWMAPS);
    if (textureManager) textureManager->SetScale(static_cast<float>(m_cfg.word[RCFG_TEXTURE_SCALE]) * 0.01f);
}

void cRenderInterface::SaveResources()
{
    DeleteResources();
    auto saved = std::make_unique<tSavedResources>();
    if (textureManager)
        saved->dictionaries = SaveBlock(*textureManager, &cTextureManager::GetPrecacheDictionarySize,
                                        &cTextureManager::PrecacheDictionary);
    if (rsdManager)
    {
        saved->streamData = SaveBlock(*rsdManager, &cRSDManager::GetPrecacheSize, &cRSDManager::Precache);
        rsdManager->DestroyPlatformData();
    }
    if (textureManager) saved->textureHandles.Save(*textureManager);
    if (shaderManager)
    {
        saved->shaders =
            SaveBlock(*shaderManager, &cShaderManager::GetPrecacheSize, &cShaderManager::Precache);
        shaderManager->DeleteAll(0);
    }
    if (renderPipelineManager)
    {
        saved->pipelines = SaveBlock(*renderPipelineManager, &cRenderPipelineManager::GetPrecacheSize,
                                     &cRenderPipelineManager::Precache);
        renderPipelineManager->DestroyPlatformData();
    }
    if (textureManager)
    {
        saved->textureHandles.KeepReferencesOutsideShaders(*textureManager);
        saved->textures =
            SaveBlock(*textureManager, &cTextureManager::GetPrecacheSize, &cTextureManager::Precache);
        textureManager->DeleteAll();
    }
    saved->device = SaveBlock(*render, &cRender::GetPrecacheSize, &cRender::Precache);
    m_pSaved = std::move(saved);

    render->WaitForRestore();
    render->Close();
    delete render;
    render = nullptr;
}

bool cRenderInterface::CreateDeviceAgain(int retry)
{
    for (int attempt = 1;; ++attempt)
    {
        render = CreateRender(m_hWnd, m_cfg.word[RCFG_API], m_params);
        if (render) return true;
        if (!retry) cDebugSystem::SendToLog(0, "Failed to create render. we will try again.\n");
        std::this_thread::sleep_for(kRetryDelay);
        if (!retry && attempt == kAttemptsWithoutRetry) return false;
    }
}

void cRenderInterface::RestoreResources()
{
    if (!m_pSaved) return;
    tSavedResources& saved = *m_pSaved;
    render->Restore(saved.device.data());
    if (textureManager && !saved.dictionaries.empty())
    {
        textureManager->RestoreDictionary(saved.dictionaries.data());
        textureManager->Restore(saved.textures.data());
        saved.textureHandles.Restore(*textureManager);
    }
    if (renderPipelineManager && !saved.pipelines.empty())
        renderPipelineManager->Restore(saved.pipelines.data());
    if (shaderManager && !saved.shaders.empty())
        shaderManager->Restore(saved.shaders.data(), static_cast<unsigned>(saved.shaders.size()));
    if (textureManager && !saved.dictionaries.empty()) saved.textureHandles.Finish(*textureManager);
    if (rsdManager)
        rsdManager->Restore(saved.streamData.data()); // every instance rebuilds, even from 0 bytes
    m_pSaved.reset();
}
