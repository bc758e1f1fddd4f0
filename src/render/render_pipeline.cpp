// cRenderPipeline: the generic pipeline, which only switches the device over to itself.
#include "quorblet/render_pipeline.h"

#include "quorblet/render.h"

void cRenderPipeline::Process(cRSD*, tShaderState*, cRenderPipelineScriptParam*, cRenderPipelineParam*)
{
    if (render && render->GetPipeline() != this) render->ChangePipeline(this);
}
