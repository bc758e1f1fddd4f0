#include "sample_post_effects.h"

#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/render.h"
#include "quorblet/render_camera.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_manager.h"

namespace
{
constexpr int kAppChannel = 4;

// Bloom: what is brighter than mid grey glows white, blurred with all nine taps.
void SetBloomValues()
{
    for (int channel = 0; channel < 4; ++channel)
    {
        render->SetPipelineValue(4 * channel, 0.5f);
        render->SetPipelineValue(16 + 4 * channel, 1.0f);
    }
    render->SetPipelineValue(32, 4);
}

// Depth of field: the focus half-way into the view, so that the bar (drawn with depth at the near
// plane) is fully blurred, through a blur texture of a twentieth of the screen, while what writes
// no depth stays sharp.
void SetDepthOfFieldValues()
{
    const cRenderCamera& camera = render->GetCamera();
    const float range = (camera.GetZFar() - camera.GetZNear()) / 4;
    render->SetPipelineValue(0, camera.GetZNear() + 2 * range);
    render->SetPipelineValue(4, range);
    render->SetPipelineValue(8, 5);
    render->SetPipelineValue(12, 0);
}

void Report(const char* effect, bool on)
{
    console->Print("%s %s", effect, on ? "on" : "off");
    cDebugSystem::SendToLog(kAppChannel, "%s %s\n", effect, on ? "on" : "off");
}
} // namespace

cSamplePostEffects* cSamplePostEffects::s_pStarted = nullptr;

cSamplePostEffects::~cSamplePostEffects()
{
    Stop();
}

void cSamplePostEffects::Start()
{
    if (!renderPipelineManager) return;
    m_pBloom = renderPipelineManager->InstancePipeline("Bloom");
    m_pDepthOfField = renderPipelineManager->InstancePipeline("RenderDOF");
    s_pStarted = this;
    if (!console) return;
    console->AddStaticFunc("bloom", &cSamplePostEffects::BloomCommand);
    console->AddStaticFunc("dof", &cSamplePostEffects::DepthOfFieldCommand);
}

void cSamplePostEffects::Apply()
{
    if (m_bDepthOfField && m_pDepthOfField)
    {
        SetDepthOfFieldValues();
        m_pDepthOfField->Process(nullptr, nullptr, nullptr, nullptr);
    }
    if (m_bBloom && m_pBloom)
    {
        SetBloomValues();
        m_pBloom->Process(nullptr, nullptr, nullptr, nullptr);
    }
}

void cSamplePostEffects::Stop()
{
    if (s_pStarted != this) return;
    s_pStarted = nullptr;
    if (console)
    {
        console->RemoveSlot("bloom");
        console->RemoveSlot("dof");
    }
    if (renderPipelineManager)
    {
        if (m_pBloom) renderPipelineManager->DeletePipeline(m_pBloom);
        if (m_pDepthOfField) renderPipelineManager->DeletePipeline(m_pDepthOfField);
    }
    m_pBloom = m_pDepthOfField = nullptr;
    m_bBloom = m_bDepthOfField = false;
}

void cSamplePostEffects::BloomCommand()
{
    if (!s_pStarted) return;
    s_pStarted->m_bBloom = !s_pStarted->m_bBloom;
    Report("bloom", s_pStarted->m_bBloom);
}

void cSamplePostEffects::DepthOfFieldCommand()
{
    if (!s_pStarted) return;
    s_pStarted->m_bDepthOfField = !s_pStarted->m_bDepthOfField;
    Report("depth of field", s_pStarted->m_bDepthOfField);
}
