// cRender: class statics, construction and copying, frames, pipelines, camera and viewport.
#include "quorblet/render.h"

#include "quorblet/render_pipeline.h"

#include <algorithm>
#include <iterator>

cRender* render = nullptr;

// Each size and growth pair is read when CreateManagedLists builds a list. Changing one later has
// no effect on a list that already exists.
int cRender::m_nMangedBuffersSize = 512;
int cRender::m_nMangedBuffersGrow = 512;
int cRender::m_nMangedPTanksSize = 128;
int cRender::m_nMangedPTanksGrow = 128;
int cRender::m_nMangedZBuffersSize = 16;
int cRender::m_nMangedZBuffersGrow = 16;
int cRender::m_nMangedTargetsSize = 16;
int cRender::m_nMangedTargetsGrow = 16;
// Size last given to Init for the pipeline parameters. RequestPipelineParamSize only ever raises
// it, and later constructions start from the raised value.
unsigned cRender::m_nPipelineParamSize = 128;
int cRender::m_nLineShader = -1;
int cRender::m_nWireShader = -1;
int cRender::m_nTriangleShader = -1;
int cRender::m_bVSync = 1;
float cRender::m_fViewScaleX = 1.0f;
float cRender::m_fViewScaleY = 1.0f;
int cRender::m_nViewOffsetX = 0;
int cRender::m_nViewOffsetY = 0;
int cRender::m_nSystemTrianglesCount = 0;
int cRender::m_nTnlTrianglesCount = 0;
int cRender::m_nSystemVertexesCount = 0;
int cRender::m_nTnlVertexesCount = 0;
int cRender::m_nFlushes = 0;
int cRender::m_nPipelineChanges = 0;
int cRender::m_bShowTris = 0;
int cRender::m_bShowNormals = 0;
int cRender::m_bShowMeshes = 0;
void (*cRender::m_ScreenShotDrawCallBack)(void*) = nullptr;

cRender::cRender()
{
    m_pBatchVertices = static_cast<unsigned char*>(cDebugSystem::SafeMalloc(BATCH_VERTEX_BYTES));
    m_pBatchIndices = static_cast<unsigned short*>(cDebugSystem::SafeMalloc(BATCH_INDICES * 2));
    m_pPipelineParam = cRenderPipelineParam::Create();
    m_pPipelineParam->Init(m_nPipelineParamSize);
    // The view scale, offsets and counters are static, so constructing another cRender resets them
    // for every renderer. Copying does not pass through here and leaves them alone.
    m_fViewScaleX = m_fViewScaleY = 1.0f;
    m_nViewOffsetX = m_nViewOffsetY = 0;
    m_nSystemTrianglesCount = m_nTnlTrianglesCount = m_nSystemVertexesCount = m_nTnlVertexesCount = 0;
    m_nFlushes = 0;
}

cRender::cRender(const cRender& other)
{
    *this = other;
}

cRender& cRender::operator=(const cRender& other)
{
    // Without this test an owner assigned to itself would free its own blocks and then go on with
    // the released pointers.
    if (this == &other) return *this;
    ReleaseShared(); // the blocks this object held until now
    // Member by member, except that the copy never frees what it shares with the source.
    m_params = other.m_params;
    m_caps = other.m_caps;
    m_hWnd = other.m_hWnd;
    m_batchWorld = other.m_batchWorld;
    // Only the pointer is copied, so both objects write into the same batch memory. The fill
    // counts below are separate values, and a later change in one object is not seen by the other.
    m_pBatchVertices = other.m_pBatchVertices;
    m_pBatchIndices = other.m_pBatchIndices;
    m_nBatchVertices = other.m_nBatchVertices;
    m_nBatchVertexBytes = other.m_nBatchVertexBytes;
    m_nBatchIndices = other.m_nBatchIndices;
    m_nBatchIndexBytes = other.m_nBatchIndexBytes;
    m_nBatchPrimitives = other.m_nBatchPrimitives;
    m_nBatchPass = other.m_nBatchPass;
    m_nBatchShader = other.m_nBatchShader;
    m_batchVertexType = other.m_batchVertexType;
    m_batchPrimitive = other.m_batchPrimitive;
    m_nBatchFlags = other.m_nBatchFlags;
    m_target = other.m_target;
    m_pTargets = other.m_pTargets;
    m_pZBuffers = other.m_pZBuffers;
    m_nZBuffers = other.m_nZBuffers;
    m_bFog = other.m_bFog;
    m_nFogColor = other.m_nFogColor;
    m_fFogStart = other.m_fFogStart;
    m_fFogEnd = other.m_fFogEnd;
    std::copy(std::begin(other.m_lights), std::end(other.m_lights), m_lights);
    m_nLights = other.m_nLights;
    m_nAmbient = other.m_nAmbient;
    std::copy(&other.m_nLightTypeCount[0], &other.m_nLightTypeCount[0] + RENDER_LIGHT_TYPES,
              m_nLightTypeCount);
    std::copy(&other.m_lightTypeList[0][0],
              &other.m_lightTypeList[0][0] + RENDER_LIGHT_TYPES * RENDER_LIGHT_SLOTS, &m_lightTypeList[0][0]);
    m_pBuffers = other.m_pBuffers;
    // The list is shared but this count is not: a buffer created through one object raises only
    // that object's count.
    m_nBuffers = other.m_nBuffers;
    m_pParticleTanks = other.m_pParticleTanks;
    m_nParticleTanks = other.m_nParticleTanks;
    m_camera = other.m_camera;
    m_proj = other.m_proj;
    m_view = other.m_view;
    m_pPipeline = other.m_pPipeline;
    m_pPipelineParam = other.m_pPipelineParam;
    m_bFrameBegin = other.m_bFrameBegin;
    m_nCurrentFrame = other.m_nCurrentFrame;
    std::copy(other.m_gamma, other.m_gamma + 3, m_gamma);
    std::copy(other.m_contrast, other.m_contrast + 3, m_contrast);
    std::copy(other.m_brightness, other.m_brightness + 3, m_brightness);
    m_clipRect = other.m_clipRect;
    m_bClipping = other.m_bClipping;
    m_bTrueStripClipping = other.m_bTrueStripClipping;
    m_nScreenWidth = other.m_nScreenWidth;
    m_nScreenHeight = other.m_nScreenHeight;
    // A copy never owns, even if this object was an owner before the assignment. The owning
    // renderer must outlive its copies, since its destructor frees the blocks and lists they still
    // point to.
    m_bOwnsShared = false;
    return *this;
}

