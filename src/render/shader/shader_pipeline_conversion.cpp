// Converting a fixed-function description into one of the built-in pipelines (forced
// pipelines): the script textures of the first pass's stages, then the states and parameter
// functions of the target filled from the first pass, its stages, its blend and its texture
// deformations turned into one matrix function.
#include "quorblet/debug_system.h"
#include "quorblet/matrix.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interface.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_blend.h"
#include "quorblet/shader_function.h"
#include "quorblet/shader_function_manager.h"
#include "quorblet/shader_interface.h"
#include "quorblet/shader_pass.h"
#include "quorblet/shader_texture.h"
#include "quorblet/texture_manager.h"
#include "render/shader/shader_release.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
// The states common to the Prelit, Lit and DP targets.
enum
{
    // The values are the indexes passed to SetState, so their order is part of the layout the
    // targets expect; a new entry in the middle would shift the ones after it.
    STATE_Z_WRITE,
    STATE_Z_TEST,
    STATE_SRC_BLEND,
    STATE_DST_BLEND,
    STATE_ALPHA_TEST,
    STATE_ALPHA_FUNC,
    STATE_ALPHA_REF,
    STATE_CULL,
    STATE_FOG_DISABLE,
    // This is state 9 and the mapping source state 10. SetLitStates leaves both alone, and the
    // targets that use them set them themselves.
    STATE_STAGE_OP,
    STATE_MAPPING_SRC,
};

// How the first pass meets the frame: its factor pair and, when it tests alpha, the reference.
struct tPassBlend
{
    // One and zero make the pass replace the frame, which is what remains when a blend description
    // has no blend bit.
    int src = SHADER_ONE;
    int dst = SHADER_ZERO;
    bool alphaTest = false;
    unsigned alphaRef = 0;
};

cShaderFunctionManager& Functions()
{
    return *cShader::m_pFunctionManager;
}

cShaderFunction* Constant(float value)
{
    return Functions().CreateConstantFunction(value);
}

cShaderFunction* Complex(const char* name, std::vector<cShaderFunction*> parts)
{
    return Functions().CreateFunctionComplex(name, parts.data(), static_cast<int>(parts.size()));
}

// A blend description decides alone when there is one, and the first stage's operation is then
// ignored. Otherwise the factors come from that operation, so the pass needs at least one stage.
tPassBlend PassBlend(const cShaderInterfacePass& pass)
{
    tPassBlend blend;
    if (const cShaderInterfaceBlend* b = pass.blend.get())
    {
        if (b->kind & SHADER_BLEND)
        {
            blend.src = b->srcBlend;
            blend.dst = b->dstBlend;
        }
        if (b->kind & SHADER_ALPHATEST)
        {
            blend.alphaTest = true;
            // The reference function is made only to read its value once and is released again;
            // the converted state holds a fixed number.
            cShaderFunction* reference = b->alphaReference.CreateFunction();
            // The value goes through int because converting a negative float straight to unsigned
            // is undefined. A value of 127.9 becomes 127, and a missing function gives 0.
            blend.alphaRef = reference ? static_cast<unsigned>(static_cast<int>(reference->GetValue())) : 0u;
            ReleaseShaderFunction(reference);
        }
        return blend;
    }
    cShaderBlend::GetFactors(pass.stages.front()->operation, blend.src, blend.dst);
    return blend;
}

// The diffuse colour of a stage as one vector function (red, green, blue, alpha); null without a
// colour description.
cShaderFunction* StageColour(const cShaderInterfaceStage& stage)
{
    if (!stage.colorGen) return nullptr;
    const auto& f = stage.colorGen->functions;
    constexpr int D = cShaderInterfaceColorGen::DIFFUSE;
    // The description keeps alpha first, at DIFFUSE + 0, while the vector wants it last, so the
    // parts start at D + 1 and end with D.
    return Complex("VECTOR", {f[D + 1].CreateFunction(), f[D + 2].CreateFunction(), f[D + 3].CreateFunction(),
                              f[D].CreateFunction()});
}

bool IsConstant(const cShaderInterfaceFunction& function)
{
    // Callers read values[0] after this test, so a constant without any value must not pass.
    return strcasecmp(function.name.c_str(), "CONSTANT") == 0 && !function.values.empty();
}

cShaderFunction* Translate(cShaderFunction* u, cShaderFunction* v)
{
    return Complex("MATRIXTRANSLATE", {u, v, Constant(0.0f)});
}

