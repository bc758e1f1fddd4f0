// The recording test device.
#include "recording_render.h"

#include <algorithm>

QB_DEFINE_CLASS_POOL(test::cRecordingBuffer, 16, 8);
QB_DEFINE_CLASS_POOL(test::cRecordingTank, 16, 8);

namespace test
{
namespace
{
// What the tanks' own buffers are made from.
unsigned short g_tankIndices[6] = {0, 1, 2, 0, 2, 3};
// Four zeroed corners to go with the indices above, which form the triangles 0-1-2 and 0-2-3. The
// highest index is 3, so the two arrays must change together.
tVXColor g_tankVertices[4] = {};
} // namespace

cRecordingTank::cRecordingTank(int particles, int vertexBuffer, int indexBuffer)
    : m_vertexBuffer(vertexBuffer), m_indexBuffer(indexBuffer)
{
    m_nParticles = particles;
    // Each channel gets particles times its size in zeroed elements: 10 particles with a channel
    // size of 16 make 160. The cast comes before the product so that it is not computed as an int.
    for (int c = 0; c < RENDER_PTANK_CHANNELS; ++c)
        channel[c].assign(static_cast<size_t>(particles) * g_RenderParticleTankChannelSize[c], 0);
}

int cRecordingTank::Lock(_tRenderParticleTankFlag which, tRenderParticleTankLockData& lock)
{
    // Hands out the channel's own storage with its stride, so writes land directly in the tank and
    // the pointer is good only while the tank lives.
    lock = {channel[which].data(), g_RenderParticleTankChannelSize[which]};
    return 1;
}

cRecordingRender::cRecordingRender() = default;

int cRecordingRender::CountCalls(const std::string& name) const
{
    // Compares whole entries. Calls logged with arguments need them in the name: "DrawMesh 2" is
    // counted, plain "DrawMesh" is not.
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

int cRecordingRender::Init(tWindowHandle window, const tRenderParam& params)
{
    calls.push_back("Init");
    m_hWnd = window;
    // Creates the lists first, as the next line already adds to one of them.
    CreateManagedLists();
    m_pTargets->Add(m_target); // entry 0: the device's own back buffer
    m_params = params;
    return 1;
}

void cRecordingRender::Flush()
{
    calls.push_back("Flush");
    // The call is logged even for an empty batch, but a record and the flush counter need
    // something to draw. The record copies the batch because EmptyDynamicBatch resets it
    // afterwards.
    if (m_nBatchVertices || m_nBatchIndices)
    {
        tFlushRecord record{m_nBatchShader,
                            m_nBatchPass,
                            m_batchVertexType,
                            m_batchPrimitive,
                            m_nBatchFlags,
                            m_nBatchPrimitives,
                            {},
                            {m_pBatchIndices, m_pBatchIndices + m_nBatchIndices},
                            m_batchWorld};
        // The raw bytes can be read as tVXColor only for this vertex type. For the others the
        // record's vertex list stays empty.
        if (m_batchVertexType == RENDER_VERTEX_COLOR)
        {
            const auto* vertices = reinterpret_cast<const tVXColor*>(m_pBatchVertices);
            record.vertices.assign(vertices, vertices + m_nBatchVertices);
        }
        flushes.push_back(std::move(record));
        ++m_nFlushes;
    }
    EmptyDynamicBatch();
}

void cRecordingRender::DrawMesh(void*, int, unsigned short*, int, int primitiveCount, const m4x4&, int,
                                _tRenderVertexType, _tRenderPrimitive)
{
    calls.push_back("DrawMesh " + std::to_string(primitiveCount));
}

int cRecordingRender::CreateTarget(int width, int height, tWindowHandle window, cRenderTarget& target,
                                   int withDepth)
{
    // Logged before the failure check, so a refused attempt still counts as a call. The target is
    // then left as it was.
    calls.push_back("CreateTarget");
    if (failCreations) return 0;
    target.width = width;
    target.height = height;
    target.window = window;
    target.kind = RENDER_TARGET_SWAPCHAIN;
    // Handles are just increasing numbers turned into pointers. They serve to tell objects apart
    // and must not be dereferenced.
    target.colorSurface = reinterpret_cast<void*>(++m_nextHandle);
    target.depthSurface = withDepth ? reinterpret_cast<void*>(++m_nextHandle) : nullptr;
    m_pTargets->Add(target);
    return 1;
}

void cRecordingRender::DeleteTarget(cRenderTarget& target)
{
    calls.push_back("DeleteTarget");
    // Starts at 1 so that the device's own back buffer in entry 0 is never removed. It returns at
    // the first match, and an unknown target changes nothing.
    for (int index = 1; index < m_pTargets->Count(); ++index)
        if ((*m_pTargets)[index] == target) return m_pTargets->Remove(index);
}

void cRecordingRender::SetTarget(const cRenderTarget& target, int)
{
    calls.push_back("SetTarget");
    // Replaces the current viewport as well, so a viewport set earlier is lost and has to be set
    // again after this.
    m_target = target;
}

void cRecordingRender::SetViewPort(const tRenderRect<float>& rect, int)
{
    calls.push_back("SetViewPort");
    m_target.viewport = rect;
}

void cRecordingRender::ApplyLights(int count)
{
    calls.push_back("ApplyLights");
    cRender::ApplyLights(count);
    m_nLights = count;
}

void cRecordingRender::DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4&, int shader,
                                  int primitiveCount, _tRenderPrimitive)
{
    calls.push_back("DrawBuffer " + std::to_string(vertexBuffer) + " " + std::to_string(indexBuffer) + " " +
                    std::to_string(shader) + " " + std::to_string(primitiveCount));
}

void cRecordingRender::Clear(unsigned flags, float, unsigned, unsigned)
{
    // Flushes first, so pending geometry comes before the clear in the log, as it would on screen.
    // EndFrame keeps the same order.
    Flush();
    calls.push_back("Clear " + std::to_string(flags));
}

int cRecordingRender::BeginFrame()
{
    calls.push_back("BeginFrame");
    // A failed begin leaves the frame flag as it was.
    if (beginFrameResult) m_bFrameBegin = 1;
    return beginFrameResult;
}

void cRecordingRender::EndFrame()
{
    Flush();
    calls.push_back("EndFrame");
    m_bFrameBegin = 0;
    ++m_nCurrentFrame;
}

int cRecordingRender::Flip()
{
    calls.push_back("Flip");
    // The counters cover one frame and restart here. The list of flush records is kept, so tests
    // can still read it after a flip.
    m_nSystemTrianglesCount = m_nTnlTrianglesCount = m_nSystemVertexesCount = m_nTnlVertexesCount = 0;
    m_nFlushes = 0;
    return flipResult;
}

void cRecordingRender::CreateZBuffer(int slot, int width, int height, _tRenderPixelFormat format)
{
    calls.push_back("CreateZBuffer " + std::to_string(slot));
    if (failCreations) return;
    cRenderZBuffer record;
    record.handle = reinterpret_cast<void*>(++m_nextHandle);
    record.width = width;
    record.height = height;
    record.format = format;
    PlaceZBuffer(slot, record);
}

void cRecordingRender::CreateBuffer(int slot, _tRenderBufferType type, void* source, int size)
{
    calls.push_back("CreateBuffer " + std::to_string(slot));
    // On a simulated failure nothing is placed, so the slot keeps its former content.
    if (!failCreations) PlaceBuffer(slot, new cRecordingBuffer(type, source, size));
}

void cRecordingRender::CreateParticleTank(int slot, int particleCount)
{
    calls.push_back("CreateParticleTank " + std::to_string(slot));
    if (failCreations) return;
    // The tank stores the numbers of these two buffers, so they must exist first. They are made
    // after the failure check, so a refused tank leaves no buffers behind.
    const int vertices = CreateVertexBuffer(RENDER_VERTEX_COLOR, g_tankVertices, 4);
    const int indices = CreateIndexBuffer(g_tankIndices, 6);
    PlaceParticleTank(slot, new cRecordingTank(particleCount, vertices, indices));
}

void cRecordingRender::ReleaseZBuffer(void* handle)
{
    releasedZBuffers.push_back(handle);
}

void cRecordingRender::SetView(const m4x4& view)
{
    calls.push_back("SetView");
    m_view = view;
}

void cRecordingRender::SetProj(const m4x4& proj)
{
    calls.push_back("SetProj");
    m_proj = proj;
}
} // namespace test
