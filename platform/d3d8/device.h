// The device: draws with one GL context on the application's window. The back buffer is an
// offscreen colour texture (with the automatic depth surface) copied to the window at Present,
// which also keeps a copy as the front buffer. Targets are framebuffer objects of any colour and
// depth surfaces, so a larger depth surface can be shared by smaller targets. Screen space is
// Direct3D's: rows top first in every texture and target, pixel centres at integer coordinates
// and the top-left fill rule (GL window y is the Direct3D row, so GL's own tie-breaking on
// shared edges is the top-left rule; clip-space y is flipped in the generated programs).
// Depth runs 0 to 1 (glClipControl). States with a GL counterpart are applied as they are set;
// the rest choose the generated program (by key) or fill the vertex uniform block or the pixel
// uniforms, all brought up to date by the next draw.
#pragma once

#include "d3d8/buffers.h"
#include "d3d8/present.h"
#include "d3d8/program_cache.h"
#include "d3d8/shader_table.h"
#include "d3d8/shader_translator.h"
#include "d3d8/stream_ring.h"
#include "d3d8/surface.h"
#include "d3d8/uniform_block.h"
#include "d3d8/vertex_format.h"

#include <map>
#include <memory>

namespace platform::d3d8
{
class cDevice final : public tRefCounted<IDirect3DDevice8>
{
public:
    // D3DERR_INVALIDCALL for parameters the device cannot honour, D3DERR_NOTAVAILABLE without a
    // context (or while another device lives).
    static HRESULT Create(tWindowHandle focusWindow, const D3DPRESENT_PARAMETERS& parameters,
                          IDirect3DDevice8** device);
    ~cDevice() override;

    // --- device, presentation and targets (device.cpp) ---
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    UINT GetAvailableTextureMem() override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                      IDirect3DSwapChain8** swapChain) override;
    HRESULT Present(const tRect* source, const tRect* destination, tWindowHandle overrideWindow,
                    const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(D3DGAMMARAMP* ramp) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** depthStencil) override;
    HRESULT GetFrontBuffer(IDirect3DSurface8* destination) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;

    // --- resources (device_resources.cpp) ---
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                               IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const tRect* sourceRects, UINT count,
                      IDirect3DSurface8* destination, const tPoint* destinationPoints) override;

    // --- states (device_states.cpp) ---
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;

    // --- shaders (device_shaders.cpp) ---
    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                               DWORD usage) override;
    HRESULT DeleteVertexShader(DWORD handle) override;
    HRESULT SetVertexShaderConstant(DWORD firstRegister, const void* data, DWORD count) override;
    HRESULT GetVertexShaderConstant(DWORD firstRegister, void* data, DWORD count) override;
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT GetPixelShader(DWORD* handle) override;
    HRESULT DeletePixelShader(DWORD handle) override;
    HRESULT SetPixelShaderConstant(DWORD firstRegister, const void* data, DWORD count) override;
    HRESULT GetPixelShaderConstant(DWORD firstRegister, void* data, DWORD count) override;

    // --- geometry (device_draw.cpp) ---
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertexIndex) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                   UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, UINT stride) override;

    // Generated programs made so far (tests check the cache).
    size_t ProgramCount() const { return m_programs.Size(); }

