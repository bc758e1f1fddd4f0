// cRender: the abstract render device, reached through the global `render`. It keeps what does not
// depend on the graphics interface: the resources handed out by int handle, the current target
// and camera, the dynamic batch with immediate and debug drawing, lights, fog, gamma, the pipeline
// parameter block, statistics, and the save and rebuild of every resource across a device reset.
#pragma once

#include "quorblet/list.h"
#include "quorblet/math.h"
#include "quorblet/render_camera.h"
#include "quorblet/render_color.h"
#include "quorblet/render_light.h"
#include "quorblet/render_params.h"
#include "quorblet/render_pipeline_param.h"
#include "quorblet/render_rect.h"
#include "quorblet/render_resources.h"
#include "quorblet/render_types.h"

struct _tBox;
struct _tCylinder;
struct _tSegment;
struct lua_State;
class cFile;
class cRSD;
class cRenderPipeline;
class cRenderScreenShot;

// Bits of the dynamic batch's flags, read by the device's Flush.
enum
{
    RENDER_BATCH_WORLD_SPACE = 1, // vertices in world space, drawn with the view matrix
    RENDER_BATCH_WORLD0 = 2,      // the batch's world matrix is the world transform
    RENDER_BATCH_WORLD1 = 4,      // ... and also the second world transform
};

// Bits of Clear.
enum
{
    RENDER_CLEAR_COLOR = 1,
    RENDER_CLEAR_DEPTH = 2,
    RENDER_CLEAR_STENCIL = 4,
};

