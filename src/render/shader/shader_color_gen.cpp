// cShaderColorGen: the colour functions of a pass, folded into plain values when all constant.
#include "quorblet/shader_color_gen.h"

#include "quorblet/shader_function.h"
#include "quorblet/shader_interface.h"
#include "render/shader/shader_release.h"

void cShaderColorGen::Destroy(cShaderColorGen*& colorGen)
{
    delete colorGen;
    colorGen = nullptr;
}

cShaderColorGen::~cShaderColorGen()
{
    ReleaseAll();
}

void cShaderColorGen::ReleaseAll()
{
    for (cShaderFunction*& f : m_pDiffuse)
        ReleaseShaderFunction(f);
    for (int i = 0; i < 3; ++i)
    {
        ReleaseShaderFunction(m_pSpecular[i]);
        ReleaseShaderFunction(m_pEmissive[i]);
    }
    ReleaseShaderFunction(m_pShininess);
}

void cShaderColorGen::SetInterfaceColorGen(const cShaderInterfaceColorGen& description)
{
    using D = cShaderInterfaceColorGen;
    // The old functions must go first, since the pointers are overwritten below and nothing else
    // here would release them.
    ReleaseAll();
    m_nType = description.kind;
    for (int i = 0; i < 4; ++i)
        m_pDiffuse[i] = description.functions[D::DIFFUSE + i].CreateFunction();
    for (int i = 0; i < 3; ++i)
    {
        m_pSpecular[i] = description.functions[D::SPECULAR + i].CreateFunction();
        m_pEmissive[i] = description.functions[D::EMISSIVE + i].CreateFunction();
    }
    m_pShininess = description.functions[D::SHININESS].CreateFunction();

    // Folding is all or nothing: one missing or non-constant diffuse function keeps all four as
    // functions. With constants 1, 0.5, 0 and 1, m_diffuseValues receives those numbers and
    // m_nUserDiffuse becomes 1. Specular, emissive and shininess stay functions even when
    // constant.
    bool allConstant = true;
    for (cShaderFunction* f : m_pDiffuse)
        allConstant = allConstant && f && f->GetType() == SHADER_FUNCTION_CONSTANT;
    m_nUserDiffuse = allConstant ? 1 : 0;
    if (!allConstant) return;
    for (int i = 0; i < 4; ++i)
    {
        // The value has to be read before the release. Afterwards the diffuse colour lives in
        // m_diffuseValues alone, so readers must look at m_nUserDiffuse first.
        m_diffuseValues[i] = m_pDiffuse[i]->GetValue();
        ReleaseShaderFunction(m_pDiffuse[i]);
    }
}
