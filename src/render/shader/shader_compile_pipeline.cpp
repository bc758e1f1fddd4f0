// Compiling a shader onto a render pipeline: the pipeline a script names with its states,
// parameter functions, stage textures and parameter block; and the choice of the built-in
// pipeline that a fixed-function description converts to.
#include "quorblet/debug_system.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interface.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/render_pipeline_param.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_function.h"
#include "quorblet/shader_interface.h"
#include "quorblet/shader_texture.h"
#include "quorblet/texture_manager.h"

#include <algorithm>

namespace
{
constexpr int kRenderChannel = LOG_CHANNEL_RENDER;

const tPipelineInterfaceRepl* Interface(const char* name)
{
    return cRenderPipelineInterface::FindPipelineInterfaceRepl(name);
}
} // namespace

cRenderPipeline* cShader::InstanceNamedPipeline(const char* name)
{
    // A missing manager is handled like an unknown name: a log entry and a null result, which the
    // caller has to test.
    cRenderPipeline* pipeline =
        renderPipelineManager ? renderPipelineManager->InstancePipeline(name) : nullptr;
    if (!pipeline)
        cDebugSystem::SendToLog(kRenderChannel,
                                "Pipeline '%s' could not be instanced this could lead to a leak\n", name);
    return pipeline;
}

cRenderPipelineInterface* cShader::InterfaceOf(cRenderPipeline& pipeline)
{
    cRenderPipelineInterface* pipelineInterface = pipeline.GetPipelineInterface();
    if (!pipelineInterface)
        cDebugSystem::SendToLog(
            kRenderChannel,
            "WARNING:Pipeline %s does not have an interface class. This could lead to a crash!\n",
            pipeline.GetName());
    return pipelineInterface;
}

// Serves both the fixed passes, through ScanTextures, and the stage textures of scripts. It adds
// flags and clears none, so the result builds up over all textures of the shader.
void cShader::NoteTextureKinds(const cShaderTexture& texture)
{
    for (int f = 0; f < texture.GetNumTextures(); ++f)
    {
        const int index = texture.GetTexture(f);
        // Negative indices and slots still waiting for a texture are not looked up; they say
        // nothing about the kind.
        const cTexture* t = index >= 0 && index != TEXTURE_NONE_INDEX && textureManager
                                ? textureManager->GetTexture(index)
                                : nullptr;
        if (!t) continue;
        if (t->GetFlags() & TEXTURE_TARGET)
        {
            m_nFlags |= SHADER_FLAG_TARGET;
            // The first render target found stays, even if later textures are targets as well.
            if (!m_pRenderTarget) m_pRenderTarget = t->GetRenderTarget();
        }
        if (t->GetFlags() & TEXTURE_CUBE) m_nFlags |= SHADER_FLAG_CUBE;
    }
}

cShaderTexture* cShader::MakeScriptTexture(const cShaderInterfaceStage& stage)
{
    // A stage without a texture gives null, which the caller stores in the slot so that the
    // following stages keep their numbers.
    if (!stage.texture) return nullptr;
    cShaderTexture* texture = cShaderTexture::Create();
    texture->SetInterfaceTexture(*stage.texture);
    NoteTextureKinds(*texture);
    return texture;
}

// Needs m_pScriptParam and must run once its functions and textures are final; a function replaced
// later would stay in the parameter lists.
void cShader::AddScriptParamFunctions()
{
    for (int i = 0; i < m_pScriptParam->GetNumFunctions(); ++i)
        AddParamFunction(m_pScriptParam->GetFunction(i));
    for (int i = 0; i < m_pScriptParam->GetNumTextures(); ++i)
        if (const cShaderTexture* texture = m_pScriptParam->GetTexture(i))
            AddParamFunction(texture->GetIndexFunction());
}

// Brings the listed functions up to date with the current parameters. One that depends on both is
// evaluated first with param and then with param2.
void cShader::EvaluateParamFunctions()
{
    for (int i = 0; i < GetNumParamFunctions(); ++i)
        GetParamFunction(i)->Evaluate(m_state.param);
    for (int i = 0; i < GetNumParam2Functions(); ++i)
        GetParam2Function(i)->Evaluate(m_state.param2);
}

void cShader::CreatePipelineParam(cRenderPipelineInterface& pipelineInterface)
{
    const int size = pipelineInterface.GetParamSize();
    // A pipeline that asks for no block leaves m_pParam as it is. Otherwise the block gets its
    // size before the interface writes the defaults into it.
    if (size <= 0) return;
    m_pParam = cRenderPipelineParam::Create();
    m_pParam->Init(static_cast<unsigned>(size));
    pipelineInterface.SetDefaultPipelineParam(m_pParam);
}