// Handles are indices into the device's lists (-1 none); creating takes the lowest free index.
// A handle that names no live resource is logged on channel 21 and the operation does nothing.
// Devices override the virtual operations (slot order kept) and add `using cRender::...` for the
// names that also have non-virtual overloads here (BeginFrame, EndFrame, DrawMesh, DrawBuffer,
// CreateBuffer, LoadBuffer, CreateZBuffer, CreateParticleTank, CreateTarget, SetTarget, SetViewPort).
// A device's Init creates the lists with CreateManagedLists; its resource creators store their
// objects with PlaceBuffer, PlaceParticleTank and PlaceZBuffer; its Flush draws the batch and
// empties it with EmptyDynamicBatch.
class cRender
{
public:
    // --- the 49 virtual operations, in slot order ---
    virtual ~cRender();
    virtual int Init(tWindowHandle /*window*/, const tRenderParam& /*params*/) { return 0; }
    virtual void Close() {}
    virtual void WaitForRestore() {}
    virtual void SetParams(const tRenderParam& params) { m_params = params; }
    virtual const char* GetExtension() { return nullptr; }
    virtual void Flush() {}
    virtual void DrawMesh(void* /*vertices*/, int /*vertexCount*/, int /*primitiveCount*/,
                          const m4x4& /*world*/, int /*shader*/, _tRenderVertexType /*type*/,
                          _tRenderPrimitive /*primitive*/)
    {
    }
    virtual void DrawMesh(void* /*vertices*/, int /*vertexCount*/, unsigned short* /*indices*/,
                          int /*indexCount*/, int /*primitiveCount*/, const m4x4& /*world*/, int /*shader*/,
                          _tRenderVertexType /*type*/, _tRenderPrimitive /*primitive*/)
    {
    }
    virtual void ChangePipeline(cRenderPipeline* pipeline);
    virtual void ExecutePipeline(int /*mode*/, cRSD* /*rsd*/, const m4x4& /*world*/) {}
    virtual int CreateTarget(int /*width*/, int /*height*/, tWindowHandle /*window*/,
                             cRenderTarget& /*target*/, int /*withDepth*/)
    {
        return 0;
    }
    virtual void DeleteTarget(cRenderTarget& /*target*/) {}
    virtual void SetTarget(const cRenderTarget& /*target*/, int /*flags*/) {}
    virtual void RestoreTarget(int /*flags*/) {}
    virtual void SetCameraAndTarget(const cRenderCamera& /*camera*/, const cRenderTarget& /*target*/,
                                    int /*flags*/)
    {
    }
    virtual void SetCameraAndRestoreTarget(const cRenderCamera& /*camera*/, int /*flags*/) {}

protected:
    virtual void CreateZBuffer(int /*slot*/, int /*width*/, int /*height*/, _tRenderPixelFormat /*format*/) {}

public:
    virtual void SetViewPort(const tRenderRect<float>& /*rect*/, int /*flags*/) {}
    virtual void EnableFog(unsigned colour, float start, float end);
    virtual void DisableFog();
    virtual void ApplyLights(int count);

protected:
    virtual void CreateBuffer(int /*slot*/, _tRenderBufferType /*type*/, void* /*source*/, int /*size*/) {}
    virtual int LoadBuffer(int /*slot*/, cFile* /*file*/) { return 0; }

public:
    virtual void DeleteBuffer(int handle);
    virtual void DrawBuffer(int /*vertexBuffer*/, int /*indexBuffer*/, const m4x4& /*world0*/,
                            const m4x4& /*world1*/, int /*shader*/, int /*primitiveCount*/,
                            _tRenderPrimitive /*primitive*/)
    {
    }
    virtual void DrawBuffer(int /*vertexBuffer*/, int /*indexBuffer*/, const m4x4& /*world*/, int /*shader*/,
                            int /*primitiveCount*/, _tRenderPrimitive /*primitive*/)
    {
    }
    virtual void DrawComplexBuffer(int /*buffer*/, const m4x4* /*matrices*/, const m4x4& /*world*/) {}
    virtual void DrawComplexBuffer(int /*buffer*/, const m4x4& /*world*/) {}

protected:
    virtual void CreateParticleTank(int /*slot*/, int /*particleCount*/) {}

public:
    virtual void SetCamera(const cRenderCamera& camera);
    virtual void TakeScreenShot(cRenderScreenShot* /*image*/, void* /*surface*/) {}
    // The numbered screenshot file: refused without a screenshot callback and inside a frame
    // (each with a line on channel 0); otherwise the device fills an image that is saved.
    void TakeScreenShot();
    virtual void Clear(unsigned /*flags*/, float /*depth*/, unsigned /*colour*/, unsigned /*stencil*/) {}
    virtual int BeginFrame() { return 0; }
    virtual void EndFrame() {}
    virtual void CopySurface(void* /*from*/, void* /*to*/) {}
    virtual int Flip() { return 0; }
    virtual void ApplyGamma() {}
    virtual const tRenderRect<float>* GetMotionBlurMappingRect() { return nullptr; }
    virtual float GetRatio();
    virtual void SetTrueStripClipping(int /*on*/) {}
    virtual int GarbageCollection(int /*level*/) { return 0; }
    virtual void ReallocBuffers();
    virtual int RenderSuspend() { return 1; }
    virtual void RenderRestore() {}

protected:
    virtual void ReleaseZBuffer(void* /*handle*/) {}
    virtual void SetView(const m4x4& /*view*/) {}
    virtual void SetProj(const m4x4& /*proj*/) {}

public:
    virtual void SnapShoot() {}

    // --- construction; a copy shares the source's lists, batch arrays and parameter block ---
    cRender();
    cRender(const cRender& other);
    cRender& operator=(const cRender& other);

    // --- frame ---
    // Opens the frame and clears colour and depth (1.0); 0 when the device cannot draw now.
    int BeginFrame(unsigned colour);
    // Closes the frame; with flip, presents and returns what Flip returns.
    int EndFrame(int flip);
    int GetFrameBegin() const { return m_bFrameBegin; }
    unsigned GetCurrentFrame() const { return m_nCurrentFrame; }

