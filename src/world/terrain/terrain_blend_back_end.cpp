// The blended kind's batches drawn by the Direct3D back end: its terrain buffers and the
// blended-terrain pipeline of each block shader.
#include "world/terrain/terrain_blend_back_end.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/terrain_kinds.h"
#include "render/dx/pipelines/blend_ter_pipe_dx.h"
#include "render/dx/pipelines/terrain_buffers_dx.h"

namespace
{
// Passes the blended terrain's buffer locks and batches on to Direct3D. The locks return the
// shared terrain vertex and index buffers, and Draw looks up the batch's shader and hands the
// batch to the pipeline attached to it. The class holds no state of its own, so the caller must
// fill and unlock both buffers before it calls Draw.
class cDxBlendTerrainBackEnd : public cBlendTerrainBackEnd
{
public:
    float* LockVertices() override { return LockTerrainVertexBuffer(); }
    uint16_t* LockIndices() override { return LockTerrainIndexBuffer(); }
    void UnlockVertices() override { UnlockTerrainVertexBuffer(); }
    void UnlockIndices() override { UnlockTerrainIndexBuffer(); }
    void Draw(const tBlendTerrainDraw& b) override
    {
        cShader* shader = shaderManager ? shaderManager->GetShader(b.shader) : nullptr;
        cRenderPipelineScriptParam* params = shader ? shader->GetRenderPipelineScriptParam() : nullptr;
        auto* pipeline = shader ? dynamic_cast<cBlendTerPipeDX*>(shader->GetRenderPipeline()) : nullptr;
        // The cast gives null for a shader whose pipeline is of another kind, so that batch is
        // dropped without a message, as it is when the manager, the shader or its parameters are
        // absent.
        if (!params || !pipeline) return;
        const float origin[3] = {b.blockOrigin.x, b.blockOrigin.y, b.blockOrigin.z};
        const float units[3] = {b.unitSizes.x, b.unitSizes.y, b.unitSizes.z};
        pipeline->DrawBlendTerrainDX(b.caustics, b.colourMapOnly, b.waterPass, b.waterHeight, b.colourMapPass,
                                     b.radius, origin, units, b.blockWidth, b.maxTextures, b.useVMap,
                                     b.layerMask, b.layerTexture, b.colourMapTexture, b.firstCaustics,
                                     b.causticsCount, b.vertexCount, b.indexCount, b.world, params);
    }
};
} // namespace

cBlendTerrainBackEnd& DirectXBlendTerrainBackEnd()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid between frames.
    static cDxBlendTerrainBackEnd backEnd;
    return backEnd;
}