void cShader::CompileCustomPipeline()
{
    // Everything here belongs to loading, so a shader that loads no textures gets no pipeline
    // either.
    if (!m_bLoadTexture) return;
    cShaderInterfacePipeline& description = *m_pInterface->pipeline;
    description.CheckValidation();
    if (description.name.empty())
    {
        cDebugSystem::SendToLog(kRenderChannel, "Shader '%s' names no pipeline\n", GetName());
        return;
    }
    m_pPipeline = InstanceNamedPipeline(description.name.c_str());
    if (!m_pPipeline) return;
    m_pScriptParam = cRenderPipelineScriptParam::Create();
    cRenderPipelineInterface* pipelineInterface = InterfaceOf(*m_pPipeline);
    // Without an interface the parameter counts are unknown. The shader keeps the pipeline and an
    // empty script block.
    if (!pipelineInterface) return;

    if (const int count = pipelineInterface->GetNumScriptParams())
    {
        m_pScriptParam->AllocFunctions(count);
        // Defaults go in first and the script's functions replace them. With five parameters and
        // three functions given, 3 and 4 keep their defaults, as does an entry that is null or
        // creates nothing; functions beyond the count are ignored.
        pipelineInterface->SetDefaultScriptFunctions(m_pScriptParam);
        const int given = std::min<int>(count, static_cast<int>(description.functions.size()));
        for (int i = 0; i < given; ++i)
            if (description.functions[i])
                if (cShaderFunction* function = description.functions[i]->CreateFunction())
                    m_pScriptParam->SetFunction(i, function);
    }
    if (const int count = pipelineInterface->GetNumScriptStates())
    {
        m_pScriptParam->AllocStates(count);
        // Same scheme as for the functions, but a state left open in the script is marked by
        // DEFAULT_STATE instead of null.
        pipelineInterface->SetDefaultScriptStates(m_pScriptParam);
        const int given = std::min<int>(count, static_cast<int>(description.states.size()));
        for (int i = 0; i < given; ++i)
            if (description.states[i] != cShaderInterfacePipeline::DEFAULT_STATE)
                m_pScriptParam->SetState(i, description.states[i]);
    }

    const int minimum = pipelineInterface->GetNumMinScriptTextures();
    const int maximum = pipelineInterface->GetNumMaxScriptTextures();
    if (minimum || maximum)
    {
        const int stages = static_cast<int>(description.stages.size());
        // Too few stages undo the whole setup. This is still simple here because no function of
        // the script block has been listed for the parameters and no pipeline block exists yet.
        if (stages < minimum)
        {
            cDebugSystem::SendToLog(kRenderChannel,
                                    "Shader '%s': pipeline '%s' need %d stages this could lead to a crush\n",
                                    GetName(), description.name.c_str(), minimum);
            cRenderPipelineScriptParam::Destroy(m_pScriptParam);
            renderPipelineManager->DeletePipeline(m_pPipeline);
            m_pPipeline = nullptr;
            return;
        }
        // Stages beyond the maximum are dropped: five stages with a maximum of four fill four
        // slots.
        const int textures = std::min(stages, maximum);
        m_pScriptParam->AllocTextures(textures);
        // The interface is handed the script block to decide this, so functions and states have to
        // be set before. Bit i stands for texture i: a mask of 5 loads textures 0 and 2 and leaves
        // slot 1 alone.
        const unsigned loadMask = pipelineInterface->GetTexturesLoadMask(m_pScriptParam);
        for (int i = 0; i < textures; ++i)
            if (loadMask & (1u << i))
                m_pScriptParam->SetTexture(i, MakeScriptTexture(*description.stages[i]));
    }
    // Runs after the defaults have been replaced, so the lists hold the functions that the block
    // really uses.
    AddScriptParamFunctions();
    CreatePipelineParam(*pipelineInterface);
}

const tPipelineInterfaceRepl* cShader::GetCustomPipelineInterface()
{
    if (!m_pInterface) return nullptr;
    // A pipeline named in the script is looked up directly; the rules below apply to
    // fixed-function descriptions.
    if (m_pInterface->pipeline) return Interface(m_pInterface->pipeline->name.c_str());
    const auto& passes = m_pInterface->passes;
    // Up to two passes are accepted, but the choice below rests on the stages of the first one
    // alone.
    if (passes.empty() || passes.size() > 2) return nullptr;
    const auto& stages = passes.front()->stages;
    if (stages.empty() || stages.size() > 2) return nullptr;
    // Effect buffers have a single candidate, and it takes exactly one pass with one stage; the
    // lighting rules are not tried for them.
    if (m_pInterface->state.bufferType == SHADER_FX)
        return passes.size() == 1 && stages.size() == 1 ? Interface("ParticleTank") : nullptr;

    const cShaderInterfaceColorGen* colour = stages[0]->colorGen.get();
    // Specular comes first: a first component above zero decides the choice before the number of
    // stages or the mapping is looked at.
    if (colour && colour->functions[cShaderInterfaceColorGen::SPECULAR].CurrentValue() > 0.0f)
        return Interface("Spec");
    const bool lit = colour && (colour->kind & SHADER_VERTEX_LIGHT);
    if (stages.size() == 1) return Interface(lit ? "Lit" : "Prelit");
    // With two stages the mapping of the second decides. Plain and position mappings exist lit and
    // unlit, environment mappings need vertex lighting, and null means that no built-in pipeline
    // fits.
    switch (stages[1]->mappingSource)
    {
    case SHADER_DEFAULT:
    case SHADER_CAMERA_POS:
    case SHADER_WORLD_POS:
        return Interface(lit ? "LitDP" : "PrelitDP");
    case SHADER_ENV:
    case SHADER_PLANAR_ENV:
    case SHADER_WORLD_ENV:
    case SHADER_WORLD_PLANAR_ENV:
        if (lit) return Interface("LitDP");
        cDebugSystem::SendToLog(0, "Env texture is only supported by the lit pipeline!\n");
        return nullptr;
    default:
        return nullptr;
    }
}
