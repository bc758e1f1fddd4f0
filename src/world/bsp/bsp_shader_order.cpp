// The level's shaders: loaded through the shader manager with the default-shader fallback, the
// surfaces sorted into their draw order groups, and the brush, brush-model part and patch flags
// that the queries and the draw take from the shaders.
#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/render.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

#include <cstring>

namespace
{
// Loads the level's shaders and passes their properties on to whatever refers to them.
// LoadLevelShaders resolves names to shader indices, copies the index into each surface and marks
// water, then calls the three steps that depend on this: sorting the surfaces into four draw
// groups, and setting brush and patch flags. These steps read a shader through BitsOf, as a small
// set of bits. ReleaseLevelShaders gives the shaders back.
struct tShaderBits
{
    unsigned flags = 0, blend = 0, user = 0;
};

// Gives all zero bits for index -1, an unknown shader or a missing manager. Such a shader
// therefore counts as unblended and adds no flags.
tShaderBits BitsOf(int shader)
{
    const cShader* s = shaderManager && shader >= 0 ? shaderManager->GetShader(shader) : nullptr;
    return s ? tShaderBits{s->GetFlags(), s->GetBlend(), s->GetUserFlags()} : tShaderBits{};
}

// Matches only these two spellings; a name in full capitals is not water.
bool IsWaterName(const char* name)
{
    return std::strstr(name, "Water") || std::strstr(name, "water");
}

// The name in ref stays as the map gave it even when the fallback is used, so the later tests for
// sky and water names still work. The result is -1 only if the fallback fails as well.
int LoadWithFallback(tBspShaderRef& ref, const char* fallback)
{
    ref.index = shaderManager->LoadShader(ref.name);
    if (ref.index != -1) return ref.index;
    ref.index = shaderManager->LoadShader(fallback);
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "failed loading shader %s; assigning null shader !\n", ref.name);
    return ref.index;
}

// The brush flags a shader's user flags give.
int32_t BrushWord(unsigned user)
{
    // For example, user flags 0x18 give 0x1800. The four results together make 0x3900, the mask
    // that SetBrushFlagsFromShaders clears first; a new bit has to be added there too.
    return (user & 0x8 ? 0x800 : 0) | (user & 0x10 ? 0x1000 : 0) | (user & 0x80 ? 0x2000 : 0) |
           (user & 0x100 ? 0x100 : 0);
}
} // namespace

void cBspTree::LoadLevelShaders()
{
    if (!shaderManager) return;
    if (m_billboards.header[0]) m_billboardShader = shaderManager->LoadShader(m_billboards.header);
    if (!inCompiler)
    {
        m_lightMapShader = shaderManager->LoadShader("LightMapShader");
        m_invBrushShader = shaderManager->LoadShader("InvBrushShader");
    }
    for (tBspShaderRef& ref : m_level.brushModelShaders)
        LoadWithFallback(ref, "DefaultMESHShader");
    for (tBspShaderRef& ref : m_level.shaders)
        QB_ASSERT(LoadWithFallback(ref, "DefaultBSPShader") != -1);
    for (size_t s = 0; s < m_level.surfs.size(); ++s)
    {
        // surfInfos runs parallel to surfs. A negative reference means no shader, and any other
        // must be a valid index into the level's shaders.
        const int ref = m_level.surfInfos[s].bspShader;
        m_level.surfs[s].shader = ref < 0 ? -1 : m_level.shaders[size_t(ref)].index;
        if (ref >= 0 && IsWaterName(m_level.shaders[size_t(ref)].name)) m_level.surfs[s].flags |= 0x20;
    }
    // Sorting needs the loaded shaders' blend bits and the water flag set above. The two calls
    // after it need the shader index stored in each surface.
    SortSurfaces();
    SetBrushFlagsFromShaders();
    SetPatchFlagsFromShaders();
}

void cBspTree::ReleaseLevelShaders()
{
    if (shaderManager)
    {
        // The device keeps the last pipeline begun between frames: end it before its shader goes.
        const auto release = [](int index)
        {
            // Covers shaders that were never loaded or failed to load.
            if (index == -1) return;
            const cShader* shader = shaderManager->GetShader(index);
            if (render && shader && shader->GetRenderPipeline() &&
                render->GetPipeline() == shader->GetRenderPipeline())
                render->ChangePipeline(nullptr);
            shaderManager->DeleteShader(index);
        };
        for (int* shader : {&m_billboardShader, &m_lightMapShader, &m_invBrushShader})
            release(*shader);
        for (std::vector<tBspShaderRef>* refs : {&m_level.shaders, &m_level.brushModelShaders})
            for (tBspShaderRef& ref : *refs)
                release(ref.index);
    }
    m_billboardShader = m_lightMapShader = m_invBrushShader = -1;
}

