// The world's side of the water pipeline: the reflection target.
#include "render/dx/pipelines/pertrr_dx.h"

#include "quorblet/debug_system.h"
#include "quorblet/render.h"
#include "quorblet/render_interface.h"

cPipelineInterfacePertRRDX::cPipelineInterfacePertRRDX(cPertRRDX* pipeline) : m_pPipeline(pipeline)
{
    if (!pipeline) cDebugSystem::AssertHelper("pPipeline != NULL", __FILE__, __LINE__);
    m_savedTarget.viewport = {0, 0, 0, 0};
    m_savedTarget.width = m_savedTarget.height = 0;
}

cPipelineInterfacePertRRDX::~cPipelineInterfacePertRRDX() = default;

int cPipelineInterfacePertRRDX::SetRenderTarget()
{
    // A second call while a pass is open has to fail here, because it would store the reflection
    // target itself in m_savedTarget and the real target could no longer be brought back.
    if (!m_bUseReflection || !render || m_bOpen || !m_pPipeline->ProjectedTextures() ||
        !m_pPipeline->HasReflectionTarget())
        return 0;
    m_savedTarget = render->GetTarget();
    render->SetTarget(m_pPipeline->GetReflectionTarget(), 0);
    render->Clear(3, 1.0f, render->FogEnabled() ? render->GetFogColor() : 0u, 0);
    m_bOpen = true;
    return 1;
}

void cPipelineInterfacePertRRDX::RestoreRenderTarget()
{
    if (!m_bOpen || !render) return;
    render->SetTarget(m_savedTarget, 0);
    // Flag 2 is depth alone, so this clear leaves the saved target's colour as it is, unlike the 3
    // used when the pass opens.
    render->Clear(2, 1.0f, 0, 0);
    m_bOpen = false;
}

int cPipelineInterfacePertRRDX::GetReflectionSupported()
{
    return m_pPipeline->ProjectedTextures() && m_pPipeline->HasReflectionTarget() ? 1 : 0;
}

int cPipelineInterfacePertRRDX::GetRefractionSupported()
{
    // Refraction also needs post-processing switched on, because the screen copy goes through the
    // post-processing texture. Without a renderInterface the setting counts as off.
    const int postProcess = renderInterface ? renderInterface->GetConfig().word[RCFG_POSTPROCESS] : 0;
    return m_pPipeline->ShadersUsable() && postProcess && m_pPipeline->HasRefractionTargets() ? 1 : 0;
}
