// cRenderDX: the render device of renderer type 1, the Direct3D 8 implementation of cRender. One
// device per process, reached by every part of the back end through the statics m_d3d and
// m_d3dd (null while no device exists). Every cached device state goes through the state cache.
// Init may follow Close again (a suspend, a reset); the managed resources belong to the device.
#pragma once

#include "d3d8/d3d8.h"
#include "quorblet/render.h"
#include "quorblet/render_item_desc.h"

#include <set>
#include <string>

class cRenderBufferDX;
class cShader;

class cRenderDX : public cRender
{
public:
    using cRender::BeginFrame;
    using cRender::CreateBuffer;
    using cRender::CreateIndexBuffer;
    using cRender::CreateParticleTank;
    using cRender::CreateTarget;
    using cRender::CreateVertexBuffer;
    using cRender::CreateZBuffer;
    using cRender::DrawBuffer;
    using cRender::DrawMesh;
    using cRender::EndFrame;
    using cRender::GetCapability;
    using cRender::SetTarget;
    using cRender::SetViewPort;

    static platform::IDirect3D8* m_d3d;
    static platform::IDirect3DDevice8* m_d3dd;

    // Bytes of the scratch vertex memory that deformed meshes are copied into.
    static constexpr int SCRATCH_VERTEX_BYTES = 0x16000;

    cRenderDX();
    ~cRenderDX() override;

