// cShader: how a surface is drawn: either two lists of fixed-function passes (drawing group 0
// leaves out light-map stages, group 1 holds them all) or one render pipeline with its script
// parameters and parameter block; plus shader-wide values, the vertex deformation and the
// light-map slots. It owns everything it holds (functions and textures by reference) and is made
// through m_pInstanceFunction so that a back end's class is created.
#pragma once

#include "quorblet/box.h"
#include "quorblet/list.h"
#include "quorblet/matrix.h"
#include "quorblet/mem_pool.h"
#include "quorblet/render_color.h"
#include "quorblet/shader_types.h"

#include <memory>
#include <string>

class cRenderPipeline;
class cRenderPipelineParam;
class cRenderPipelineScriptParam;
class cRenderTarget;
class cShaderFunction;
class cShaderFunctionManager;
class cShaderPass;
class cShaderTexture;
class cShaderVertexDeformation;
class cRenderPipelineInterface;
struct cShaderInterfacePass;
struct cShaderInterfaceStage;
struct tPipelineInterfaceRepl;
struct cShaderInterfaceScript;
struct cShaderInterfaceVertexDeformation;

// Shader flags beyond the description's state flags.
enum : unsigned
{
    SHADER_FLAG_LIGHTMAP = 0x1,
    SHADER_FLAG_NO_SHADOW = 0x2,
    SHADER_FLAG_BSP_COPY = 0x8,
    SHADER_FLAG_TARGET = 0x10,
    SHADER_FLAG_CUBE = 0x20,
    SHADER_FLAG_DEFORMS = 0x40,
};

// Shader blend bits.
enum : unsigned
{
    SHADER_BLENDS_FRAME = 0x1,
    SHADER_BLENDS_ALPHA_TEST = 0x2,
    SHADER_BLENDS_ALPHA_TEXTURE = 0x8,
};

// The run of per-draw values that pipelines receive.
struct tShaderState
{
    float param = 0.0f;
    float param2 = 0.0f;
    int lightMap = -1;
    tColor matColor = {1.0f, 1.0f, 1.0f, 1.0f};
};

class cShader
{
    QB_POOLED_CLASS()

public:
    using tInstanceFunction = cShader* (*)();
    static constexpr int DRAWING_GROUPS = 2;

    // Set by the shader manager while it exists; null otherwise.
    static cShaderFunctionManager* m_pFunctionManager;
    static tInstanceFunction m_pInstanceFunction;
    // When 0, compilation loads no textures and builds nothing.
    static int m_bLoadTexture;
    static int m_bForcePipelines;
    static int m_bReverseCulling;

    static cShader* InstanceShader() { return Create(); }
    static cShader* Create() { return new cShader; }
    static cShaderFunctionManager* GetFunctionManager() { return m_pFunctionManager; }
    static void SetFunctionManager(cShaderFunctionManager* manager) { m_pFunctionManager = manager; }

    virtual ~cShader();
    cShader(const cShader&) = delete;
    cShader& operator=(const cShader&) = delete;

    virtual void Destroy() { delete this; }
    virtual void SetStates() {}
    // Copies the shader-wide values of the description and marks light-map stages.
    virtual void ProcessInterfaceStates();
    // Builds the passes or the pipeline from the description, then destroys it. Blend bits come
    // from what was built, so they always agree with the passes.
    virtual void Compile();
    // The interface record of the pipeline the description names, or of the built-in pipeline a
    // fixed-function description converts to; null when none fits.
    virtual const tPipelineInterfaceRepl* GetCustomPipelineInterface();
    // Draws a fixed-function description through the built-in pipeline that fits it.
    virtual void ConvertToCustomPipeline();
    // Fill the script states and parameters of the conversion targets from the first pass.
    virtual void CompilePrelit();
    virtual void CompileSpec();
    virtual void CompileLit();
    virtual void CompilePrelitDP();
    virtual void CompileLitDP();
    virtual void CompilePTank();
    // The device-reset block: the diffuse values the game set on passes with plain colours.
    virtual unsigned GetPrecacheSize();
    virtual void Precache(unsigned char* block);
    virtual void Restore(const unsigned char* block);
    // Re-evaluates the parameter functions last evaluated with other parameters than this shader's.
    void ApplyParam();
    // Sets the device states of pass index of the current list.
    void SetPass(int index);
    // Displaces vertices by the vertex deformation, when there is one.
    void Deform(const tVect3* positions, const tVect3* normals, const tVect2* uvs, tVect3* outPositions,
                tVect3* outNormals, int stride, int count);