private:
    // Transform slots kept: view, projection, eight texture matrices, four world matrices.
    enum : UINT
    {
        kViewSlot = 0,
        kProjectionSlot = 1,
        kTextureSlot = 2,
        kWorldSlot = 10,
        kTransformSlots = 14,
    };

    cDevice(std::shared_ptr<cContext> context, const D3DPRESENT_PARAMETERS& parameters);
    bool CreateSurfaces();

    // device.cpp
    static int TransformSlot(D3DTRANSFORMSTATETYPE state);
    void BindTargets();
    void ApplyViewport();

    // device_states.cpp
    void SetDefaultStates();
    void ApplyRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void ApplySamplerState(DWORD stage, D3DTEXTURESTAGESTATETYPE state);
    // Re-applies every GL state after a pass that changed them (gamma).
    void RestoreGlState();

    // device_lights.cpp
    void BuildLightingKey(tProgramKey& key) const;
    void FillLighting(tVertexUniforms& block, const D3DMATRIX& worldView, const D3DMATRIX& worldView1) const;

    // device_shaders.cpp
    // The program of the current vertex and pixel shaders (or fixed-function key).
    tProgram* FindProgram();
    tProgramKey BuildShaderProgramKey() const;
    // The vertex array of the current vertex shader or format; 0 when there is none.
    GLuint CurrentVertexArray();
    // The upload functions keep their block dirty and return false when its ring refused it.
    bool UploadVertexConstants();
    // Copies a uniform block into its ring and binds it at that binding point; false when the
    // ring has no store to copy into.
    static bool PushUniforms(cStreamRing& ring, GLuint binding, const void* data, UINT bytes);

    // device_draw.cpp
    tProgramKey BuildProgramKey();
    void FillStageOperations(DWORD stage, tStageKey& stageKey) const;
    // Brings program, vertex array and transforms up to date; false when nothing can be drawn.
    bool PrepareDraw();
    bool UploadVertexValues();
    void FillPixelValues();
    // Gives the current program the pixel values and constants it has not seen.
    void GivePixelValues();
    void BindVertices(GLuint buffer, GLintptr offset, UINT stride);
    void BindIndices(GLuint buffer);

    std::shared_ptr<cContext> m_context;
    D3DPRESENT_PARAMETERS m_parameters;
    D3DDISPLAYMODE m_fullScreenMode{};
    cRef<cSurface> m_backBuffer;
    cRef<cSurface> m_autoDepth;
    cRef<cSurface> m_frontBuffer;
    cRef<cSurface> m_renderTarget;
    cRef<cSurface> m_depthStencil;
    cGammaPass m_gamma;
    bool m_inScene = false;

    D3DVIEWPORT8 m_viewport{};
    D3DMATRIX m_transforms[kTransformSlots];
    tVertexUniforms m_vertexValues{};
    tPixelUniforms m_pixelValues{};
    bool m_vertexValuesDirty = true;      // transforms, viewport, fog range, lights or material changed
    bool m_pixelValuesDirty = true;       // texture factor, alpha reference, fog colour or bump values did
    unsigned m_pixelValuesVersion = 1;    // counts refills of m_pixelValues
    unsigned m_pixelConstantsVersion = 1; // counts changes of the pixel shader constants

    DWORD m_renderStates[D3DRS_COUNT] = {};
    DWORD m_stageStates[D3D_MAX_TEXTURE_STAGES][D3DTSS_COUNT] = {};
    cRef<IDirect3DBaseTexture8> m_textures[D3D_MAX_TEXTURE_STAGES];
    GLuint m_samplers[D3D_MAX_TEXTURE_STAGES] = {};

    // Lights of any index, each the platform's light (white, directional, along +z) until set; at
    // most kLitLights enabled at once, lighting in index order.
    struct tLight
    {
        D3DLIGHT8 light{D3DLIGHT_DIRECTIONAL, {1, 1, 1, 0}, {}, {}, {}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, 0};
        bool enabled = false;
    };
    std::map<DWORD, tLight> m_lights;
    UINT m_enabledLights = 0;
    // The enabled lights in index order, in the lighting program's slots.
    std::vector<const D3DLIGHT8*> LitLights() const;
    D3DMATERIAL8 m_material{};

    DWORD m_fvf = 0; // the vertex shader: a format code, or a shader handle (odd)
    DWORD m_pixelShader = 0;
    cShaderTable m_shaders;
    tShaderConstants m_constants{};
    bool m_vertexConstantsDirty = true;
    cRef<cVertexBuffer> m_stream;
    UINT m_streamStride = 0;
    cRef<cIndexBuffer> m_indices;
    UINT m_baseVertexIndex = 0;

    cProgramCache m_programs;
    cVertexArrays m_vertexArrays;
    cStreamRing m_ring;
    // Every changed uniform block goes to a new place, so no upload waits; one ring per binding,
    // as a ring starting over drops its old store (and any binding to it).
    cStreamRing m_vertexValueRing;
    cStreamRing m_vertexConstantRing;
    bool m_programDirty = true;
    tProgram* m_program = nullptr;
    GLuint m_vertexArray = 0;
    GLuint m_boundBuffer = ~0u;
    GLintptr m_boundOffset = -1;
    UINT m_boundStride = 0;
    GLuint m_boundIndexBuffer = ~0u;
};
} // namespace platform::d3d8