    // --- buffers (-1 when the device made nothing) ---
    int CreateBuffer(_tRenderBufferType type, void* source, int size);
    int CreateIndexBuffer(unsigned short* indices, int count);
    int CreateVertexBuffer(_tRenderVertexType type, void* vertices, int count);
    int LoadBuffer(cFile* file);
    cRenderBuffer* GetBuffer(int handle);
    int GetBuffersCount() const { return m_nBuffers; }
    int GetNumBufferList() const { return m_pBuffers ? m_pBuffers->Count() : 0; }
    // A triangle list of (index buffer size / 3) primitives.
    void DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4& world, int shader);
    void DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4& world0, const m4x4& world1, int shader);

    // --- particle tanks ---
    int CreateParticleTank(int particleCount);
    void DeleteParticleTank(int handle);
    cRenderParticleTank* GetParticleTank(int handle);
    int GetParticleTanksCount() const { return m_nParticleTanks; }
    int GetNumParticleTankList() const { return m_pParticleTanks ? m_pParticleTanks->Count() : 0; }
    int LockParticleTank(int handle, _tRenderParticleTankFlag channel, tRenderParticleTankLockData& lock);
    void UnlockParticleTank(int handle);
    void DrawParticleTank(int handle, int shader);

    // --- shared z-buffers: equal size and format share one record ---
    int CreateZBuffer(int width, int height, _tRenderPixelFormat format);
    void DeleteZBuffer(int index);
    void DeleteZBuffer(void* handle);
    void* GetZBuffer(int index);
    int GetZBufferCount() const { return m_nZBuffers; }
    int GetNumZBufferList() const { return m_pZBuffers ? m_pZBuffers->Count() : 0; }

    // --- targets ---
    // Of the window's client-area size.
    int CreateTarget(tWindowHandle window, cRenderTarget& target, int withDepth);
    int CreateChain(tWindowHandle window, int withDepth);
    int SetActiveChain(tWindowHandle window);
    int DeleteChain(tWindowHandle window);
    void SetTarget(const cRenderTarget* target, int flags) { SetTarget(*target, flags); }
    const cRenderTarget& GetTarget() const { return m_target; }
    // Null when no listed target has that index.
    const cRenderTarget* GetTarget(int index) const;
    int GetTargetsCount() const { return m_pTargets ? m_pTargets->Count() : 0; }

    // --- viewport and sizes ---
    void SetViewPort(float width, float height, int flags);
    void SetViewportRect(const tRenderRect<int>* rect);
    const tRenderRect<float>& GetViewPort() const { return m_target.viewport; }
    void GetViewportRect(tRenderRect<int>& rect) const;
    float GetWidth() const { return m_target.viewport.Width(); }
    float GetHeight() const { return m_target.viewport.Height(); }
    int GetTargetWidth() const { return m_target.width; }
    int GetTargetHeight() const { return m_target.height; }
    int GetScreenWidth() const { return m_nScreenWidth; }
    int GetScreenHeight() const { return m_nScreenHeight; }
    float GetAspect() const { return GetHeight() / GetWidth(); }

    // --- camera ---
    const cRenderCamera& GetCamera() const { return m_camera; }
    tVect3 GetCameraPos() const { return m_camera.GetPosition(); }
    tVect3 GetCameraXAxis() const { return m_camera.GetXAxis(); }
    tVect3 GetCameraYAxis() const { return m_camera.GetYAxis(); }
    tVect3 GetCameraZAxis() const { return m_camera.GetZAxis(); }
    const _tPlane* GetCameraPlanes() const { return m_camera.GetPlanes(); }
    const m4x4& GetProjMatrix() const { return m_proj; }
    const m4x4& GetViewMatrix() const { return m_view; }

    // --- pipelines and the pipeline parameter block ---
    void SetPipeline(cRenderPipeline* pipeline);
    cRenderPipeline* GetPipeline() const { return m_pPipeline; }
    void RequestPipelineParamSize(unsigned size);
    cRenderPipelineParam* GetPipelineParam() { return m_pPipelineParam; }
    unsigned char* GetPipelineMemZone(int offset) { return m_pPipelineParam->GetMemZone(offset); }
    template <class T> void SetPipelineValue(int offset, T value)
    {
        m_pPipelineParam->SetValue(offset, value);
    }
    float GetPipelineValueFloat(int offset) const { return m_pPipelineParam->GetValueFloat(offset); }
    int GetPipelineValueInt(int offset) const { return m_pPipelineParam->GetValueInt(offset); }
    tVect3 GetPipelineValueTVect3(int offset) const { return m_pPipelineParam->GetValueTVect3(offset); }
    tColor GetPipelineValueTColor(int offset) const { return m_pPipelineParam->GetValueTColor(offset); }
    m3x3 GetPipelineValueM3x3(int offset) const { return m_pPipelineParam->GetValueM3x3(offset); }
    m4x4 GetPipelineValueM4x4(int offset) const { return m_pPipelineParam->GetValueM4x4(offset); }
    void* GetPipelineValuePVOID(int offset) const { return m_pPipelineParam->GetValuePVOID(offset); }
    tAABB* GetPipelineValuePTAABB(int offset) const { return m_pPipelineParam->GetValuePTAABB(offset); }
    m3x3* GetPipelineValuePM3x3(int offset) const { return m_pPipelineParam->GetValuePM3x3(offset); }
    m4x4* GetPipelineValuePM4x4(int offset) const { return m_pPipelineParam->GetValuePM4x4(offset); }

    // --- built-in shaders of immediate drawing (set by the game) ---
    static void SetLineShader(int shader) { m_nLineShader = shader; }
    static void SetWireShader(int shader) { m_nWireShader = shader; }
    static void SetTriangleShader(int shader) { m_nTriangleShader = shader; }
    static int GetLineShader() { return m_nLineShader; }
    static int GetWireShader() { return m_nWireShader; }
    static int GetTriangleShader() { return m_nTriangleShader; }

    // --- resources across a device reset ---
    unsigned GetPrecacheSize();
    void Precache(unsigned char* block);
    void Restore(unsigned char* block);

    static void RegisterScreenShotCallBack(void (*callback)(void*)) { m_ScreenShotDrawCallBack = callback; }
    static void (*GetRegistedScreenShotCallBack())(void*) { return m_ScreenShotDrawCallBack; }
    int GetTrueStripClipping() const { return m_bTrueStripClipping; }

    // --- lights ---
    void SetLight(int slot, const tRenderLight& light);
    const tRenderLight& GetLight(int slot) const { return m_lights[slot & 3]; }
    int GetLightsCount() const { return m_nLights; }
    void SetAmbient(unsigned colour) { m_nAmbient = colour; }
    void SetAmbient(const tColor& colour);
    unsigned GetAmbient() const { return m_nAmbient; }
    int GetLightTypeCount(int type) const { return m_nLightTypeCount[type]; }
    const uint16_t* GetLightTypeList(int type) const { return m_lightTypeList[type]; }

    // --- fog ---
    unsigned GetFogColor() const { return m_nFogColor; }
    int GetFog() const { return m_bFog; }
    int FogEnabled() const { return m_bFog; }
    float GetFogStart() const { return m_fFogStart; }
    float GetFogEnd() const { return m_fFogEnd; }

    // --- gamma, contrast and brightness (stored here; the device's ApplyGamma loads the ramp) ---
    void SetGamma(int setting);
    void SetContrast(int setting);
    void SetBrightness(int setting);
    void SetGamma(float r, float g, float b);
    void SetContrast(float r, float g, float b);
    void SetBrightness(float r, float g, float b);
    void SetGammaDefaults();
    const float* GetGamma() const { return m_gamma; }
    const float* GetContrast() const { return m_contrast; }
    const float* GetBrightness() const { return m_brightness; }

    // Sets the 16 capability globals of the shader scripts.
    void ExportRenderCapability(lua_State* L);
    const tRenderCapability& GetCapability() const { return m_caps; }
    const tRenderParam& GetParams() const { return m_params; }

    // --- projections between pixels of the current viewport and camera or world space ---
    // 0 (x, y untouched) for a point in front of the near distance of a perspective camera.
    int Transform3dTo2dCameraSpace(const tVect3& p, float& x, float& y) const;
    int Transform3dTo2dCameraSpace(const tVect3& p, tVect2& screen) const;
    int Transform3dTo2dWorldSpace(const tVect3& p, float& x, float& y) const;
    int Transform3dTo2dWorldSpace(const tVect3& p, tVect2& screen) const;
    // screen.z is the camera-space depth; the float forms use near + 0.5.
    void Transform2dTo3dCameraSpace(const tVect3& screen, tVect3& out) const;
    void Transform2dTo3dCameraSpace(float x, float y, tVect3& out) const;
    void Transform2dTo3dWorldSpace(const tVect3& screen, tVect3& out) const;
    void Transform2dTo3dWorldSpace(float x, float y, tVect3& out) const;
    void GetRayWorldSpace(float x, float y, tVect3& out) const;

    // --- statistics (the device's Flip clears all but the pipeline changes) ---
    static int GetSystemTriangleCount() { return m_nSystemTrianglesCount; }
    static int GetTnlTriangleCount() { return m_nTnlTrianglesCount; }
    static int GetTriangleCount() { return m_nSystemTrianglesCount + m_nTnlTrianglesCount; }
    static int GetSystemVertexCount() { return m_nSystemVertexesCount; }
    static int GetTnlVertexCount() { return m_nTnlVertexesCount; }
    static int GetVertexCount() { return m_nSystemVertexesCount + m_nTnlVertexesCount; }
    static int GetFlushesCount() { return m_nFlushes; }

    // --- the dynamic batch ---
    // Appends vertices and 16-bit indices (rebased on the vertices already held). Flushes first
    // when the vertex type, primitive or flags change or the arrays would overflow; a push larger
    // than the empty batch is refused with a message.
    void PushDynamicElements(void* vertices, int vertexCount, unsigned short* indices, int indexCount,
                             _tRenderVertexType type, _tRenderPrimitive primitive, int primitiveCount,
                             int flags);
    void PushDynamicElements(void* vertices, int vertexCount, unsigned short* indices, int indexCount,
                             _tRenderVertexType type, int flags);
    void SetShader(int shader);
    void SetShader(int shader, int pass);
    void SetShader(int shader, int pass, float unused);
    // Flushes and copies only when the diagonal or the translation differs.
    void SetWorld0(const m4x4& world);
    void DrawMesh(void* vertices, int vertexCount, unsigned short* indices, int indexCount, const m4x4& world,
                  int shader, _tRenderVertexType type);
    void DrawMesh(const m4x4& world, tVXMesh* vertices, int vertexCount, unsigned short* indices,
                  int indexCount, int shader);

    int GetBatchVertexCount() const { return m_nBatchVertices; }
    int GetBatchIndexCount() const { return m_nBatchIndices; }
    int GetBatchPrimitiveCount() const { return m_nBatchPrimitives; }
    int GetBatchVertexBytes() const { return m_nBatchVertexBytes; }
    _tRenderVertexType GetBatchVertexType() const { return m_batchVertexType; }
    _tRenderPrimitive GetBatchPrimitive() const { return m_batchPrimitive; }
    int GetBatchFlags() const { return m_nBatchFlags; }
    int GetBatchShader() const { return m_nBatchShader; }
    int GetBatchPass() const { return m_nBatchPass; }
    const unsigned char* GetBatchVertices() const { return m_pBatchVertices; }
    const unsigned short* GetBatchIndices() const { return m_pBatchIndices; }
    const m4x4& GetBatchWorld() const { return m_batchWorld; }

    static constexpr int BATCH_VERTEX_BYTES = 31680;
    static constexpr int BATCH_INDICES = 10240;

    // --- immediate drawing (colours A8R8G8B8; nothing is drawn while the shader is -1) ---
    void DrawLine3D(const tVect3& p0, const tVect3& p1, unsigned colour);
    void DrawTriangle3D(const tVect3& p0, const tVect3& p1, const tVect3& p2, unsigned colour);
    void DrawTriangle3D(const tVect3& p0, const tVect2& uv0, const tVect3& p1, const tVect2& uv1,
                        const tVect3& p2, const tVect2& uv2, int shader, unsigned colour);
    void DrawPointSprite(const tVect3& position, float size, float angle, unsigned colour,
                         const tRenderRect<float>& uv, int shader);
    void DrawLineSprite(const tVect3& p0, const tVect3& p1, float size0, float size1, unsigned colour,
                        const tRenderRect<float>& uv, int shader);
    void DrawSprite(const tRenderRect<float>& screen, const tRenderRect<float>& uv, int shader,
                    unsigned colour);
    void DrawSprite(const tVect3& position, const tVect2& size, const tRenderRect<float>& uv, int shader,
                    unsigned colour);
    void DrawLookAtSprite(const tVect3& position, const tVect2& size, const tRenderRect<float>& uv,
                          int shader, unsigned colour);
    void DrawLine2D(const tVect2& p0, const tVect2& p1, unsigned colour);
    void DrawLine2D(const tVect2& p0, const tVect2& p1, unsigned colour, unsigned colour2);
    void DrawTriangle2D(const tVect2& p0, const tVect2& p1, const tVect2& p2, unsigned colour);
    void DrawTriangle2D(const tVect2& p0, const tVect2& p1, const tVect2& p2, const tVect2& uv0,
                        const tVect2& uv1, const tVect2& uv2, int shader, unsigned colour);
    void DrawBar(const tRenderRect<float>& screen, unsigned colour);
    // With a rectangle: clip to it and turn clipping on; with null: clip to the viewport.
    void SetClippingRect(const tRenderRect<float>* rect);
    const tRenderRect<float>& GetClippingRect() const { return m_clipRect; }
    int GetClipping() const { return m_bClipping; }

    // --- debug shapes ---
    void DrawPoint(const tVect3& p, unsigned colour);
    void DrawSeg(const _tSegment& segment, unsigned colour);
    void DrawRay(const _tRay& ray, unsigned colour, float length);
    void DrawCircle3D(const tVect3& centre, const tVect3& normal, float radius, unsigned colour);
    void DrawCone3D(const tVect3& apex, const tVect3& base, float radius0, float radius1, unsigned colour);
    void DrawAABB(const tAABB& box, unsigned colour);
    void DrawBox(const _tBox& box, unsigned colour);
    void DrawCylinder(const _tCylinder& cylinder, int segments, unsigned colour);
    void DrawPlane(const _tPlane& plane, unsigned colour, float size);
    void DrawSphere(const _tSphere& sphere, unsigned colour);
    void DrawElipsoid(const m4x4& world, unsigned colour);
    void DrawDart(const tVect3& origin, const tVect3& direction, unsigned colour, float size);

    // The filled-face colour of debug shapes: a quarter of the alpha, half of each channel.
    static unsigned Dim(unsigned colour)
    {
        return (((colour >> 1) & 0x7E000000u) | (colour & 0x00FEFEFEu)) >> 1;
    }

    // --- class statics ---
    static int m_nMangedBuffersSize, m_nMangedBuffersGrow;
    static int m_nMangedPTanksSize, m_nMangedPTanksGrow;
    static int m_nMangedZBuffersSize, m_nMangedZBuffersGrow;
    static int m_nMangedTargetsSize, m_nMangedTargetsGrow;
    static unsigned m_nPipelineParamSize;
    static int m_nLineShader, m_nWireShader, m_nTriangleShader;
    static int m_bVSync;
    static float m_fViewScaleX, m_fViewScaleY;
    static int m_nViewOffsetX, m_nViewOffsetY;
    static int m_nSystemTrianglesCount, m_nTnlTrianglesCount, m_nSystemVertexesCount, m_nTnlVertexesCount;
    static int m_nFlushes, m_nPipelineChanges;
    static int m_bShowTris, m_bShowNormals, m_bShowMeshes;
    static void (*m_ScreenShotDrawCallBack)(void*);

