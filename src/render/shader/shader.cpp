// cShader: statics, ownership of passes, pipeline objects and the vertex deformation, and its
// destruction.
#include "quorblet/shader.h"

#include "quorblet/render_pipeline_manager.h"
#include "quorblet/render_pipeline_param.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader_deformation.h"
#include "quorblet/shader_function.h"
#include "quorblet/shader_interface.h"
#include "quorblet/shader_pass.h"
#include "quorblet/texture_manager.h"

// Ties together what one shader holds: passes by drawing group, a shared pipeline with its two
// parameter objects, an optional vertex deformation and the script interface. SetDrawingGroup
// selects a group, SetPass applies the states of a pass, ApplyParam brings the parameter functions
// up to date and Deform runs the deformation. The typed getters forward to the pipeline's
// parameter block and give a default value when there is none.
cShaderFunctionManager* cShader::m_pFunctionManager = nullptr;
cShader::tInstanceFunction cShader::m_pInstanceFunction = &cShader::InstanceShader;
int cShader::m_bLoadTexture = 1;
int cShader::m_bForcePipelines = 0;
int cShader::m_bReverseCulling = 0;

cShader::cShader() : m_pInterface(std::make_unique<cShaderInterfaceScript>()) {}

cShader::~cShader()
{
    DestroyInterfaceScript();
    cShaderVertexDeformation::Destroy(m_pVertexDeformation);
    // The slots hold the light map of the last draw, which this shader never loaded.
    if (m_pLightMapSlots)
    {
        // The slots are written through pointers, so this has to come before the objects that
        // contain them are destroyed.
        for (int i = 0; i < m_pLightMapSlots->Count(); ++i)
            *(*m_pLightMapSlots)[i] = TEXTURE_NONE_INDEX;
        delete m_pLightMapSlots;
    }
    delete m_pParamFunctions; // the functions belong to the stages and pipeline parameters
    delete m_pParam2Functions;
    for (cList<cShaderPass*>& passes : m_passes)
        for (int i = 0; i < passes.Count(); ++i)
            passes[i]->Destroy();
    // Gives one reference back; other shaders may go on using the same instance.
    if (m_pPipeline && renderPipelineManager) renderPipelineManager->DeletePipeline(m_pPipeline);
    // Its destructor releases the functions through m_pFunctionManager, so that manager must
    // outlive the shaders.
    cRenderPipelineScriptParam::Destroy(m_pScriptParam);
    cRenderPipelineParam::Destroy(m_pParam);
}

void cShader::DestroyInterfaceScript()
{
    m_pInterface.reset();
}

unsigned char* cShader::GetRenderPipelineMemZone(int offset) const
{
    return m_pParam ? m_pParam->GetMemZone(offset) : nullptr;
}

float cShader::GetRenderPipelineValueFloat(int offset) const
{
    return m_pParam ? m_pParam->GetValueFloat(offset) : 0.0f;
}

int cShader::GetRenderPipelineValueInt(int offset) const
{
    return m_pParam ? m_pParam->GetValueInt(offset) : 0;
}

tVect3 cShader::GetRenderPipelineValueTVect3(int offset) const
{
    return m_pParam ? m_pParam->GetValueTVect3(offset) : tVect3{};
}

tColor cShader::GetRenderPipelineValueTColor(int offset) const
{
    return m_pParam ? m_pParam->GetValueTColor(offset) : tColor{};
}

m3x3 cShader::GetRenderPipelineValueM3x3(int offset) const
{
    return m_pParam ? m_pParam->GetValueM3x3(offset) : m3x3{};
}

m4x4 cShader::GetRenderPipelineValueM4x4(int offset) const
{
    return m_pParam ? m_pParam->GetValueM4x4(offset) : m4x4{};
}

void* cShader::GetRenderPipelineValuePVOID(int offset) const
{
    return m_pParam ? m_pParam->GetValuePVOID(offset) : nullptr;
}

tAABB* cShader::GetRenderPipelineValuePTAABB(int offset) const
{
    return m_pParam ? m_pParam->GetValuePTAABB(offset) : nullptr;
}

m3x3* cShader::GetRenderPipelineValuePM3x3(int offset) const
{
    return m_pParam ? m_pParam->GetValuePM3x3(offset) : nullptr;
}

m4x4* cShader::GetRenderPipelineValuePM4x4(int offset) const
{
    return m_pParam ? m_pParam->GetValuePM4x4(offset) : nullptr;
}

void cShader::AddPass(int group, cShaderPass* pass)
{
    // A pass with a group out of range is not stored, so the caller keeps it.
    if (group < 0 || group >= DRAWING_GROUPS) return;
    m_passes[group].Add(pass);
}

void cShader::SetDrawingGroup(unsigned group)
{
    // A negative value converted to unsigned is large and is refused here too; the previous group
    // stays selected.
    if (group >= DRAWING_GROUPS) return;
    m_nDrawingGroup = static_cast<uint16_t>(group);
    m_pCurrentPasses = &m_passes[group];
}

void cShader::SetVertexDeformation(cShaderVertexDeformation* deformation)
{
    // Setting the deformation already held would otherwise destroy it and keep its dangling
    // pointer. Null removes the current one.
    if (deformation == m_pVertexDeformation) return;
    cShaderVertexDeformation::Destroy(m_pVertexDeformation);
    m_pVertexDeformation = deformation;
}

void cShader::SetInterfaceVertexDeformation(const cShaderInterfaceVertexDeformation& description)
{
    cShaderVertexDeformation* deformation = cShaderVertexDeformation::Create();
    deformation->SetInterfaceVertexDeformation(description);
    SetVertexDeformation(deformation);
}

// If two shaders share a function and the other last evaluated it with 2 while this one has 1, the
// test finds 2 != 1 and evaluates it again. Call this after the last parameter change and before
// the functions' values are used.
void cShader::ApplyParam()
{
    // Shared functions keep the value of whichever shader evaluated them last.
    for (int i = 0; i < GetNumParamFunctions(); ++i)
        if (GetParamFunction(i)->GetParam() != m_state.param) GetParamFunction(i)->Evaluate(m_state.param);
    for (int i = 0; i < GetNumParam2Functions(); ++i)
        if (GetParam2Function(i)->GetParam() != m_state.param2)
            GetParam2Function(i)->Evaluate(m_state.param2);
}

void cShader::Deform(const tVect3* positions, const tVect3* normals, const tVect2* uvs, tVect3* outPositions,
                     tVect3* outNormals, int stride, int count)
{
    // Without a deformation the output arrays are left untouched, not filled with a copy of the
    // input.
    if (m_pVertexDeformation)
        m_pVertexDeformation->Deform(positions, normals, uvs, outPositions, outNormals, stride, count);
}

void cShader::SetPass(int index)
{
    // The index must name an existing pass, since the result of GetPass is used directly.
    GetPass(index)->SetStates();
}
