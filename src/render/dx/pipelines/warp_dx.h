// cWarpDX: draws warp geometry (cRSDWarpDX) by sampling a copy of the frame at each pixel's own
// screen position, displaced either per vertex (the warp vector through "dudv_mat", in the warp
// vertex program) or per pixel (a du/dv texture through "dsdt_mat" with bump mapping). The frame is
// copied at most once per frame, before its first warp surface. Needs the post-processing target
// ("ENGINERENDERTARGETTEXTURE"); without it, or without its program, it draws nothing.
#pragma once

#include "render/dx/pipelines/script_inputs.h"

#include "d3d8/d3d8.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interfaces.h"

#include <functional>

class cRSDWarpDX;
struct tShaderState;

// The Warp interface whose du/dv texture loads only when the bump path can use it.
class cPipelineInterfaceWarpDX : public cReadableInterface<cPipelineInterfaceWarp>
{
public:
    enum
    {
        USE_DSDT,
        SRC_BLEND,
        DST_BLEND,
        Z_TEST,
        Z_WRITE,
        CULL
    };
    enum
    {
        COLOR,
        DSDT_MAT,
        DUDV_MAT
    };
    explicit cPipelineInterfaceWarpDX(bool bumpAvailable) : m_bBump(bumpAvailable) {}
    unsigned GetTexturesLoadMask(cRenderPipelineScriptParam* scriptParam) override;

private:
    bool m_bBump;
};

class cWarpDX : public cRenderPipeline
{
public:
    static cRenderPipelineReplicator m_Replicator;
    static const char* GetClassNameA() { return "WarpDX"; }
    static void RegisterLuaInterface(lua_State*) {}
    static void* InstanceFunction() { return new cWarpDX; }

    ~cWarpDX() override;
    const char* GetName() override { return GetClassNameA(); }
    void Process(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                 cRenderPipelineParam* param) override;
    void DestroyPlatformData() override;
    void Restore(unsigned char*) override;

    // Frame copies made so far (the tests count them).
    int GetScreenCopies() const { return m_nCopies; }

private:
    static constexpr platform::DWORD NO_SHADER = 0;
    static constexpr platform::DWORD FAILED_SHADER = platform::DWORD(-1);

    cWarpDX();
    void CopyScreenOncePerFrame();
    void SetStates(const cScriptInputs& inputs, const tShaderState* state);
    void DrawBumped(const cRSDWarpDX& warp, const cScriptInputs& inputs,
                    platform::IDirect3DBaseTexture8* dudv);
    void DrawWarped(const cRSDWarpDX& warp, const cScriptInputs& inputs);
    // Every mesh of a visible bone, after useBone has been given the bone's matrix.
    void DrawMeshes(const cRSDWarpDX& warp, const std::function<void(const platform::D3DMATRIX&)>& useBone);
    cPipelineInterfaceWarpDX& Interface() const;

    platform::IDirect3DTexture8* m_pScreen = nullptr;
    platform::IDirect3DSurface8* m_pScreenSurface = nullptr;
    platform::DWORD m_vertexShader = NO_SHADER;
    unsigned m_nCopiedFrame = ~0u;
    int m_nCopies = 0;
    bool m_bBump;
    bool m_bSoftware;
    cScriptInputReports m_reports;
};