    // --- virtual operations of cRender ---
    int Init(tWindowHandle window, const tRenderParam& params) override;
    void Close() override;
    void WaitForRestore() override;
    // Also sets the texture filters of ordinary stages from the requested filter (word 23).
    void SetParams(const tRenderParam& params) override;
    const char* GetExtension() override { return "DX"; }
    void Flush() override;
    void DrawMesh(void* vertices, int vertexCount, int primitiveCount, const m4x4& world, int shader,
                  _tRenderVertexType type, _tRenderPrimitive primitive) override;
    void DrawMesh(void* vertices, int vertexCount, unsigned short* indices, int indexCount,
                  int primitiveCount, const m4x4& world, int shader, _tRenderVertexType type,
                  _tRenderPrimitive primitive) override;
    int CreateTarget(int width, int height, tWindowHandle window, cRenderTarget& target,
                     int withDepth) override;
    void DeleteTarget(cRenderTarget& target) override;
    void SetTarget(const cRenderTarget& target, int flags) override;
    void RestoreTarget(int flags) override;
    void SetCameraAndTarget(const cRenderCamera& camera, const cRenderTarget& target, int flags) override;
    void SetCameraAndRestoreTarget(const cRenderCamera& camera, int flags) override;
    void SetViewPort(const tRenderRect<float>& rect, int flags) override;
    void ApplyLights(int count) override;
    void DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4& world0, const m4x4& world1, int shader,
                    int primitiveCount, _tRenderPrimitive primitive) override;
    void DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4& world, int shader, int primitiveCount,
                    _tRenderPrimitive primitive) override;
    void TakeScreenShot(cRenderScreenShot* image, void* userData) override;
    using cRender::TakeScreenShot;
    void Clear(unsigned flags, float depth, unsigned colour, unsigned stencil) override;
    int BeginFrame() override;
    void EndFrame() override;
    void CopySurface(void* from, void* to) override;
    int Flip() override;
    void ApplyGamma() override;
    int RenderSuspend() override;
    void RenderRestore() override;
    void SnapShoot() override;
    // A skinned mesh: each vertex blends the two world matrices by its weight.
    virtual void DrawMesh(tVXBMesh* vertices, int vertexCount, unsigned short* indices, int indexCount,
                          int primitiveCount, const m4x4& world0, const m4x4& world1, int shader,
                          _tRenderPrimitive primitive);

    // --- helpers that create and draw with bookkeeping (Direct3D result codes) ---
    platform::HRESULT CreateTexture(platform::UINT width, platform::UINT height, platform::UINT levels,
                                    platform::DWORD usage, platform::D3DFORMAT format, platform::D3DPOOL pool,
                                    platform::IDirect3DTexture8** texture);
    platform::HRESULT CreateCubeTexture(platform::UINT edgeLength, platform::UINT levels,
                                        platform::DWORD usage, platform::D3DFORMAT format,
                                        platform::D3DPOOL pool, platform::IDirect3DCubeTexture8** texture);
    platform::HRESULT DrawIndexedPrimitive(platform::D3DPRIMITIVETYPE type, platform::UINT minIndex,
                                           platform::UINT vertexCount, platform::UINT startIndex,
                                           platform::UINT primitiveCount);
    platform::HRESULT DrawIndexedPrimitiveUP(platform::D3DPRIMITIVETYPE type, platform::UINT minIndex,
                                             platform::UINT vertexCount, platform::UINT primitiveCount,
                                             const void* indices, const void* vertices,
                                             platform::UINT stride);
    platform::HRESULT DrawPrimitive(platform::D3DPRIMITIVETYPE type, platform::UINT startVertex,
                                    platform::UINT primitiveCount);
    platform::HRESULT DrawPrimitiveUP(platform::D3DPRIMITIVETYPE type, platform::UINT primitiveCount,
                                      const void* vertices, platform::UINT stride);
    // A failed creation leaves the handle -1; deleting handle -1 is an invalid call.
    platform::HRESULT CreatePixelShader(const platform::DWORD* tokens, platform::DWORD* handle);
    platform::HRESULT DeletePixelShader(platform::DWORD handle);
    platform::HRESULT CreateVertexShader(const platform::DWORD* declaration, const platform::DWORD* tokens,
                                         platform::DWORD* handle, platform::DWORD usage);
    platform::HRESULT DeleteVertexShader(platform::DWORD handle);
    // Counted among the live buffers only when made; deleting null does nothing.
    platform::HRESULT CreateVertexBuffer(platform::UINT length, platform::DWORD usage, platform::DWORD fvf,
                                         platform::D3DPOOL pool, platform::IDirect3DVertexBuffer8** buffer);
    platform::HRESULT CreateIndexBuffer(platform::UINT length, platform::DWORD usage,
                                        platform::D3DFORMAT format, platform::D3DPOOL pool,
                                        platform::IDirect3DIndexBuffer8** buffer);
    void DeleteVertexBuffer(platform::IDirect3DVertexBuffer8* buffer);
    void DeleteIndexBuffer(platform::IDirect3DIndexBuffer8* buffer);
    // Assembled from a file of the file system; 0 when missing or anything fails.
    platform::DWORD LoadVertexShader(const char* path, const platform::DWORD* declaration);
    platform::DWORD LoadPixelShader(const char* path);

    // --- per-pass drawing: every pass enabled in the shader's draw mask is drawn once ---
    void DrawShaderPrimitive(platform::D3DPRIMITIVETYPE type, int vertexCount, int primitiveCount,
                             const unsigned short* indices, const void* vertices, _tRenderVertexType layout,
                             cShader& shader);
    void DrawShaderPrimitive(platform::D3DPRIMITIVETYPE type, int primitiveCount, const void* vertices,
                             _tRenderVertexType layout, cShader& shader);
    void DrawShaderPrimitiveBuffer(platform::D3DPRIMITIVETYPE type, cRenderBufferDX* indices,
                                   cRenderBufferDX* vertices, int primitiveCount, cShader& shader);
    void DrawShaderPrimitiveBuffer(platform::D3DPRIMITIVETYPE type, cRenderBufferDX* vertices,
                                   int primitiveCount, cShader& shader);

    unsigned GetLightEnableMask() const { return m_nLightEnableMask; }
    const m4x4& GetViewProjMatrix() const { return m_viewProj; }
    int GetVertexShaderCount() const { return m_nVertexShaders; }
    int GetPixelShaderCount() const { return m_nPixelShaders; }
    int GetVertexBufferCount() const { return m_nVertexBuffers; }
    int GetIndexBufferCount() const { return m_nIndexBuffers; }
    const platform::D3DGAMMARAMP& GetGammaRamp() const { return m_gammaRamp; }
    unsigned char* GetScratchVertices() { return m_pScratchVertices; }

