// The sky dome's copies in memory and its managed device buffers.
#include "render/dx/stream/rsd_asky_dx.h"

#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/render_dx.h"

#include "quorblet/debug_system.h"
#include "quorblet/render_pipeline_interfaces.h"

#include <algorithm>
#include <cstring>

using namespace platform;

// Keeps the sky dome in system memory and mirrors it into managed device buffers. Fill checks a
// source, copies it and calls CreateBuffers, and Restore calls CreateBuffers again from the same
// copies. DestroyPlatformData releases only the device side, so the copies outlive it and can also
// be written out by Precache.
QB_DEFINE_RSD_CLASS(cRSDASkyDX);

namespace rsd_asky_dx
{
constexpr int kMaxSkyVertices = 65536; // what 16-bit indices reach

// Returns null for a usable source, else the reason for the log. The counts are checked before the
// pointers, and the pointers before the indices are read. With 4 vertices, index 3 is accepted and
// index 4 refused.
const char* SourceProblem(const tRSDASkySource& source)
{
    if (source.vertexCount < 0 || source.vertexCount > kMaxSkyVertices || source.indexCount < 0)
        return "counts out of range";
    if ((source.vertexCount && !source.vertices) || (source.indexCount && !source.indices))
        return "missing vertices or indices";
    const unsigned short* first = source.indices;
    const unsigned short* end = first + source.indexCount;
    if (source.indexCount &&
        std::any_of(first, end, [&](unsigned short i) { return i >= source.vertexCount; }))
        return "an index past the vertex count";
    return nullptr;
}

template <class Buffer, class Element> void CopyInto(Buffer* buffer, const std::vector<Element>& elements)
{
    BYTE* bytes = nullptr;
    // A buffer that failed to be created arrives here as null and is passed over, so CreateBuffers
    // need not test each one.
    if (!buffer || Failed(buffer->Lock(0, 0, &bytes, 0)) || !bytes) return;
    std::memcpy(bytes, elements.data(), elements.size() * sizeof(Element));
    buffer->Unlock();
}
} // namespace rsd_asky_dx

cRSDASkyDX::~cRSDASkyDX()
{
    DestroyPlatformData();
}

int cRSDASkyDX::Fill(const tRSDASkySource& source)
{
    // A refused source returns before anything is assigned, so geometry from an earlier Fill stays
    // in place.
    if (const char* problem = rsd_asky_dx::SourceProblem(source))
    {
        cDebugSystem::SendToLog(0, "Sky geometry refused: %s\n", problem);
        return 0;
    }
    m_vertices.assign(source.vertices, source.vertices + size_t(source.vertexCount) * VERTEX_FLOATS);
    m_indices.assign(source.indices, source.indices + source.indexCount);
    CreateBuffers();
    return 1;
}

// A buffer that cannot be made is logged and left out; the sky then draws nothing.
void cRSDASkyDX::CreateBuffers()
{
    // The old buffers must go first, or the creation calls below would overwrite their pointers
    // and leak them.
    DestroyPlatformData();
    cRenderDX* device = DeviceDX();
    if (!device || m_vertices.empty() || m_indices.empty()) return;
    if (Failed(device->CreateVertexBuffer(UINT(m_vertices.size() * sizeof(float)), D3DUSAGE_WRITEONLY, 0,
                                          D3DPOOL_MANAGED, &m_pVertices)) ||
        !m_pVertices)
    {
        m_pVertices = nullptr;
        cDebugSystem::SendToLog(0, "Failed creating sky vertex buffer!\n");
    }
    if (Failed(device->CreateIndexBuffer(UINT(m_indices.size() * sizeof(uint16_t)), D3DUSAGE_WRITEONLY,
                                         D3DFMT_INDEX16, D3DPOOL_MANAGED, &m_pIndices)) ||
        !m_pIndices)
    {
        m_pIndices = nullptr;
        cDebugSystem::SendToLog(0, "Failed creating sky index buffer!\n");
    }
    rsd_asky_dx::CopyInto(m_pVertices, m_vertices);
    rsd_asky_dx::CopyInto(m_pIndices, m_indices);
}

// Four vertices and six indices take 4 * 28 + 6 * 2 = 124 bytes.
unsigned cRSDASkyDX::GetPrecacheSize()
{
    return unsigned(m_vertices.size() * sizeof(float) + m_indices.size() * sizeof(uint16_t));
}

// The block must hold at least GetPrecacheSize bytes. The indices follow the vertices directly,
// with no header or padding.
void cRSDASkyDX::Precache(unsigned char* block)
{
    if (!m_vertices.empty()) std::memcpy(block, m_vertices.data(), m_vertices.size() * sizeof(float));
    if (!m_indices.empty())
        std::memcpy(block + m_vertices.size() * sizeof(float), m_indices.data(),
                    m_indices.size() * sizeof(uint16_t));
}

void cRSDASkyDX::DestroyPlatformData()
{
    ReleaseBuffers(m_pVertices, m_pIndices);
}

// Rebuilt from the copies kept here, not from the block.
void cRSDASkyDX::Restore(unsigned char*)
{
    CreateBuffers();
}
