// The shadow maps' second pass: each projection's map laid from the light on the level's triangles
// under the box and on the static models and entities there.
#include "quorblet/decal_shadow_maps.h"

#include "quorblet/bsp_tree.h" // tShadowData
#include "quorblet/render.h"
#include "quorblet/shader.h"
#include "quorblet/shader_color_gen.h"
#include "quorblet/shader_deformation.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_pass.h"

#include <algorithm>

namespace
{
// Lays the maps of a reserved slot on the scene. For each projection the level supplies a frame
// and triangles, the frame becomes a texture matrix and a fade matrix, and both are written into
// that projection's shader together with the strength. Only then are the receivers and the level's
// triangles drawn, since they rely on the matrices already set in the shader. Receivers are
// collected from a box stretched along the light and then filtered down to those the map can
// reach.
cShaderTextureDeformationTextureMatrix* StageMatrix(const cShaderStage& stage)
{
    if (stage.GetMappingSource() != SHADER_WORLD_POS) return nullptr;
    for (int i = 0; i < stage.GetNumTextureDeformation(); ++i)
        if (cShaderTextureDeformation* deformation = stage.GetTextureDeformation(i);
            deformation->GetType() == SHADER_TEXDEF_MATRIX)
            return static_cast<cShaderTextureDeformationTextureMatrix*>(deformation);
    return nullptr;
}

tAABB Joined(const tAABB& a, const tAABB& b)
{
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)}};
}
} // namespace

int cShadowMaps::SetProjectionShader(int shader, const m4x4& projection, const m4x4& fade, float strength)
{
    const cShader* s = shaderManager ? shaderManager->GetShader(shader) : nullptr;
    // Expects one pass of two stages, each mapped by world position and carrying a matrix
    // deformation. The checks all come before the first write, so a shader of another shape is
    // left as it was.
    if (!s || s->GetNumPasses() != 1) return 0;
    const cShaderPass& pass = *s->GetPass(0);
    if (pass.GetNumStages() != 2) return 0;
    cShaderTextureDeformationTextureMatrix* map = StageMatrix(*pass.GetStage(0));
    cShaderTextureDeformationTextureMatrix* along = StageMatrix(*pass.GetStage(1));
    if (!map || !along) return 0;
    map->SetMat(projection);
    along->SetMat(fade);
    if (cShaderColorGen* colour = pass.GetColorGen())
    {
        colour->SetDiffuseValue(0, strength); // alpha
        // The other three channels are zeroed, so the strength travels in the alpha alone.
        for (int i = 1; i < 4; ++i)
            colour->SetDiffuseValue(i, 0.0f);
    }
    return 1;
}

void cShadowMaps::DrawShadowsOnBound(int slot, const void* caster, float base, const tShadowView& view)
{
    if (!ValidSlot(slot) || !m_pLevel) return;
    const tSlot& s = m_slots[slot];
    // Worked out once from the slot's box, so all its projections fade alike.
    const float strength = FadeWithDistance(base, s.box, view.position, view.direction, view.shadowDistance);
    for (int p = 0; p < s.count; ++p)
    {
        tShadowData data{};
        // Asks for geometry as well, where SetShadowDrawCamera passes 0 because it needs only the
        // frame.
        m_pLevel->ProjectShadow(s.lights[p], s.box, data, 1, strength);
        if (!(data.width > 0.0f && data.height > 0.0f)) continue;
        const tShadowFrame frame = ShadowFrameOfData(data);
        // Not const, because DrawShadowed takes the matrix by non-const reference.
        m4x4 projection = ShadowTextureMatrix(frame);
        SetProjectionShader(s.shaders[p], projection, ShadowFadeMatrix(frame, s.lights[p].distance),
                            strength);
        // Only type 3 shadows models and entities; type 2 stops at the level's triangles. This
        // stands before the check on triangles, so objects still receive the shadow where no level
        // triangle was found.
        if (m_nShadowType == 3) DrawReceivers(s, p, frame, caster, projection, strength, view);
        // Fewer than three vertices or indices make no triangle. The primitive count below is a
        // third of the indices: 12 indices draw 4 triangles.
        if (!render || data.numVerts < 3 || data.numIndices < 3) continue;
        render->SetShader(s.shaders[p]);
        render->PushDynamicElements(data.vertices, data.numVerts, data.indices, data.numIndices,
                                    RENDER_VERTEX_COLOR, RENDER_PRIMITIVE_TRILIST, data.numIndices / 3,
                                    RENDER_BATCH_WORLD_SPACE);
    }
}

// Receivers lie in the box and in the box carried the light's reach along it.
void cShadowMaps::DrawReceivers(const tSlot& slot, int projection, const tShadowFrame& frame,
                                const void* caster, m4x4& matrix, float strength, const tShadowView& view)
{
    const tShadowLight& light = slot.lights[projection];
    // With direction (0, 0, -1) and distance 10, a box from z 0 to 2 is carried to -10 to -8, and
    // the joined region runs from -10 to 2.
    const tVect3 reach = frame.direction * light.distance;
    const tShadowGather gather{Joined(slot.box, {slot.box.min + reach, slot.box.max + reach}),
                               frame.origin,
                               frame.direction,
                               light.distance,
                               view.position,
                               view.direction,
                               view.shadowDistance,
                               caster};
    // Each kind has its own candidates and stash, so many models cannot crowd out the entities.
    for (const int kind : {SHADOW_RECEIVER_MODEL, SHADOW_RECEIVER_ENTITY})
    {
        tShadowReceiver candidates[RECEIVER_CANDIDATES];
        const int count = m_pLevel->ReceiversInBound(gather.region, kind, candidates, RECEIVER_CANDIDATES);
        const void* stash[STASH];
        const int stashed = GatherReceivers(gather, candidates, count, stash);
        for (int i = 0; i < stashed; ++i)
        {
            // The stash keeps bare pointers, so the box and kind are looked up again. The search
            // cannot fail, because each stashed pointer came from these same candidates.
            const tShadowReceiver* receiver = std::find_if(
                candidates, candidates + count, [&](const tShadowReceiver& r) { return r.who == stash[i]; });
            // For a slanted light the joined region is wider than the path of the shadow, so each
            // box is also tested against the map's square before it is drawn.
            if (ShadowBoxInSquare(receiver->box, matrix, frame.direction))
                m_pLevel->DrawShadowed(*receiver, slot.shaders[projection], matrix, strength);
        }
    }
}