cRender::~cRender()
{
    ReleaseShared();
}

// Does nothing for a copy. The destructor and the assignment both rely on that, as either may run
// on an object that merely borrows its blocks.
void cRender::ReleaseShared()
{
    if (!m_bOwnsShared) return;
    cRenderPipelineParam::Destroy(m_pPipelineParam);
    if (m_pBatchVertices) cDebugSystem::SafeFree(m_pBatchVertices);
    if (m_pBatchIndices) cDebugSystem::SafeFree(m_pBatchIndices);
    m_pBatchVertices = nullptr;
    m_pBatchIndices = nullptr;
    delete m_pBuffers;
    delete m_pParticleTanks;
    delete m_pZBuffers;
    delete m_pTargets;
    m_pBuffers = nullptr;
    m_pParticleTanks = nullptr;
    m_pZBuffers = nullptr;
    m_pTargets = nullptr;
}

// --- frame ---

int cRender::BeginFrame(unsigned colour)
{
    // If the frame does not begin, nothing is cleared and the caller gets 0.
    if (!BeginFrame()) return 0;
    Clear(RENDER_CLEAR_COLOR | RENDER_CLEAR_DEPTH, 1.0f, colour, 0);
    return 1;
}

int cRender::EndFrame(int flip)
{
    EndFrame();
    return flip ? Flip() : 1;
}

// --- pipelines ---

void cRender::ChangePipeline(cRenderPipeline* pipeline)
{
    // The old pipeline ends before the new one begins, and m_pPipeline stays null in between. It
    // names the new pipeline only once BeginPipeline has returned.
    if (m_pPipeline)
    {
        m_pPipeline->EndPipeline();
        m_pPipeline = nullptr;
    }
    // A null pipeline just ends the current one and does not count as a change.
    if (!pipeline) return;
    pipeline->BeginPipeline();
    m_pPipeline = pipeline;
    ++m_nPipelineChanges;
}

// Skips the end and begin when the pipeline is already current; call ChangePipeline directly to
// restart the same one.
void cRender::SetPipeline(cRenderPipeline* pipeline)
{
    if (pipeline != m_pPipeline) ChangePipeline(pipeline);
}

void cRender::RequestPipelineParamSize(unsigned size)
{
    // Requests that already fit are ignored: at 128, asking for 96 changes nothing, while 200 runs
    // Init again and becomes the new size.
    if (size <= m_nPipelineParamSize) return;
    m_pPipelineParam->Init(size);
    m_nPipelineParamSize = size;
}

// --- camera and viewport ---

void cRender::SetCamera(const cRenderCamera& camera)
{
    SetView(camera.GetViewMatrix());
    SetProj(camera.GetProjMatrix());
    // DrawSphere culls against this stored camera, so it has to be replaced together with the view
    // and projection.
    m_camera = camera;
}

// Height to width relative to a 4:3 screen: 640 x 480 gives 1920 / 1920 = 1, and 1600 x 900 gives
// 3600 / 4800 = 0.75. The screen width must not be zero.
float cRender::GetRatio()
{
    return static_cast<float>(m_nScreenHeight) * 4.0f / (static_cast<float>(m_nScreenWidth) * 3.0f);
}

void cRender::SetViewPort(float width, float height, int flags)
{
    SetViewPort(tRenderRect<float>{0.0f, 0.0f, width, height}, flags);
}

// A null rect selects the whole of the current target.
void cRender::SetViewportRect(const tRenderRect<int>* rect)
{
    const tRenderRect<int> whole{0, 0, m_target.width, m_target.height};
    const tRenderRect<int>& r = rect ? *rect : whole;
    SetViewPort(tRenderRect<float>{static_cast<float>(r.left), static_cast<float>(r.top),
                                   static_cast<float>(r.right), static_cast<float>(r.bottom)},
                1);
}

void cRender::GetViewportRect(tRenderRect<int>& rect) const
{
    const tRenderRect<float>& v = m_target.viewport;
    // The casts drop the fraction, so an edge at 99.7 is reported as 99.
    rect = {static_cast<int>(v.left), static_cast<int>(v.top), static_cast<int>(v.right),
            static_cast<int>(v.bottom)};
}
