// cRenderPipeline and cRenderGeometryPipeline: ownership of the interface and the supported
// classes, and switching the device over to the pipeline.
#include "quorblet/render_pipeline.h"

#include "quorblet/render.h"
#include "quorblet/render_pipeline_interface.h"

// Switches the device to a pipeline when that pipeline is asked to process something, and manages
// what the pipeline owns. The interface object belongs to the pipeline and is deleted with it or
// when replaced; of the supported classes it owns just the pointer array. The shadow map, shadowed
// and decal entry points of the geometry pipeline ignore their arguments and go through
// MakeCurrent to the base Process.
cRenderPipeline::~cRenderPipeline()
{
    delete[] m_pSupported;
    delete m_pInterface;
}

void cRenderPipeline::Process(cRSD*, tShaderState*, cRenderPipelineScriptParam*, cRenderPipelineParam*)
{
    if (render && render->GetPipeline() != this) render->ChangePipeline(this);
}

void cRenderPipeline::SetPipelineInterface(cRenderPipelineInterface* pipelineInterface)
{
    // Setting the same interface again must stop here, or the object would be deleted and then
    // kept.
    if (pipelineInterface == m_pInterface) return;
    delete m_pInterface;
    m_pInterface = pipelineInterface;
}

void cRenderPipeline::SetSupportedStreamDataTypes(cRenderPipelineReplicator** classes, int count)
{
    delete[] m_pSupported;
    // A count of zero or less leaves a null array and m_nSupported at 0.
    m_pSupported = count > 0 ? new cRenderPipelineReplicator*[count] : nullptr;
    for (int i = 0; i < count; ++i)
        m_pSupported[i] = classes[i];
    m_nSupported = count > 0 ? count : 0;
}

void cRenderGeometryPipeline::MakeCurrent()
{
    // The qualified call runs the base version even if a derived class overrides Process.
    cRenderPipeline::Process(nullptr, nullptr, nullptr, nullptr);
}

void cRenderGeometryPipeline::ProcessInShadowMap(cRSD*, tShaderState*, cRenderPipelineScriptParam*,
                                                 cRenderPipelineParam*)
{
    MakeCurrent();
}

void cRenderGeometryPipeline::ProcessShadowed(int, m4x4&, float, cRSD*, tShaderState*,
                                              cRenderPipelineScriptParam*, cRenderPipelineParam*)
{
    MakeCurrent();
}

void cRenderGeometryPipeline::ProcessDecal(cRSD*, tShaderState*, cRenderPipelineScriptParam*,
                                           cRenderPipelineParam*)
{
    MakeCurrent();
}