    // --- names and references ---
    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name) { m_name = name ? name : ""; }
    // The Lua function that describes the shader: the script name when one is set, else the name.
    const char* GetScript() const { return m_script.empty() ? GetName() : m_script.c_str(); }
    void SetScript(const char* script) { m_script = script ? script : ""; }
    int AddRef() { return ++m_nRef; }
    int DecRef() { return --m_nRef; }
    int GetRef() const { return m_nRef; }
    int GetDuplicateModelShader() const { return m_nDuplicate; }
    void SetDuplicateModelShader(int index) { m_nDuplicate = index; }

    // --- pipeline ---
    cRenderPipeline* GetRenderPipeline() const { return m_pPipeline; }
    cRenderPipelineScriptParam* GetRenderPipelineScriptParam() const { return m_pScriptParam; }
    // Values are read and written through the block (null for shaders without one).
    cRenderPipelineParam* GetRenderPipelineParam() const { return m_pParam; }
    unsigned char* GetRenderPipelineMemZone(int offset) const;
    // Typed values of the parameter block at byte offsets the pipeline's interface defines; a
    // shader without a block ignores writes and reads zero.
    template <class T> void SetRenderPipelineValue(int offset, const T& value);
    float GetRenderPipelineValueFloat(int offset) const;
    int GetRenderPipelineValueInt(int offset) const;
    tVect3 GetRenderPipelineValueTVect3(int offset) const;
    tColor GetRenderPipelineValueTColor(int offset) const;
    m3x3 GetRenderPipelineValueM3x3(int offset) const;
    m4x4 GetRenderPipelineValueM4x4(int offset) const;
    void* GetRenderPipelineValuePVOID(int offset) const;
    tAABB* GetRenderPipelineValuePTAABB(int offset) const;
    m3x3* GetRenderPipelineValuePM3x3(int offset) const;
    m4x4* GetRenderPipelineValuePM4x4(int offset) const;

    // --- description ---
    cShaderInterfaceScript* GetInterfaceScript() const { return m_pInterface.get(); }
    void DestroyInterfaceScript();

    // --- per-draw state ---
    tShaderState& GetState() { return m_state; }
    float GetParam() const { return m_state.param; }
    void SetParam(float value) { m_state.param = value; }
    float GetParam2() const { return m_state.param2; }
    void SetParam2(float value) { m_state.param2 = value; }
    int GetNumLightMap() const { return m_state.lightMap; }
    void SetLightMap(int lightMap) { m_state.lightMap = lightMap; }
    const tColor& GetMatColor() const { return m_state.matColor; }
    void SetMatColor(const tColor& color) { m_state.matColor = color; }
    void SetMatColorAlpha(float alpha) { m_state.matColor.a = alpha; }

    // --- shader-wide values ---
    unsigned GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned flags) { m_nFlags = flags; }
    int GetLightMap() const { return (m_nFlags & SHADER_FLAG_LIGHTMAP) != 0; }
    unsigned GetBlend() const { return m_nBlend; }
    void SetBlend(unsigned blend) { m_nBlend = blend; }
    unsigned GetUserFlags() const { return m_nUserFlags; }
    void SetUserFlags(unsigned flags) { m_nUserFlags = flags; }
    int GetMaterial() const { return m_nMaterial; }
    void SetMaterial(int material) { m_nMaterial = material; }
    int GetBufferType() const { return m_nBufferType; }
    void SetBufferType(int type) { m_nBufferType = type; }
    float GetTessSize() const { return m_fTessSize; }
    void SetTessSize(float size) { m_fTessSize = size; }
    int GetGeometryCompileMethod() const { return m_nGeometryCompileMethod; }
    void SetGeomtryCompileMethod(int method) { m_nGeometryCompileMethod = method; }
    int GetCompiled() const { return m_bCompiled; }

    // --- passes ---
    void AddPass(int group, cShaderPass* pass);
    int GetNumPasses(int group) const { return m_passes[group].Count(); }
    cShaderPass* GetPass(int group, int i) const { return m_passes[group][i]; }
    int GetNumPasses() const { return m_pCurrentPasses->Count(); }
    cShaderPass* GetPass(int i) const { return (*m_pCurrentPasses)[i]; }
    unsigned GetDrawingGroup() const { return m_nDrawingGroup; }
    void SetDrawingGroup(unsigned group);
    unsigned GetDrawPassMask() const { return m_nDrawPassMask; }
    void SetDrawPassMask(unsigned mask) { m_nDrawPassMask = static_cast<uint16_t>(mask); }

    // --- deformation, light-map slots, parameter functions, target ---
    cShaderVertexDeformation* GetVertexDeformation() const { return m_pVertexDeformation; }
    void SetVertexDeformation(cShaderVertexDeformation* deformation);
    void SetInterfaceVertexDeformation(const cShaderInterfaceVertexDeformation& description);
    int GetNumLightMapTextures() const { return m_pLightMapSlots ? m_pLightMapSlots->Count() : 0; }
    int* GetLightMapTexture(int i) const { return (*m_pLightMapSlots)[i]; }
    int GetParamFunctions() const { return m_pParamFunctions != nullptr; }
    int GetNumParamFunctions() const { return m_pParamFunctions ? m_pParamFunctions->Count() : 0; }
    cShaderFunction* GetParamFunction(int i) const { return (*m_pParamFunctions)[i]; }
    int GetParam2Functions() const { return m_pParam2Functions != nullptr; }
    int GetNumParam2Functions() const { return m_pParam2Functions ? m_pParam2Functions->Count() : 0; }
    cShaderFunction* GetParam2Function(int i) const { return (*m_pParam2Functions)[i]; }
    cRenderTarget* GetRenderTarget() const { return m_pRenderTarget; }