protected:
    void CreateZBuffer(int slot, int width, int height, _tRenderPixelFormat format) override;
    void CreateBuffer(int slot, _tRenderBufferType type, void* source, int size) override;
    void CreateParticleTank(int slot, int particleCount) override;
    void ReleaseZBuffer(void* surface) override;
    void SetView(const m4x4& view) override;
    void SetProj(const m4x4& proj) override;

    static int CreateDevice(platform::IDirect3D8* d3d, tWindowHandle window, const tRenderParam& params,
                            platform::IDirect3DDevice8** device);
    static void GetPresParams(tWindowHandle window, const tRenderParam& params,
                              platform::D3DPRESENT_PARAMETERS& presentation);
    static void GetCapability(int adapter, platform::IDirect3D8* d3d, platform::IDirect3DDevice8* device,
                              tRenderCapability& capability);
    static void GetResolution(tRenderRes& resolution);
    void CreateBackBufferTarget();
    // Releases the surfaces a target record holds, by kind; the record stays listed.
    static void ReleaseTarget(cRenderTarget& target);

private:
    // World transforms and vertex blending before a draw, then the shader's own states.
    void DrawPrologue(const m4x4& world0, const m4x4* world1, cShader& shader);
    // The debug wireframe of a draw with the wire shader (indices may be null); FILLMODE ends solid.
    void DrawTris(platform::D3DPRIMITIVETYPE type, int vertexCount, int primitiveCount,
                  const unsigned short* indices, const void* vertices, _tRenderVertexType layout);
    // The same for managed buffers (indices may be null).
    void DrawTrisBuffer(platform::D3DPRIMITIVETYPE type, cRenderBufferDX* indices, cRenderBufferDX* vertices,
                        int primitiveCount);
    // Debug normals with the wire shader: one white line per vertex from its position along its
    // normal. Layouts without normals draw nothing.
    void DrawNormals(_tRenderVertexType layout, const void* vertices, int count, const m4x4& world);
    void DrawNormals(const tVXBMesh* vertices, int count, const m4x4& world0, const m4x4& world1);
    // The batch's own vertices under the transforms the flush set; not for line lists.
    void DrawNormalsDynamicBuffer(int count);
    void DrawNormalLine(const tVect3& position, const tVect3& normal, cShader& wire);
    // A batch whose shader has a pipeline: drawn by temporary stream data of the pipeline's class.
    void FlushThroughPipeline();
    void FlushFixedFunction(cShader& shader);
    // View, its device transform and view x projection, without the flush SetView begins with.
    void StoreView(const m4x4& view);
    // The vertices deformed by the shader in the scratch memory, or the vertices themselves.
    const void* DeformedCopy(const void* vertices, int vertexCount, _tRenderVertexType layout,
                             cShader& shader);
    // Rebuilds a buffer from its source through the shader's deformation, once per frame and parameter.
    void DeformBuffer(cRenderBufferDX& buffer, cShader& shader);
    // The camera follows the current viewport: its ratio, aspect and matrices.
    void UpdateCameraToViewport();
    void ReleaseManagedResources();
    // A system-memory A8R8G8B8 copy of the front buffer in a surface of that size; null on failure.
    platform::IDirect3DSurface8* CopyFrontBuffer(int width, int height);
    // The size of what the device shows: the back buffer in a window, else the screen.
    tRenderRes ShownSize() const;
    // True when there is no device (Init failed, or suspended): the call is refused, and logged the
    // first time each call is refused until a device exists again.
    bool NoDevice(const char* call);

    // 1. gamma ramp, 2. scratch vertices, 3. live-object counts
    platform::D3DGAMMARAMP m_gammaRamp{};
    unsigned char* m_pScratchVertices = nullptr;
    int m_nVertexShaders = 0;
    int m_nPixelShaders = 0;
    int m_nVertexBuffers = 0;
    int m_nIndexBuffers = 0;
    // 4. view x projection, 5. lights enabled by the last ApplyLights
    m4x4 m_viewProj = i4x4;
    unsigned m_nLightEnableMask = 0;
    // 6. resources kept across RenderSuspend: texture manager, shader manager, device
    unsigned char* m_pSuspendBlock = nullptr;
    unsigned m_nSuspendSize[3] = {0, 0, 0};
    std::set<std::string> m_refusedCalls; // logged since the device went missing
};
