// cRSDGeometry: handing a geometry to the pipeline of the shader it is drawn with.
#include "quorblet/render.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

namespace
{
// Where a draw leaves its arrays in the pipeline parameter block, one pointer each.
constexpr int kMatricesOffset = 0;
// With 8-byte pointers the three offsets are 0, 8 and 16, filling the 24 bytes that the
// cRSDGeometry constructor requests.
constexpr int kOffsetsOffset = static_cast<int>(sizeof(void*));
constexpr int kMaskOffset = 2 * static_cast<int>(sizeof(void*));

// Types are matched by the address of their replicator, not by name, so this relies on each class
// having a single replicator object.
bool Supports(const cRenderPipeline& pipeline, const cRenderPipelineReplicator* record)
{
    for (int i = 0; i < pipeline.GetNumSupportedStreamDataType(); ++i)
        if (pipeline.GetSupportedStreamDataType(i) == record) return true;
    return false;
}
} // namespace

void cRSDGeometry::Draw(int shader, m4x4** matrices, m4x4** offsets, const unsigned* mask) const
{
    // The empty shadow has a null projection, which is harmless here because DrawWith reads it
    // only for the SHADOWED kind.
    DrawWith(eDrawKind::NORMAL, shader, matrices, offsets, mask, {});
}

void cRSDGeometry::DrawInShadowMap(int shader, m4x4** matrices, m4x4** offsets, const unsigned* mask) const
{
    DrawWith(eDrawKind::SHADOW_MAP, shader, matrices, offsets, mask, {});
}

void cRSDGeometry::DrawShadowed(int shader, m4x4** matrices, m4x4** offsets, const unsigned* mask, int light,
                                m4x4& projection, float strength) const
{
    DrawWith(eDrawKind::SHADOWED, shader, matrices, offsets, mask, {light, &projection, strength});
}

// Common path of the three draws: find the shader and its pipeline, store the array pointers, then
// call the pipeline entry that fits the kind. Without a shader, renderer or pipeline nothing is
// drawn.
void cRSDGeometry::DrawWith(eDrawKind kind, int index, m4x4** matrices, m4x4** offsets, const unsigned* mask,
                            const tShadow& shadow) const
{
    cShader* shader = shaderManager ? shaderManager->GetShader(index) : nullptr;
    if (!shader || !render) return;
    if (kind == eDrawKind::NORMAL) shader->ApplyParam();
    cRenderPipeline* pipeline = shader->GetRenderPipeline();
    if (!pipeline) return;
    // The pipeline is told the geometry and may change it; the draw itself leaves it as it is.
    cRSDGeometry* self = const_cast<cRSDGeometry*>(this);
    // A mismatch is only logged; the draw still goes on with this pipeline.
    if (!Supports(*pipeline, self->GetReplicator()))
        cDebugSystem::SendToLog(0, "RSD type '%s' not supported by pipeline '%s'(shader: '%s')!\n",
                                self->GetReplicator()->GetName(), pipeline->GetName(), shader->GetName());

    // The block receives the addresses of the arrays, not their contents, and has to be filled
    // before the pipeline runs. A null mask is stored as null.
    render->SetPipelineValue(kMatricesOffset, static_cast<void*>(matrices));
    render->SetPipelineValue(kOffsetsOffset, static_cast<void*>(offsets));
    render->SetPipelineValue(kMaskOffset, static_cast<void*>(const_cast<unsigned*>(mask)));
    cRenderPipelineScriptParam* scriptParam = shader->GetRenderPipelineScriptParam();
    cRenderPipelineParam* param = shader->GetRenderPipelineParam();
    if (kind == eDrawKind::NORMAL) return pipeline->Process(self, &shader->GetState(), scriptParam, param);

    // Only geometry pipelines have the two shadow entries, so with another kind of pipeline a
    // shadow draw ends here without output.
    auto* geometryPipeline = dynamic_cast<cRenderGeometryPipeline*>(pipeline);
    if (!geometryPipeline) return;
    if (kind == eDrawKind::SHADOW_MAP)
        geometryPipeline->ProcessInShadowMap(self, &shader->GetState(), scriptParam, param);
    else
        geometryPipeline->ProcessShadowed(shadow.light, *shadow.projection, shadow.strength, self,
                                          &shader->GetState(), scriptParam, param);
}