// A constant centre other than the origin gives three matrices: to the origin, rotate, back. For a
// centre of (0.5, 0.5) these are a shift by -0.5, the rotation and a shift by 0.5, so the centre
// stays where it was. A centre at the origin needs the rotation alone.
void AppendRotate(const cShaderInterfaceTextureDeformation& d, std::vector<cShaderFunction*>& out)
{
    // Only a constant centre can be moved to the origin and back.
    const bool centred = IsConstant(d.functions[0]) && IsConstant(d.functions[1]) &&
                         (d.functions[0].values[0] != 0.0f || d.functions[1].values[0] != 0.0f);
    const float u = centred ? d.functions[0].values[0] : 0.0f;
    const float v = centred ? d.functions[1].values[0] : 0.0f;
    if (centred) out.push_back(Translate(Constant(-u), Constant(-v)));
    out.push_back(Complex("MATRIXROTATE", {d.functions[2].CreateFunction(), Constant(0.0f), Constant(0.0f)}));
    if (centred) out.push_back(Translate(Constant(u), Constant(v)));
}

// Angles and scales are read once and become constants, since their inverse is worked out here as
// numbers. The three offsets stay functions and can go on changing.
void AppendTextureMatrix(const cShaderInterfaceTextureDeformation& d, std::vector<cShaderFunction*>& out)
{
    float current[6];
    for (int i = 0; i < 6; ++i)
        current[i] = d.functions[i].CurrentValue();
    m4x4 rotation;
    rotation.AnglesToMat4x4(current[0], current[1], current[2]);
    float a, b, c;
    // The function takes angles rather than a matrix, so the inverted rotation is turned back into
    // three of them.
    Mat2Angles(InvMat(rotation), a, b, c);
    // Scales are inverted like the rotation: a scale of 2 is passed on as 0.5.
    out.push_back(Complex("MATRIX", {Constant(a), Constant(b), Constant(c), Constant(1.0f / current[3]),
                                     Constant(1.0f / current[4]), Constant(1.0f / current[5]),
                                     d.functions[6].CreateFunction(), d.functions[7].CreateFunction(),
                                     d.functions[8].CreateFunction()}));
}

// The stage's texture deformations as one matrix function; null when there are none.
cShaderFunction* StageMatrix(const cShaderInterfaceStage& stage)
{
    std::vector<cShaderFunction*> matrices;
    for (const cShaderInterfaceTextureDeformation& d : stage.deformations)
    {
        switch (d.kind)
        {
        case SHADER_TEXDEF_ROTATE:
            AppendRotate(d, matrices);
            break;
        case SHADER_TEXDEF_SCALE:
            // The third factor stays 1 because texture coordinates are scaled in two directions
            // only.
            matrices.push_back(Complex("MATRIXSCALE", {d.functions[2].CreateFunction(),
                                                       d.functions[3].CreateFunction(), Constant(1.0f)}));
            break;
        case SHADER_TEXDEF_TRANSLATE:
            matrices.push_back(Translate(d.functions[0].CreateFunction(), d.functions[1].CreateFunction()));
            break;
        case SHADER_TEXDEF_MATRIX:
            AppendTextureMatrix(d, matrices);
            break;
        default: // the projective kinds have no fixed matrix
            break;
        }
    }
    // Null entries are dropped first, so that the size tests below count usable matrices and the
    // cascade gets no null part.
    matrices.erase(std::remove(matrices.begin(), matrices.end(), nullptr), matrices.end());
    if (matrices.empty()) return nullptr;
    // A single matrix is handed on as it is; a cascade is needed only from two upwards.
    if (matrices.size() == 1) return matrices.front();
    return Complex("MATRIXCASCADE", matrices);
}

// Sets the parameter function when there is one, keeping the default otherwise.
void SetFunction(cRenderPipelineScriptParam& param, int i, cShaderFunction* function)
{
    if (function) param.SetFunction(i, function);
}

// A one-frame texture of a file with a constant first frame.
cShaderTexture* FileTexture(const char* path)
{
    // Without a texture manager the texture still gets its one frame, holding -1, so callers
    // always have an object to place in a slot.
    cShaderTexture* texture = cShaderTexture::Create();
    texture->AddTexture(textureManager ? textureManager->LoadTexture(TEXTURE_SOURCE_FILE, TEXTURE_ALPHA, path,
                                                                     nullptr, 0, 0, 1)
                                       : -1);
    texture->SetIndexFunction(Constant(0.0f));
    return texture;
}
} // namespace

