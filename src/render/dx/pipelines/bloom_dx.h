// cBloomDX: makes the bright parts of the finished frame glow. The frame is copied into the
// post-processing texture ("ENGINERENDERTARGETTEXTURE"); what exceeds a threshold colour is kept,
// four times over, at half size (A); a weighted blur of up to nine taps, packed into as many texture
// stages as the device has, runs vertically into B and horizontally back into a quarter of A, which
// is stretched over the frame, tinted by the bloom colour, and added.
// The game sets the pipeline values before Process: threshold colour (4 floats at 0), bloom colour
// (4 floats at 16) and the tap value t (int at 32, 2t + 1 taps, held to 0 ... 4).
#pragma once

#include "render/dx/pipelines/dof_bloom_frame.h"

#include "d3d8/d3d8.h"
#include "quorblet/render_pipeline.h"

class cBloomDX : public cRenderPipeline
{
public:
    enum
    {
        THRESHOLD_OFFSET = 0,
        COLOUR_OFFSET = 16,
        TAPS_OFFSET = 32,
        VALUES_SIZE = 36
    };
    static constexpr int MAX_TAP_VALUE = 4;
    // Below this viewport width or height the quarter-size blur has no inner texels.
    static constexpr int MIN_VIEWPORT = 8;

    static cRenderPipelineReplicator m_Replicator;
    static const char* GetClassNameA() { return "BloomDX"; }
    static void RegisterLuaInterface(lua_State*) {}
    static void* InstanceFunction() { return new cBloomDX; }

    ~cBloomDX() override;
    const char* GetName() override { return GetClassNameA(); }
    void Process(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                 cRenderPipelineParam* param) override;
    void DestroyPlatformData() override;
    void Restore(unsigned char*) override;

    // True while the textures of the effect exist (the tests ask). They are made for the viewport
    // and made again whenever Process finds the viewport's size changed.
    bool Ready() const { return m_pBloomA && m_pBloomB && m_pPost; }

private:
    struct tBlurSource
    {
        platform::IDirect3DTexture8* texture;
        float usedWidth, usedHeight;
    };
    struct tBlurTarget
    {
        platform::IDirect3DTexture8* texture;
        float width, height;
    };

    cBloomDX();
    // Textures A and B for a viewport of that size; false when they cannot be made.
    bool FitTextures(int width, int height);
    void ReleaseBloomTextures();
    void SetFrameStates();
    bool RunBloomChain(const tViewportPixels& viewport, platform::DWORD threshold, int taps);
    void BrightPass(platform::DWORD threshold);
    void BlurBloom(const tBlurSource& source, const tBlurTarget& target, float dx, float dy, int taps);
    void Composite(const tViewportPixels& viewport, platform::DWORD colour);
    void WarnOnce(bool& warned, const char* message);

    platform::IDirect3DTexture8* m_pPost = nullptr;
    platform::IDirect3DTexture8* m_pBloomA = nullptr;
    platform::IDirect3DTexture8* m_pBloomB = nullptr;
    platform::D3DFORMAT m_format = platform::D3DFMT_UNKNOWN; // of A and B, as the device allows it
    int m_nWidth = 0;                                        // the viewport size A and B were made for
    int m_nHeight = 0;
    bool m_bCopyFailureLogged = false;
    bool m_bViewportWarned = false;
};
