// cRenderDOFDX: blurs the finished frame by depth. Depth-tested screen quads write each pixel's
// blur amount (by its band between focus slices) into destination alpha; the frame with that
// alpha is drawn reduced into a 256 x 256 blur texture (with four extra taps when asked) and
// blended back over the frame by it. Needs the post-processing texture
// ("ENGINERENDERTARGETTEXTURE"); without it the pipeline draws nothing.
// The game sets the pipeline values before Process: focus distance (float at 0), blur range
// (float at 4, above 0), blur divisor (int at 8, at least 1) and multi-tap (int at 12).
#pragma once

#include "render/dx/pipelines/dof_slices.h"

#include "d3d8/d3d8.h"
#include "quorblet/render_pipeline.h"

class cSavedRenderTarget;

class cRenderDOFDX : public cRenderPipeline
{
public:
    enum
    {
        FOCUS_OFFSET = 0,
        RANGE_OFFSET = 4,
        DIVISOR_OFFSET = 8,
        MULTI_TAP_OFFSET = 12,
        VALUES_SIZE = 16
    };
    static constexpr int BLUR_SIZE = 256;
    // The texel-centre mapping needs quads of two pixels at least.
    static constexpr float MIN_EXTENT = 2.0f;

    static cRenderPipelineReplicator m_Replicator;
    static const char* GetClassNameA() { return "RenderDOFDX"; }
    static void RegisterLuaInterface(lua_State*) {}
    static void* InstanceFunction() { return new cRenderDOFDX; }

    ~cRenderDOFDX() override;
    const char* GetName() override { return GetClassNameA(); }
    void Process(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                 cRenderPipelineParam* param) override;
    void DestroyPlatformData() override;
    void Restore(unsigned char*) override;

    // True while the textures of the effect exist, and whether the frame is copied to give it
    // alpha (the tests ask).
    bool Ready() const { return m_pPost && m_pBlur && m_pAlpha; }
    bool CopiesForAlpha() const { return m_bAlphaCopy; }

private:
    struct tValues
    {
        float focus, range;
        int divisor;
        bool multiTap;
    };

    cRenderDOFDX();
    bool ReadValues(tValues& values);
    // The texture that takes the frame with alpha, at the size of the frame's target.
    bool FitAlphaTexture(platform::IDirect3DSurface8* target);
    void SetFrameStates();
    void ApplyLineShaderStates();
    bool WriteAlphaAndCopy(const tValues& values, const cSavedRenderTarget& frame,
                           const tViewportPixels& viewport);
    void WriteBlurAlpha(const tValues& values, const tViewportPixels& viewport);
    bool CopyFrameForDOF(const cSavedRenderTarget& frame, const tViewportPixels& viewport);
    bool BlurForDOF(const tValues& values, const tViewportPixels& viewport);
    void Composite(const tViewportPixels& viewport);
    void WarnOnce(bool& warned, const char* message);

    platform::IDirect3DTexture8* m_pPost = nullptr;
    // The post texture, or with a frame that lacks alpha a texture of the frame's target size that
    // holds the viewport where the frame has it, so that the frame's depth surface lines up.
    platform::IDirect3DTexture8* m_pAlpha = nullptr;
    platform::IDirect3DTexture8* m_pBlur = nullptr;
    float m_fExtentX = 0, m_fExtentY = 0; // whole texels of the blur texture drawn this frame
    bool m_bAlphaCopy = false;
    bool m_bValuesWarned = false;
    bool m_bViewportWarned = false;
    bool m_bStepWarned = false;
};

// Refers to the pipeline's registration, so that linking this keeps it: 1 when registered, else 0
// (a flag, never an address: an address does not fit an int here).
int ReplicateDOFPipeline();