// Works in a fixed order: choose the target, fill the texture slots, load the target's defaults,
// then let the matching Compile function overwrite what the description specifies.
void cShader::ConvertToCustomPipeline()
{
    // Set before the checks, so a shader that returns early below also counts as compiled.
    m_bCompiled = 1;
    if (!m_pInterface || !m_bLoadTexture || !m_pInterface->CheckValidation()) return;
    // The Compile functions use the first pass and its first stage without testing for them, so
    // this check has to stay ahead of them.
    if (m_pInterface->passes.empty() || m_pInterface->passes.front()->stages.empty()) return;
    const tPipelineInterfaceRepl* target = GetCustomPipelineInterface();
    if (!target) return;
    cRenderPipeline* pipeline = InstanceNamedPipeline(target->name);
    if (!pipeline) return;

    m_nMaterial = m_pInterface->state.material;
    cRenderPipelineInterface* pipelineInterface = pipeline->GetPipelineInterface();
    const auto& stages = m_pInterface->passes.front()->stages;
    const int minimum = pipelineInterface ? pipelineInterface->GetNumMinScriptTextures() : 0;
    m_pScriptParam = cRenderPipelineScriptParam::Create();
    // A target may need more slots than there are stages. With one stage and a minimum of two, two
    // slots are made, the loop fills slot 0, and slot 1 is left to the target, as in CompileSpec.
    m_pScriptParam->AllocTextures(std::max(static_cast<int>(stages.size()), minimum));
    for (size_t i = 0; i < stages.size(); ++i)
    {
        // A stage that yields no texture gets the default one, so the slot of each stage is
        // filled.
        cShaderTexture* texture = MakeScriptTexture(*stages[i]);
        m_pScriptParam->SetTexture(static_cast<int>(i),
                                   texture ? texture : FileTexture("Textures/DefaultTexture.tga"));
    }
    m_pPipeline = pipeline;
    if (!InterfaceOf(*pipeline)) return;
    // Defaults go in before the target's own values, because the Compile functions skip whatever
    // the description leaves open: a missing colour, a missing matrix, or the alpha function and
    // reference when alpha is not tested.
    if (const int count = pipelineInterface->GetNumScriptStates())
    {
        m_pScriptParam->AllocStates(count);
        pipelineInterface->SetDefaultScriptStates(m_pScriptParam);
    }
    if (const int count = pipelineInterface->GetNumScriptParams())
    {
        m_pScriptParam->AllocFunctions(count);
        pipelineInterface->SetDefaultScriptFunctions(m_pScriptParam);
    }
    CreatePipelineParam(*pipelineInterface);

    // Pairs each target name with the method that fills its states and functions. The comparison
    // is exact, including case; a name that is not listed is logged and the shader keeps the
    // defaults.
    const struct
    {
        const char* name;
        void (cShader::*compile)();
    } targets[] = {{"Prelit", &cShader::CompilePrelit}, {"Spec", &cShader::CompileSpec},
                   {"Lit", &cShader::CompileLit},       {"PrelitDP", &cShader::CompilePrelitDP},
                   {"LitDP", &cShader::CompileLitDP},   {"ParticleTank", &cShader::CompilePTank}};
    const auto found = std::find_if(std::begin(targets), std::end(targets),
                                    [&](const auto& t) { return std::strcmp(t.name, target->name) == 0; });
    if (found == std::end(targets))
        cDebugSystem::SendToLog(LOG_CHANNEL_SHADERMAN,
                                "Cannot convert shader '%s', no appropiate pipeline found!\n", GetName());
    else
        (this->*found->compile)();
    AddScriptParamFunctions();
    EvaluateParamFunctions();
}

// States 0 to 8 of the Prelit, Lit and DP targets; the frame-blend bit follows the pair.
void cShader::SetLitStates()
{
    const cShaderInterfacePass& pass = *m_pInterface->passes.front();
    const tPassBlend blend = PassBlend(pass);
    cRenderPipelineScriptParam& param = *m_pScriptParam;
    param.SetState(STATE_Z_WRITE, (pass.flags & PASS_NO_ZWRITE) ? 0 : 1);
    // Only on or off is passed on: SHADER_ALWAYS switches the test off, and the other depth
    // functions all become 1.
    param.SetState(STATE_Z_TEST, pass.depthFunction == SHADER_ALWAYS ? 0 : 1);
    param.SetState(STATE_SRC_BLEND, blend.src);
    param.SetState(STATE_DST_BLEND, blend.dst);
    param.SetState(STATE_ALPHA_TEST, blend.alphaTest ? 1 : 0);
    // Without an alpha test the function and the reference keep the target's defaults.
    if (blend.alphaTest)
    {
        param.SetState(STATE_ALPHA_FUNC, SHADER_GREATEREQUAL);
        param.SetState(STATE_ALPHA_REF, blend.alphaRef);
    }
    param.SetState(STATE_CULL, pass.culling);
    param.SetState(STATE_FOG_DISABLE, (pass.flags & PASS_NO_FOG) ? 1 : 0);
    // A destination factor other than zero lets the frame's colour into the result. The bit is
    // added with OR so that others in m_nBlend survive.
    if (blend.dst != SHADER_ZERO) m_nBlend |= SHADER_BLENDS_FRAME;
}