// Expects drawOrder to be -1 in each surface, since that marks it as not yet placed and is not
// reset here. Surfaces are collected by shader first, so those sharing a shader stay together
// within a pass.
void cBspTree::SortSurfaces()
{
    std::vector<std::vector<int>> byShader(m_level.shaders.size());
    for (size_t s = 0; s < m_level.surfs.size(); ++s)
        if (m_level.surfInfos[s].bspShader >= 0)
            byShader[size_t(m_level.surfInfos[s].bspShader)].push_back(int(s));
    m_surfOrder.clear();
    const auto place = [this](int s)
    {
        m_level.surfs[size_t(s)].drawOrder = int32_t(m_surfOrder.size());
        m_surfOrder.push_back(s);
    };
    // Takes the shaders that pass the first test and places those of their surfaces that pass the
    // second. A surface goes to the first pass that accepts it, so the order of the passes decides
    // between overlapping tests.
    const auto pass = [&](int group, auto wantsShader, auto wantsSurface)
    {
        for (size_t r = 0; r < byShader.size(); ++r)
            if (wantsShader(r, BitsOf(m_level.shaders[r].index)))
                for (int s : byShader[r])
                    if (m_level.surfs[size_t(s)].drawOrder == -1 && wantsSurface(m_level.surfs[size_t(s)]))
                    {
                        place(s);
                        ++m_drawGroups[group].count;
                    }
    };
    for (tDrawGroup& group : m_drawGroups)
        group = tDrawGroup{};
    m_drawGroups[0].start = 0;
    pass(
        0, [](size_t, const tShaderBits& bits) { return (bits.user & 0x4) != 0; },
        [](const tSurfaceBsp& surf) { return (surf.flags & 0x4) != 0; });
    // Groups are consecutive ranges of m_surfOrder: if group 0 took 3 surfaces, group 1 starts at
    // 3. The start has to be read before the pass adds to the list.
    m_drawGroups[1].start = int32_t(m_surfOrder.size());
    pass(
        1,
        [this](size_t r, const tShaderBits&)
        { return std::strstr(m_level.shaders[r].name, "sky") != nullptr; },
        [](const tSurfaceBsp&) { return true; });
    // Marks the sky surfaces with 0x1. At this point the list ends with group 1, so the loop
    // cannot reach other groups.
    for (int s = m_drawGroups[1].start; s < int(m_surfOrder.size()); ++s)
        m_level.surfs[size_t(m_surfOrder[size_t(s)])].flags |= 0x1;
    m_drawGroups[2].start = int32_t(m_surfOrder.size());
    pass(
        2, [](size_t, const tShaderBits& bits) { return !(bits.blend & 0x1); },
        [](const tSurfaceBsp&) { return true; });
    m_drawGroups[3].start = int32_t(m_surfOrder.size());
    pass(
        3, [](size_t, const tShaderBits& bits) { return (bits.blend & 0x1) != 0; },
        [](const tSurfaceBsp& surf) { return !(surf.flags & 0x20); });
    // A second pass into group 3 puts blended water behind the other blended surfaces. Water whose
    // shader lacks blend bit 0x1 has already gone to group 2.
    pass(
        3, [this](size_t r, const tShaderBits&) { return IsWaterName(m_level.shaders[r].name); },
        [](const tSurfaceBsp&) { return true; });
    // Holds only if every surface was placed, so one without a shader reference would trip it.
    QB_ASSERT(m_level.surfs.size() == m_surfOrder.size());
}

void cBspTree::SetBrushFlagsFromShaders()
{
    for (tBspBrush& brush : m_level.brushes)
    {
        // Clears the bits that come from shaders, so a repeated call leaves none from an earlier
        // set. The sides are then combined with OR: one blended side is enough to give the whole
        // brush 0x4.
        brush.flags &= ~(0x3900 | 0x4 | 0x10);
        for (int k = 0; k < brush.numSides; ++k)
        {
            const int surface = m_level.brushSides[size_t(brush.firstSide) + k].surf;
            if (surface < 0) continue;
            const tShaderBits bits = BitsOf(m_level.surfs[size_t(surface)].shader);
            brush.flags |= BrushWord(bits.user) | (bits.blend ? 0x4 : 0) | (bits.flags & 0x2 ? 0x10 : 0);
        }
    }
    for (tBspBrushModel& model : m_level.brushModels)
        for (tModelBrush& part : model.parts)
        {
            // Unlike the brushes above, a part needs blend bit 0x8 on at least one side, not just
            // any blend bit. Each side's shader must be a valid index, as it is not tested for a
            // negative value.
            part.flags &= ~MODEL_BRUSH_BLENDED;
            for (const tModelSide& side : part.sides)
                if (BitsOf(m_level.brushModelShaders[size_t(side.shader)].index).blend & 0x8)
                    part.flags |= MODEL_BRUSH_BLENDED;
        }
}

void cBspTree::SetPatchFlagsFromShaders()
{
    for (tBezierPath& patch : m_level.beziers)
    {
        // Same scheme as for brushes, over the patch's run of numSurfs surfaces from firstSurf:
        // any one of them can set a flag for the whole patch.
        patch.flags &= ~(0x4 | 0x100 | 0x10);
        for (int k = 0; k < patch.numSurfs; ++k)
        {
            const tShaderBits bits = BitsOf(m_level.surfs[size_t(patch.firstSurf) + k].shader);
            patch.flags |=
                (bits.blend ? 0x4 : 0) | (bits.user & 0x100 ? 0x100 : 0) | (bits.flags & 0x2 ? 0x10 : 0);
        }
    }
}
