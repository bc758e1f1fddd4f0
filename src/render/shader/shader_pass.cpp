// cShaderStage and cShaderPass: ownership of stages, textures, deformations, colour generators and
// blends, and their making from description records.
#include "quorblet/shader_pass.h"

#include "quorblet/shader_blend.h"
#include "quorblet/shader_color_gen.h"
#include "quorblet/shader_deformation.h"
#include "quorblet/shader_interface.h"
#include "quorblet/shader_manager.h"

cShaderPass::tInstanceFunction cShaderPass::m_pInstanceFunction = &cShaderPass::InstancePass;

// Takes the pointer by reference so that the caller's own copy becomes null; a null stage is
// accepted.
void cShaderStage::Destroy(cShaderStage*& stage)
{
    delete stage;
    stage = nullptr;
}

cShaderStage::~cShaderStage()
{
    cShaderTexture::Destroy(m_pTexture);
    if (!m_pDeformations) return;
    for (int i = 0; i < m_pDeformations->Count(); ++i)
        (*m_pDeformations)[i]->Destroy();
    delete m_pDeformations;
}

void cShaderStage::SetInterfaceTexture(const cShaderInterfaceTexture& description)
{
    // The stage owns its texture, so the earlier one is released before the pointer is
    // overwritten.
    cShaderTexture::Destroy(m_pTexture);
    m_pTexture = cShaderTexture::Create();
    m_pTexture->SetInterfaceTexture(description);
}

void cShaderStage::CreateTextureDeformationList()
{
    // Made on first use, so a stage without deformations has no list at all and the destructor has
    // to test for that.
    if (!m_pDeformations) m_pDeformations = new cList<cShaderTextureDeformation*>(1, 1);
}

void cShaderStage::AddTextureDeformation(cShaderTextureDeformation* deformation)
{
    CreateTextureDeformationList();
    m_pDeformations->Add(deformation);
}

// The stage's texture must be set first, because its custom type decides whether the projective
// matrix replaces the described one. AddInterfaceStage keeps this order.
void cShaderStage::AddInterfaceTextureDeformation(const cShaderInterfaceTextureDeformation& description)
{
    cShaderTextureDeformation* deformation = cShaderTextureDeformation::Create(description);
    // A projective stage follows the game's projective matrix, not its own parameters.
    if (deformation && deformation->GetType() == SHADER_TEXDEF_MATRIX && m_pTexture &&
        m_pTexture->GetCustomTextureType() == CUSTOM_TEXTURE_PROJECTIVE && shaderManager)
        static_cast<cShaderTextureDeformationTextureMatrix*>(deformation)
            ->SetMat(shaderManager->GetProjectiveMatrix());
    AddTextureDeformation(deformation);
}

cShaderPass::~cShaderPass()
{
    for (int i = 0; i < m_stages.Count(); ++i)
        cShaderStage::Destroy(m_stages[i]);
    cShaderColorGen::Destroy(m_pColorGen);
    cShaderBlend::Destroy(m_pBlend);
}

void cShaderPass::SetInterfaceColorGen(const cShaderInterfaceColorGen& description)
{
    cShaderColorGen::Destroy(m_pColorGen);
    m_pColorGen = cShaderColorGen::Create();
    m_pColorGen->SetInterfaceColorGen(description);
}

// The pass takes ownership of the blend and releases the one it held.
void cShaderPass::SetBlend(cShaderBlend* blend)
{
    // Without this test, setting the current blend again would destroy it and keep a pointer to
    // the freed object.
    if (blend == m_pBlend) return;
    cShaderBlend::Destroy(m_pBlend);
    m_pBlend = blend;
}

// Makes a fresh blend for the operation and leaves the release of the previous one to the overload
// above.
void cShaderPass::SetBlend(_tRenderOperation operation)
{
    cShaderBlend* blend = cShaderBlend::Create();
    blend->SetBlend(operation);
    SetBlend(blend);
}

void cShaderPass::SetInterfaceBlend(const cShaderInterfaceBlend& description)
{
    cShaderBlend* blend = cShaderBlend::Create();
    blend->SetInterfaceBlend(description);
    SetBlend(blend);
}
