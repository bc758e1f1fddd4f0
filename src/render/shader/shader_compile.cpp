// Compiling a shader's description into fixed-function passes for both drawing groups, and the
// shader-wide values, light-map slots and parameter functions that follow from them.
#include "quorblet/debug_system.h"
#include "quorblet/shader.h"
#include "quorblet/shader_blend.h"
#include "quorblet/shader_color_gen.h"
#include "quorblet/shader_deformation.h"
#include "quorblet/shader_function.h"
#include "quorblet/shader_interface.h"
#include "quorblet/shader_pass.h"
#include "quorblet/texture_manager.h"

namespace
{
constexpr char kLightMapDescriptor[] =
    "* Type: LightMapTexture Format: Texture Name: LightMapIndexHolder Width: 256 Height: 256";

// Visits stages in pass order, then stage order. The visitor must not add or remove passes or
// stages, because the counts are read again on every step.
template <class Visit> void ForEachStage(cList<cShaderPass*>& passes, Visit visit)
{
    for (int p = 0; p < passes.Count(); ++p)
        for (int s = 0; s < passes[p]->GetNumStages(); ++s)
            visit(*passes[p], *passes[p]->GetStage(s));
}
} // namespace

void cShader::ProcessInterfaceStates()
{
    if (!m_pInterface) return;
    const cShaderInterfaceState& state = m_pInterface->state;
    // This assignment replaces earlier flags, so it has to come before the loop below, which adds
    // the light-map flag to them.
    m_nFlags = state.flags;
    m_nUserFlags = state.userFlags;
    m_nMaterial = state.material;
    m_nBufferType = state.bufferType;
    m_fTessSize = state.tessSize;
    m_nGeometryCompileMethod = state.geometryCompileMethod;
    for (auto& pass : m_pInterface->passes)
        for (auto& stage : pass->stages)
            if (stage->texture)
                for (const tShaderInterfaceTexture& record : stage->texture->textures)
                    if (record.flags & TEXTURE_LIGHTMAP)
                    {
                        // The mark on the stage is what lets AddInterfacePass leave it out of
                        // drawing group 0; the mark on the shader tells CompileFixedPipeline that
                        // light maps are in use.
                        stage->flags |= STAGE_LIGHTMAP;
                        m_nFlags |= SHADER_FLAG_LIGHTMAP;
                    }
}

void cShader::Compile()
{
    // Set before any path runs, so a shader without a description, or one whose compile gives up
    // early, also counts as compiled.
    m_bCompiled = 1;
    // A pipeline named by the script wins over m_bForcePipelines, and the fixed passes are built
    // when neither applies.
    if (m_pInterface && m_pInterface->pipeline)
        CompileCustomPipeline();
    else if (m_pInterface && m_bForcePipelines)
        ConvertToCustomPipeline();
    else if (m_pInterface)
        CompileFixedPipeline();
    // The parameter functions are listed while a path compiles, so they can get their first values
    // only now. The description goes last because the compile paths read from it.
    EvaluateParamFunctions();
    DestroyInterfaceScript();
}

// Changes the description, not the finished passes, so it must run before the passes are built.
// The caller has to make sure that there is at least one pass; only the first one gets the stage.
void cShader::AddLightMapStage()
{
    auto stage = std::make_unique<cShaderInterfaceStage>();
    stage->texture->textures.push_back(*ParseTextureName(kLightMapDescriptor));
    stage->flags = STAGE_NO_MIPMAP | STAGE_KEEP_SIZE | STAGE_LIGHTMAP;
    stage->mappingSource = SHADER_LIGHTMAP;
    auto& stages = m_pInterface->passes.front()->stages;
    if (stages.empty())
    {
        stages.push_back(std::move(stage));
        return;
    }
    // The light map multiplies what the first stage produced, so it goes directly behind it:
    // stages A, B become A, light map, B. In an empty pass it is the first stage and keeps its
    // default operation.
    stage->operation = SHADER_MODULATE;
    stages.insert(stages.begin() + 1, std::move(stage));
}

