// cShaderStage and cShaderPass: a fixed-function pass owns its texture stages, an optional colour
// generator and an optional blend; a stage owns its texture and its texture deformations. The back
// end derives from cShaderPass and turns a built pass into device states.
#pragma once

#include "quorblet/list.h"
#include "quorblet/mem_pool.h"
#include "quorblet/shader_texture.h"
#include "quorblet/shader_types.h"

class cShaderBlend;
class cShaderColorGen;
class cShaderTextureDeformation;
struct cShaderInterfaceBlend;
struct cShaderInterfaceColorGen;
struct cShaderInterfaceStage;
struct cShaderInterfaceTexture;
struct cShaderInterfaceTextureDeformation;

// Stage flags.
enum : unsigned
{
    STAGE_ALPHA_SOURCE = 0x1,
    STAGE_NO_MIPMAP = 0x2,
    STAGE_KEEP_SIZE = 0x4,
    STAGE_LIGHTMAP = 0x8,
    STAGE_DETAIL = 0x10,
    STAGE_ENV = 0x20,
};

class cShaderStage
{
    QB_POOLED_CLASS()

public:
    static cShaderStage* Create() { return new cShaderStage; }
    static void Destroy(cShaderStage*& stage);

    ~cShaderStage();
    cShaderStage(const cShaderStage&) = delete;
    cShaderStage& operator=(const cShaderStage&) = delete;

    void SetInterfaceTexture(const cShaderInterfaceTexture& description);
    cShaderTexture* GetShaderTexture() const { return m_pTexture; }
    int GetTextures() const { return m_pTexture != nullptr; }
    int GetCurrentTexture() { return m_pTexture->GetCurrentTexture(); }
    int GetNumTextures() const { return m_pTexture ? m_pTexture->GetNumTextures() : 0; }
    int GetTexture(int frame) const { return m_pTexture->GetTexture(frame); }

    void CreateTextureDeformationList();
    // Makes the deformation of the description's kind (the shader manager's projective matrix
    // replaces a texture matrix on a projective stage).
    void AddInterfaceTextureDeformation(const cShaderInterfaceTextureDeformation& description);
    void AddTextureDeformation(cShaderTextureDeformation* deformation);
    int GetNumTextureDeformation() const { return m_pDeformations ? m_pDeformations->Count() : 0; }
    cShaderTextureDeformation* GetTextureDeformation(int i) const { return (*m_pDeformations)[i]; }

    int GetOperation() const { return m_nOperation; }
    void SetOperation(int operation) { m_nOperation = operation; }
    int GetMappingSource() const { return m_nMappingSource; }
    void SetMappingSource(int source) { m_nMappingSource = source; }
    unsigned GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned flags) { m_nFlags = flags; }

private:
    cShaderStage() = default;

    cShaderTexture* m_pTexture = nullptr;
    cList<cShaderTextureDeformation*>* m_pDeformations = nullptr;
    int m_nOperation = SHADER_REPLACE;
    [[maybe_unused]] int m_nReserved = 0;
    int m_nMappingSource = SHADER_DEFAULT;
    unsigned m_nFlags = 0;
};

// Pass flags.
enum : unsigned
{
    PASS_NO_ZWRITE = 0x1,
    PASS_NO_FOG = 0x2,
    PASS_NO_MIPMAP = 0x4,
    PASS_PROJECTIVE = 0x8,
};

class cShaderPass
{
    QB_POOLED_CLASS()

public:
    using tInstanceFunction = cShaderPass* (*)();
    // The factory of the current device's passes.
    static tInstanceFunction m_pInstanceFunction;
    static cShaderPass* InstancePass() { return Create(); }
    static cShaderPass* Create() { return new cShaderPass; }

    virtual ~cShaderPass();
    cShaderPass(const cShaderPass&) = delete;
    cShaderPass& operator=(const cShaderPass&) = delete;

    virtual void Destroy() { delete this; }
    virtual void SetStates() {}
    // Called once on every built pass.
    virtual void Compile() {}

    void AddStage(cShaderStage* stage) { m_stages.Add(stage); }
    // Adds a description stage when the device can draw it in this pass with the stages already
    // there; 0 when the pass cannot take it.
    int AddInterfaceStage(const cShaderInterfaceStage& description);
    int GetNumStages() const { return m_stages.Count(); }
    cShaderStage* GetStage(int i) const { return m_stages[i]; }

    cShaderColorGen* GetColorGen() const { return m_pColorGen; }
    void SetInterfaceColorGen(const cShaderInterfaceColorGen& description);
    cShaderBlend* GetBlend() const { return m_pBlend; }
    void SetBlend(cShaderBlend* blend);
    void SetBlend(_tRenderOperation operation);
    void SetInterfaceBlend(const cShaderInterfaceBlend& description);

    int GetCulling() const { return m_nCulling; }
    void SetCulling(int culling) { m_nCulling = culling; }
    int GetDepthFunction() const { return m_nDepthFunction; }
    void SetDepthFunction(int function) { m_nDepthFunction = function; }
    unsigned GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned flags) { m_nFlags = flags; }

protected:
    cShaderPass() = default;

private:
    int m_nCulling = SHADER_CCW;
    int m_nDepthFunction = SHADER_LESSEQUAL;
    unsigned m_nFlags = 0;
    cList<cShaderStage*> m_stages{1, 1};
    cShaderColorGen* m_pColorGen = nullptr;
    cShaderBlend* m_pBlend = nullptr;
};
