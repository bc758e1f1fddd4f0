// cPertRRDX ("PertRRDX"): water surfaces and mirrors (cRSDPertRRDX) drawn with perturbed
// reflection and refraction. Per draw the surface may move with a travelling wave (once a frame),
// then one of five draws runs by what the device supports and the shader asks for: refraction
// through a copy of the screen (after a mask pass that marks the water in the frame's alpha),
// reflection of the mirrored scene the world renders into the reflection target, or the fallbacks
// of an environment image and a fixed-function base pass. Its interface lets the world render
// into the reflection target.
#pragma once

#include "render/dx/pipelines/pertrr_variant.h"
#include "render/dx/pipelines/script_inputs.h"

#include "d3d8/d3d8.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interfaces.h"
#include "quorblet/render_resources.h"

#include <vector>

class cPertRRDX;
class cRSDPertRRDX;
struct tPertRRMesh;
struct tPertRRClipOutput;
struct tShaderState;

// The world's side: render the mirrored scene into the reflection target between
// SetRenderTarget and RestoreRenderTarget.
class cPipelineInterfacePertRRDX : public cReadableInterface<cPipelineInterfacePertRR>
{
public:
    enum
    {
        REFLECT,
        REFRACT,
        PASS0_SRC_BLEND,
        PASS0_DST_BLEND,
        PASS0_ZWRITE,
        PASS0_ZTEST,
        PASS1_SRC_BLEND,
        PASS1_DST_BLEND,
        PASS1_FOG,
        PASS1_ZWRITE,
        PASS1_ZTEST
    };
    enum
    {
        P0_SCALE_U,
        P0_COLOR_A = 4,
        P0_BUMP00 = 8,
        P1_SCALE_U = 12,
        P1_COLOR_R = 16,
        P1_BUMP00 = 19,
        FRESNEL = 23,
        PERIOD,
        OOSU,
        OOSV,
        POS_AMP,
        NOR_AMP
    };

    explicit cPipelineInterfacePertRRDX(cPertRRDX* pipeline);
    ~cPipelineInterfacePertRRDX() override;
    // 1 with the reflection target current and cleared (to the fog colour when fog is on); 0 when
    // reflection is off, the target does not exist, or a reflection pass is already open.
    int SetRenderTarget() override;
    // Makes the saved target current again and clears its depth; nothing without an open pass.
    void RestoreRenderTarget() override;
    int GetReflectionSupported() override;
    int GetRefractionSupported() override;

private:
    cPertRRDX* m_pPipeline;
    cRenderTarget m_savedTarget;
    bool m_bOpen = false;
};

class cPertRRDX : public cRenderGeometryPipeline
{
public:
    static cRenderPipelineReplicator m_Replicator;
    static const char* GetClassNameA() { return "PertRRDX"; }
    static void RegisterLuaInterface(lua_State*) {}
    static void* InstanceFunction() { return new cPertRRDX; }
    ~cPertRRDX() override;
    const char* GetName() override { return GetClassNameA(); }
    void Process(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                 cRenderPipelineParam* param) override;

    // --- what the interface and the tests read ---
    bool ShadersUsable() const { return m_bShadersUsable; }
    bool ProjectedTextures() const { return m_bProjected; }
    bool HasReflectionTarget() const { return m_pReflection && m_pDepth; }
    bool HasRefractionTargets() const;
    int GetTextureSize() const { return m_nTextureSize; }
    float GetMaxPixelShaderValue() const { return m_fMaxPixelShaderValue; }
    const cRenderTarget& GetReflectionTarget() const { return m_reflectionTarget; }
    platform::IDirect3DTexture8* GetReflectionTexture() const { return m_pReflection; }
    platform::IDirect3DTexture8* GetRefractionTexture() const { return m_pRefraction; }
    // The draw the next Process would choose for these script states.
    ePertRRVariant ChooseVariant(unsigned reflect, unsigned refract) const;
    ePertRRVariant GetLastVariant() const { return m_lastVariant; }
    int GetScreenCopies() const { return m_nScreenCopies; }
    // fresnel clamped to [1 - m, m], m the device's largest pixel-shader value.
    static float ClampFresnel(float fresnel, float maxValue);
    // The largest power of two 2^n (1 <= n <= 16) not above the height; below 2 as it is.
    static int TextureSizeFor(int height);

private:
    struct tDraw;
    enum eShader
    {
        PS_PLAIN,
        VS_SCREEN,
        VS_SCREEN_CLIPPED,
        VS_ENV,
        PS_TINT_ALPHA,
        PS_TINT,
        VS_SCREEN_FRESNEL,
        VS_SCREEN_FRESNEL_CLIPPED,
        SHADER_COUNT
    };

    cPertRRDX();
    void CreateShaders();
    void CreateTargets();
    void ClearReflectionTarget();
    void AnimateWave(cRSDPertRRDX& water, const cScriptInputs& inputs);

    // --- the draws (pertrr_passes.cpp) ---
    void ProcessRefraction(const tDraw& draw);
    void ProcessRefractionReflection(const tDraw& draw);
    void ProcessReflection(const tDraw& draw);
    void ProcessBase(const tDraw& draw);
    void ProcessFixed(const tDraw& draw, bool reflect);
    void DrawAlphaMask(const tDraw& draw);
    void CopyScreenToRefraction();
    void Classify(const tDraw& draw);
    void SetConstantBlock(const tDraw& draw, bool reflectionOnly);
    void SetRefractionPassStates(const tDraw& draw);
    void SetEnvironmentPassStates(const tDraw& draw);
    void SetReflectionPassStates(const tDraw& draw);
    void SetBasePassStates(const tDraw& draw);
    void SetPixelTint(const tDraw& draw);
    void DrawEnvironment(const tDraw& draw);
    void DrawFar(const tDraw& draw, eShader shader, bool eye);
    void DrawNear(const tDraw& draw, eShader shader, bool inverse, bool fog);
    void DrawMeshes(const tDraw& draw, bool worldTransform);
    void DrawClipped(const tPertRRClipOutput& clip);
    void BindGeometry(const tDraw& draw);

    platform::DWORD m_shaders[SHADER_COUNT];
    bool m_bScreenCopyPending = false;
    bool m_bShadersUsable = false;
    bool m_bProjected = false;
    bool m_bAlphaBackBuffer = false;
    platform::IDirect3DTexture8* m_pRefraction = nullptr;
    platform::IDirect3DTexture8* m_pReflection = nullptr;
    platform::IDirect3DSurface8* m_pDepth = nullptr;
    float m_fMaxPixelShaderValue = 1.0f;
    int m_nTextureSize = 0;
    cRenderTarget m_reflectionTarget;
    // Sized to the mesh count of the draw, kept between draws.
    std::vector<int> m_nearMeshes, m_farMeshes;
    unsigned m_nCopiedFrame = ~0u;
    int m_nScreenCopies = 0;
    ePertRRVariant m_lastVariant = ePertRRVariant::BASE;
    cScriptInputReports m_reports;
};