void cShader::CompileFixedPipeline()
{
    if (m_pInterface->passes.empty()) return;
    if (m_nFlags & SHADER_FLAG_LIGHTMAP) AddLightMapStage();
    // Without texture loading no passes are added and no vertex deformation is set; the steps
    // below then work on whatever the shader already holds.
    if (m_bLoadTexture)
    {
        // Begin and end enclose the building of the passes for both groups, so the two calls must
        // stay paired around the loop.
        if (textureManager) textureManager->BeginTextureLoad();
        m_pInterface->CheckValidation();
        for (int group = 0; group < DRAWING_GROUPS; ++group)
            for (const auto& pass : m_pInterface->passes)
                AddInterfacePass(group, *pass, group == 0 ? unsigned{STAGE_LIGHTMAP} : 0u);
        if (textureManager) textureManager->EndTextureLoad();
        if (m_pInterface->vertexDeformation) SetInterfaceVertexDeformation(*m_pInterface->vertexDeformation);
    }
    for (cList<cShaderPass*>& passes : m_passes)
        for (int i = 0; i < passes.Count(); ++i)
            passes[i]->Compile();
    // These three read the finished passes and their textures, so they follow the building and
    // compiling.
    ScanTextures();
    CollectParamFunctions();
    DeriveBlend();
}

void cShader::AddInterfacePass(int group, const cShaderInterfacePass& description, unsigned skipMask)
{
    cList<cShaderPass*>& passes = m_passes[group];
    // Remembers where this call starts adding, so the last loop touches just the passes made from
    // this description and not those of earlier ones.
    const int first = passes.Count();
    cShaderPass* pass = cShaderPass::m_pInstanceFunction();
    for (const auto& stage : description.stages)
    {
        if (stage->flags & skipMask) continue;
        pass->SetFlags(pass->GetFlags() | description.flags);
        // A refused stage means the pass is full. Without a blend of its own the description is
        // continued in a new pass: if two of three stages fit, the result is a pass with two
        // stages and one with the third.
        if (pass->AddInterfaceStage(*stage)) continue;
        if (description.blend)
        {
            // A pass with its own blend cannot be split: what does not fit is dropped.
            pass->SetInterfaceBlend(*description.blend);
            passes.Add(pass);
            // Already in the list; the null keeps the block after the loop from adding it a second
            // time.
            pass = nullptr;
            break;
        }
        passes.Add(pass);
        pass = cShaderPass::m_pInstanceFunction();
        // The stage is now offered to an empty pass, so a second refusal cannot be solved by
        // splitting and is reported as fatal.
        if (!pass->AddInterfaceStage(*stage))
        {
            QB_FATAL(21, "Excetion when adding the stage to pass\n");
        }
    }
    // The last open pass is added even when the skip mask left it without stages, so a group keeps
    // a pass for each description.
    if (pass)
    {
        if (description.blend) pass->SetInterfaceBlend(*description.blend);
        passes.Add(pass);
    }
    // Split passes share the flags, culling and depth function of the one description they come
    // from.
    for (int i = first; i < passes.Count(); ++i)
    {
        passes[i]->SetFlags(passes[i]->GetFlags() | description.flags);
        passes[i]->SetCulling(description.culling);
        passes[i]->SetDepthFunction(description.depthFunction);
    }
}

void cShader::ScanTextures()
{
    for (cList<cShaderPass*>& passes : m_passes)
        ForEachStage(passes,
                     [this](cShaderPass&, cShaderStage& stage)
                     {
                         cShaderTexture* texture = stage.GetShaderTexture();
                         if (!texture) return;
                         for (int f = 0; f < texture->GetNumTextures(); ++f)
                         {
                             // A slot with this index has no texture yet. Its address is kept so
                             // that the index can be written in later; the address points into the
                             // shader texture and is valid just as long as that texture lives.
                             if (texture->GetTexture(f) != TEXTURE_NONE_INDEX) continue;
                             if (!m_pLightMapSlots) m_pLightMapSlots = new cList<int*>(15, 4);
                             m_pLightMapSlots->Add(texture->GetTextureAddr(f));
                         }
                         NoteTextureKinds(*texture);
                     });
}

