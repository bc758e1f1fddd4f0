// Per-shader queries and the colours the game sets on shaders: the material colour and the
// plain diffuse values of the passes' colour generators.
#include "quorblet/debug_system.h"
#include "quorblet/shader.h"
#include "quorblet/shader_color_gen.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_pass.h"

namespace
{
// Position of alpha in a colour generator's diffuse values, which run alpha, red, green, blue.
constexpr int kAlpha = 0;

void SetDiffuseValues(cShaderColorGen& colour, float a, float r, float g, float b)
{
    const float values[4] = {a, r, g, b};
    for (int i = 0; i < 4; ++i)
        colour.SetDiffuseValue(i, values[i]);
}
} // namespace

// The index must hold a shader, as in the other one-line queries below.
const char* cShaderManager::GetShaderName(int index) const
{
    return GetShader(index)->GetName();
}

unsigned cShaderManager::GetBlend(int index) const
{
    return GetShader(index)->GetBlend();
}

int cShaderManager::CastShadows(int index) const
{
    // The flag forbids shadows, so the result is 1 when it is not set.
    return (GetShader(index)->GetFlags() & SHADER_FLAG_NO_SHADOW) == 0;
}

int cShaderManager::UseLightMap(int index) const
{
    return (GetShader(index)->GetFlags() & SHADER_FLAG_LIGHTMAP) != 0;
}

const tColor& cShaderManager::GetMatDiffuse(int index) const
{
    return GetShader(index)->GetMatColor();
}

void cShaderManager::ReverseCulling()
{
    cShader::m_bReverseCulling = !cShader::m_bReverseCulling;
}

int cShaderManager::GetReverseCulling() const
{
    return cShader::m_bReverseCulling;
}

// Lists the occupied slots with their reference counts, then the separately kept total. Copies
// made for a source appear as entries of their own.
void cShaderManager::FastReport() const
{
    for (int i = 0; i < m_pShaders->Count(); ++i)
        if (const cShader* shader = (*m_pShaders)[i])
            cDebugSystem::SendToLog(0, "Shader Name \"'%s'\". Reference %d\n", shader->GetName(),
                                    shader->GetRef());
    cDebugSystem::SendToLog(0, "Shaders count %d\n", m_nShaders);
}

// Returns null for an empty slot or a pass number out of range, so callers can try each group
// without knowing how many passes it has. The group number itself is not checked.
cShaderPass* cShaderManager::FindPass(int index, int group, int pass) const
{
    const cShader* shader = GetShader(index);
    return shader && pass >= 0 && pass < shader->GetNumPasses(group) ? shader->GetPass(group, pass) : nullptr;
}

void cShaderManager::SetDiffuse(int index, const tColor& colour)
{
    cShader* shader = GetShader(index);
    shader->SetMatColor(colour);
    // A shader with a render pipeline takes only the material colour; its passes are left as they
    // are.
    if (shader->GetRenderPipeline()) return;
    for (int i = 0; i < shader->GetNumPasses(); ++i)
        if (cShaderColorGen* generator = shader->GetPass(i)->GetColorGen())
            SetDiffuseValues(*generator, colour.a, colour.r, colour.g, colour.b);
}

void cShaderManager::SetDiffuse(int index, int pass, float a, float r, float g, float b)
{
    // The colour is given here as red, green, blue, alpha, while the parameters and the diffuse
    // values start with alpha.
    GetShader(index)->SetMatColor({r, g, b, a});
    for (int group = 0; group < cShader::DRAWING_GROUPS; ++group)
        if (cShaderPass* found = FindPass(index, group, pass))
            if (cShaderColorGen* generator = found->GetColorGen()) SetDiffuseValues(*generator, a, r, g, b);
}

// Reads drawing group 1 only. If the pass or its colour generator is missing, the outputs keep
// their values, so the caller should set them beforehand.
void cShaderManager::GetDiffuse(int index, int pass, float& a, float& r, float& g, float& b) const
{
    const cShaderPass* found = FindPass(index, 1, pass);
    const cShaderColorGen* generator = found ? found->GetColorGen() : nullptr;
    if (!generator) return;
    float* outputs[4] = {&a, &r, &g, &b};
    for (int i = 0; i < 4; ++i)
        *outputs[i] = generator->GetDiffuseValue(i);
}

// Changes alpha in the material colour and, unless the shader has a pipeline, in the given pass of
// each drawing group. Red, green and blue stay as they were.
void cShaderManager::SetAlpha(int index, float alpha, int pass)
{
    cShader* shader = GetShader(index);
    shader->SetMatColorAlpha(alpha);
    if (shader->GetRenderPipeline()) return;
    for (int group = 0; group < cShader::DRAWING_GROUPS; ++group)
        if (cShaderPass* found = FindPass(index, group, pass))
            if (cShaderColorGen* generator = found->GetColorGen()) generator->SetDiffuseValue(kAlpha, alpha);
}

// Reads group 1 like GetDiffuse, but falls back to 1, fully opaque, when there is no generator to
// ask. The alpha of the material colour is not consulted.
float cShaderManager::GetAlpha(int index, int pass) const
{
    const cShaderPass* found = FindPass(index, 1, pass);
    const cShaderColorGen* generator = found ? found->GetColorGen() : nullptr;
    return generator ? generator->GetDiffuseValue(kAlpha) : 1.0f;
}