// Function 0 is the colour and function 1 the texture matrix; CompileLit uses the same places but
// sets no mapping source.
void cShader::CompilePrelit()
{
    const cShaderInterfaceStage& s0 = *m_pInterface->passes.front()->stages[0];
    SetLitStates();
    m_pScriptParam->SetState(STATE_MAPPING_SRC, s0.mappingSource);
    SetFunction(*m_pScriptParam, 0, StageColour(s0));
    SetFunction(*m_pScriptParam, 1, StageMatrix(s0));
}

void cShader::CompileLit()
{
    const cShaderInterfaceStage& s0 = *m_pInterface->passes.front()->stages[0];
    SetLitStates();
    SetFunction(*m_pScriptParam, 0, StageColour(s0));
    SetFunction(*m_pScriptParam, 1, StageMatrix(s0));
}

// Reads stages[1], so the first pass must have at least two stages. Functions go in pairs, colour
// then matrix: 0 and 1 for the first stage, 2 and 3 for the second.
void cShader::CompilePrelitDP()
{
    const auto& stages = m_pInterface->passes.front()->stages;
    SetLitStates();
    m_pScriptParam->SetState(STATE_STAGE_OP, stages[1]->operation);
    m_pScriptParam->SetState(STATE_MAPPING_SRC, stages[1]->mappingSource);
    SetFunction(*m_pScriptParam, 0, StageColour(*stages[0]));
    SetFunction(*m_pScriptParam, 1, StageMatrix(*stages[0]));
    SetFunction(*m_pScriptParam, 2, StageColour(*stages[1]));
    SetFunction(*m_pScriptParam, 3, StageMatrix(*stages[1]));
}

// Also needs two stages, but has only three functions: the second stage gives its matrix as
// function 2, and its colour is not used.
void cShader::CompileLitDP()
{
    const auto& stages = m_pInterface->passes.front()->stages;
    SetLitStates();
    m_pScriptParam->SetState(STATE_STAGE_OP, stages[1]->operation);
    m_pScriptParam->SetState(STATE_MAPPING_SRC, stages[1]->mappingSource);
    SetFunction(*m_pScriptParam, 0, StageColour(*stages[0]));
    SetFunction(*m_pScriptParam, 1, StageMatrix(*stages[0]));
    SetFunction(*m_pScriptParam, 2, StageMatrix(*stages[1]));
}

void cShader::CompileSpec()
{
    const cShaderInterfacePass& pass = *m_pInterface->passes.front();
    const cShaderInterfaceStage& s0 = *pass.stages[0];
    // This target has a layout of its own: state 0 is the fog switch here, not the depth write of
    // the STATE_ values.
    m_pScriptParam->SetState(0, (pass.flags & PASS_NO_FOG) ? 1 : 0);
    if (s0.colorGen)
    {
        SetFunction(*m_pScriptParam, 1, StageColour(s0));
        // Brings the shininess to the range 0 to 1: 32 gives 0.5, while 128 gives 2 and is cut to
        // 1.
        const float shininess =
            s0.colorGen->functions[cShaderInterfaceColorGen::SHININESS].CurrentValue() / 64.0f;
        SetFunction(*m_pScriptParam, 0, Constant(std::clamp(shininess, 0.0f, 1.0f)));
    }
    cShaderTexture* specular = FileTexture("Textures/specularmap.tga");
    // Clamped in both directions so that lookups at the border do not wrap round to the opposite
    // edge of the map.
    specular->SetAddressMode(0, SHADER_CLAMP);
    specular->SetAddressMode(1, SHADER_CLAMP);
    // A second stage may already have put its texture into slot 1, so that one is deleted before
    // the specular map takes its place.
    m_pScriptParam->DeleteTexture(1);
    m_pScriptParam->SetTexture(1, specular);
}

// Uses its own state numbers, 0 to 5, so the STATE_ values do not apply. Colour and texture matrix
// of the stages are not passed on.
void cShader::CompilePTank()
{
    const cShaderInterfacePass& pass = *m_pInterface->passes.front();
    const tPassBlend blend = PassBlend(pass);
    cRenderPipelineScriptParam& param = *m_pScriptParam;
    // The depth function is handed over as it is, not reduced to on or off as in SetLitStates.
    param.SetState(0, pass.depthFunction);
    param.SetState(1, (pass.flags & PASS_NO_ZWRITE) ? 0 : 1);
    // There is no separate switch for the alpha test here; a function that always passes stands
    // for no test, and the reference then keeps its default.
    param.SetState(2, blend.alphaTest ? SHADER_GREATEREQUAL : SHADER_ALWAYS);
    if (blend.alphaTest) param.SetState(3, blend.alphaRef);
    param.SetState(4, blend.src);
    param.SetState(5, blend.dst);
    if (blend.dst != SHADER_ZERO) m_nBlend |= SHADER_BLENDS_FRAME;
}