void cShader::AddParamFunction(cShaderFunction* function)
{
    // Null is accepted, so the collecting methods can pass on optional functions without testing
    // them.
    if (!function) return;
    const struct
    {
        unsigned bit;
        // A reference to the member pointer, so the list allocated in the loop lands in the shader
        // itself. A function that depends on both parameters goes through both entries.
        cList<cShaderFunction*>*& list;
    } lists[] = {{SHADER_DEPENDS_PARAM1, m_pParamFunctions}, {SHADER_DEPENDS_PARAM2, m_pParam2Functions}};
    for (const auto& entry : lists)
    {
        if (!(function->GetDependence() & entry.bit)) continue;
        if (!entry.list) entry.list = new cList<cShaderFunction*>(2, 2);
        bool listed = false;
        for (int i = 0; i < entry.list->Count(); ++i)
            listed = listed || (*entry.list)[i] == function;
        // A function that is already listed is not entered again, which would have it evaluated
        // twice for one parameter change.
        if (!listed) function->AddDepending(entry.bit, entry.list);
    }
}

void cShader::CollectParamFunctions()
{
    // Group 1 is the one that holds the light-map stages too, so its passes cover every stage of
    // the description.
    cList<cShaderPass*>& passes = m_passes[1];
    for (int p = 0; p < passes.Count(); ++p)
    {
        cShaderPass& pass = *passes[p];
        // The compare function matters just while the alpha test is on, so otherwise it is not
        // followed.
        if (pass.GetBlend() && (pass.GetBlend()->GetType() & SHADER_ALPHATEST))
            AddParamFunction(pass.GetBlend()->GetAlphaCompare());
        if (const cShaderColorGen* gen = pass.GetColorGen())
        {
            for (int i = 0; i < 4; ++i)
                AddParamFunction(gen->GetDiffuse(i));
            for (int i = 0; i < 3; ++i)
            {
                AddParamFunction(gen->GetSpecular(i));
                AddParamFunction(gen->GetEmissive(i));
            }
            AddParamFunction(gen->GetShininess());
        }
        for (int s = 0; s < pass.GetNumStages(); ++s)
        {
            const cShaderStage& stage = *pass.GetStage(s);
            if (stage.GetShaderTexture()) AddParamFunction(stage.GetShaderTexture()->GetIndexFunction());
            for (int d = 0; d < stage.GetNumTextureDeformation(); ++d)
                for (int i = 0; i < stage.GetTextureDeformation(d)->GetNumParams(); ++i)
                    AddParamFunction(stage.GetTextureDeformation(d)->GetParam(i));
        }
    }
    if (m_pVertexDeformation)
        for (int c = 0; c < SHADER_COMPONENT_COUNT; ++c)
            for (int i = 0; i < m_pVertexDeformation->GetNumFunctions(c); ++i)
                AddParamFunction(m_pVertexDeformation->GetFunction(c, i));
}

void cShader::DeriveBlend()
{
    m_nBlend = 0;
    if (m_passes[1].Count() == 0) return;
    // The first pass decides how the shader meets the frame, as later passes draw over its result.
    // SRCALPHA with INVSRCALPHA marks it as blending, while ONE with ZERO overwrites the frame and
    // counts as opaque even if the blend bit is set.
    const cShaderBlend* blend = m_passes[1][0]->GetBlend();
    if (!blend) return;
    const bool opaque = blend->GetSrcBlend() == SHADER_ONE && blend->GetDstBlend() == SHADER_ZERO;
    if ((blend->GetType() & SHADER_BLEND) && !opaque) m_nBlend |= SHADER_BLENDS_FRAME;
    if (blend->GetType() & SHADER_ALPHATEST) m_nBlend |= SHADER_BLENDS_ALPHA_TEST;
    // An alpha-source texture matters only while the pass blends.
    if (!(m_nBlend & SHADER_BLENDS_FRAME)) return;
    // Looks through the stages of every pass in the group; a single texture with alpha is enough
    // to set the bit.
    ForEachStage(m_passes[1],
                 [this](cShaderPass&, cShaderStage& stage)
                 {
                     const cShaderTexture* texture = stage.GetShaderTexture();
                     for (int f = 0; texture && f < texture->GetNumTextures(); ++f)
                     {
                         const cTexture* t =
                             textureManager ? textureManager->GetTexture(texture->GetTexture(f)) : nullptr;
                         if (t && (t->GetFlags() & TEXTURE_ALPHA)) m_nBlend |= SHADER_BLENDS_ALPHA_TEXTURE;
                     }
                 });
}