protected:
    // --- for the devices ---
    void CreateManagedLists();
    void PlaceBuffer(int slot, cRenderBuffer* buffer);
    void PlaceParticleTank(int slot, cRenderParticleTank* tank);
    void PlaceZBuffer(int slot, const cRenderZBuffer& record);
    void EmptyDynamicBatch();

    void DrawLine3DWorld(const m4x4& world, const tVect3& p0, const tVect3& p1, unsigned colour);
    void DrawTriangle3DWorld(const m4x4& world, const tVect3& p0, const tVect3& p1, const tVect3& p2,
                             unsigned colour);
    void DrawSR(const tVect3& centre, const tVect3& p0, const tVect3& p1, const tVect3& p2, float radius,
                int depth, unsigned colour, int wire);
    void DrawSRWorld(const m4x4& world, const tVect3& centre, const tVect3& p0, const tVect3& p1,
                     const tVect3& p2, float radius, int depth, unsigned colour, int wire);
    // 0 when nothing of the line is left inside the clipping rectangle.
    int ClipLine2D(tVect2& p0, tVect2& p1) const;
    // Clips a polygon of at most four points; the caller's array must hold eight.
    void ClipPoly(tVect2* points, int& count) const;
    void ClipPolyLeft(const tVect2* in, int count, tVect2* out, int& outCount) const;
    void ClipPolyRight(const tVect2* in, int count, tVect2* out, int& outCount) const;
    void ClipPolyTop(const tVect2* in, int count, tVect2* out, int& outCount) const;
    void ClipPolyBottom(const tVect2* in, int count, tVect2* out, int& outCount) const;

    // 1. device parameters and capabilities, the window
    tRenderParam m_params{};
    tRenderCapability m_caps{};
    tWindowHandle m_hWnd = nullptr;
    // 4. the dynamic batch
    m4x4 m_batchWorld = i4x4;
    unsigned char* m_pBatchVertices = nullptr;
    unsigned short* m_pBatchIndices = nullptr;
    int m_nBatchVertices = 0;
    int m_nBatchVertexBytes = 0;
    int m_nBatchIndices = 0;
    int m_nBatchIndexBytes = 0;
    int m_nBatchPrimitives = 0;
    int m_nBatchPass = -1;
    int m_nBatchShader = -1;
    _tRenderVertexType m_batchVertexType = RENDER_VERTEX_BSP;
    _tRenderPrimitive m_batchPrimitive = RENDER_PRIMITIVE_TRILIST;
    int m_nBatchFlags = RENDER_BATCH_WORLD_SPACE;
    // 5-7. targets and z-buffers
    cRenderTarget m_target;
    cList<cRenderTarget>* m_pTargets = nullptr;
    cList<cRenderZBuffer>* m_pZBuffers = nullptr;
    int m_nZBuffers = 0;
    // 8. fog
    int m_bFog = 0;
    unsigned m_nFogColor = 0xFFFFFF;
    float m_fFogStart = 0.0f;
    float m_fFogEnd = 300.0f;
    // 9-10. lights
    tRenderLight m_lights[RENDER_LIGHT_SLOTS]{};
    int m_nLights = 0;
    unsigned m_nAmbient = 0;
    uint16_t m_nLightTypeCount[RENDER_LIGHT_TYPES]{};
    uint16_t m_lightTypeList[RENDER_LIGHT_TYPES][RENDER_LIGHT_SLOTS]{};
    // 11-12. buffers and particle tanks
    cList<cRenderBuffer*>* m_pBuffers = nullptr;
    int m_nBuffers = 0;
    cList<cRenderParticleTank*>* m_pParticleTanks = nullptr;
    int m_nParticleTanks = 0;
    // 13-15. camera, matrices, pipeline
    cRenderCamera m_camera;
    m4x4 m_proj = i4x4;
    m4x4 m_view = i4x4;
    cRenderPipeline* m_pPipeline = nullptr;
    cRenderPipelineParam* m_pPipelineParam = nullptr;
    // 16. frame state
    int m_bFrameBegin = 0;
    unsigned m_nCurrentFrame = 0;
    // 17. gamma, contrast, brightness per red, green, blue
    float m_gamma[3] = {1.0f, 1.0f, 1.0f};
    float m_contrast[3] = {1.0f, 1.0f, 1.0f};
    float m_brightness[3] = {0.0f, 0.0f, 0.0f};
    // 18-20. clipping, strip clipping, screen
    tRenderRect<float> m_clipRect{0.0f, 0.0f, 640.0f, 480.0f};
    int m_bClipping = 1;
    int m_bTrueStripClipping = 0;
    int m_nScreenWidth = 640;
    int m_nScreenHeight = 480;

private:
    bool m_bOwnsShared = true; // false in a copy: the lists, arrays and block are the source's

    void ReleaseShared();
    bool LiveBufferHandle(int handle, const char* operation) const;
    bool LiveParticleTankHandle(int handle, const char* operation) const;
    bool LiveZBufferIndex(int index, const char* operation) const;
    template <class T> static int FirstFreeSlot(const cList<T*>* list);
    int FirstFreeZBufferSlot() const;
    int CountSavedBuffers() const;
    bool BelongsToParticleTank(int bufferHandle) const;
    void PushColorVertices(const tVXColor* vertices, int vertexCount, const unsigned short* indices,
                           int indexCount, _tRenderPrimitive primitive, int primitiveCount, int flags);
    void Push2DLine(const tVect2& p0, const tVect2& p1, unsigned colour0, unsigned colour1);
    tVect3 ScreenToCamera(float x, float y) const;
    void DrawUnitSphere(const tVect3& centre, float radius, unsigned colour, const m4x4* world);
};

// The one render device; null while none exists.
extern cRender* render;