protected:
    cShader();

    void CompileFixedPipeline();
    void CompileCustomPipeline();
    // Instances the pipeline of the name; logs and gives null when there is none.
    cRenderPipeline* InstanceNamedPipeline(const char* name);
    // The pipeline's interface; logs a warning and gives null when it has none.
    static cRenderPipelineInterface* InterfaceOf(cRenderPipeline& pipeline);
    // A script texture from a description stage's texture; null when the stage has none.
    cShaderTexture* MakeScriptTexture(const cShaderInterfaceStage& stage);
    // Notes a render-target or cube-map texture among the texture's frames.
    void NoteTextureKinds(const cShaderTexture& texture);
    // Records the script parameters' functions and textures' index functions.
    void AddScriptParamFunctions();
    void EvaluateParamFunctions();
    // The parameter block of the pipeline's interface, when it asks for one.
    void CreatePipelineParam(cRenderPipelineInterface& pipelineInterface);
    // States 0 to 8 of the Prelit, Lit and DP conversions, from the first pass.
    void SetLitStates();
    // Builds the device passes of one description pass in one drawing group.
    void AddInterfacePass(int group, const cShaderInterfacePass& description, unsigned skipMask);
    // Records the functions that follow the shader's parameters.
    void AddParamFunction(cShaderFunction* function);
    void AddLightMapStage();
    void ScanTextures();
    void CollectParamFunctions();
    void DeriveBlend();

    std::string m_name;
    std::string m_script;
    int m_nRef = 1;
    int m_nDuplicate = -1;
    cRenderPipeline* m_pPipeline = nullptr;
    cRenderPipelineScriptParam* m_pScriptParam = nullptr;
    cRenderPipelineParam* m_pParam = nullptr;
    std::unique_ptr<cShaderInterfaceScript> m_pInterface;
    tShaderState m_state;
    unsigned m_nFlags = 0;
    unsigned m_nBlend = 0;
    unsigned m_nUserFlags = 0;
    int m_nMaterial = 0;
    int m_nBufferType = SHADER_BSP;
    float m_fTessSize = 0.0f;
    int m_nGeometryCompileMethod = RW_METHOD_PREPROCESS_IGNORE_WINDING_TRISTRIP;
    int m_bCompiled = 0;
    cList<cShaderPass*> m_passes[DRAWING_GROUPS] = {cList<cShaderPass*>(1, 1), cList<cShaderPass*>(1, 1)};
    uint16_t m_nDrawingGroup = 1;
    uint16_t m_nDrawPassMask = 0xFFFF;
    cList<cShaderPass*>* m_pCurrentPasses = &m_passes[1];
    cShaderVertexDeformation* m_pVertexDeformation = nullptr;
    cList<int*>* m_pLightMapSlots = nullptr;
    cList<cShaderFunction*>* m_pParamFunctions = nullptr;
    cList<cShaderFunction*>* m_pParam2Functions = nullptr;
    cRenderTarget* m_pRenderTarget = nullptr;
};

#include "quorblet/render_pipeline_param.h"

template <class T> void cShader::SetRenderPipelineValue(int offset, const T& value)
{
    if (m_pParam) m_pParam->SetValue(offset, value);
}
