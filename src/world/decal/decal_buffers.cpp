// Model decal buffers: a pool of triangle buffers lent to static models, the least recently used
// one going to the next model that needs one, and the per-frame draw queue.
#include "quorblet/decal_world.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/render.h"
#include "quorblet/render_resources.h"

#include <algorithm>
#include <cstring>

// Lends a fixed pool of triangle buffers to models and draws them. FindFreeBuffer hands out an
// index, AddDecalInBuffer adds one triangle at a time, and DrawDBuffer queues the buffer with a
// matrix until FlushDBuffers draws the queue and empties it. Each buffer has a copy in memory that
// is changed first and then uploaded whole. A vertex count of zero marks a buffer as free.
void cWorldDecalManager::MakeBuffers()
{
    const size_t vertices = static_cast<size_t>(3 * ndbuffertris);
    m_buffers.resize(static_cast<size_t>(ndbuffers));
    m_queue.resize(static_cast<size_t>(ndbuffers));
    for (tBuffer& buffer : m_buffers)
    {
        buffer.vertices.assign(vertices, tVXMesh{});
        buffer.indices.resize(vertices);
        // Vertices are not shared, so the indices simply count up. They are 16 bits wide, so
        // ndbuffertris may be at most 21845; one more triangle would need indices above 65535.
        for (size_t i = 0; i < vertices; ++i)
            buffer.indices[i] = static_cast<uint16_t>(i);
        if (!render) continue;
        buffer.vertexBuffer =
            render->CreateBuffer(RENDER_BUFFER_MESH, buffer.vertices.data(), static_cast<int>(vertices));
        buffer.indexBuffer =
            render->CreateBuffer(RENDER_BUFFER_INDEX, buffer.indices.data(), static_cast<int>(vertices));
    }
}

void cWorldDecalManager::FreeBuffers()
{
    for (tBuffer& buffer : m_buffers)
        for (int handle : {buffer.vertexBuffer, buffer.indexBuffer})
            if (render && handle != -1) render->DeleteBuffer(handle);
    m_buffers.clear();
}

void cWorldDecalManager::ResetBuffers()
{
    for (tBuffer& buffer : m_buffers)
    {
        buffer.shader = -1;
        buffer.owner = nullptr;
        buffer.lastUse = 0.0f;
        // This frees the buffer for FindFreeBuffer. The old vertices stay until the buffer is lent
        // again and blanked there.
        buffer.vertexCount = 0;
    }
    m_nQueue = 0;
}

void cWorldDecalManager::UploadBuffer(tBuffer& buffer)
{
    cRenderBuffer* target =
        render && buffer.vertexBuffer != -1 ? render->GetBuffer(buffer.vertexBuffer) : nullptr;
    void* data = nullptr;
    if (!target || !target->Lock(&data, 0, 0) || !data) return;
    std::memcpy(data, buffer.vertices.data(), buffer.vertices.size() * sizeof(tVXMesh));
    target->Unlock();
}

int cWorldDecalManager::FindFreeBuffer(const void* owner, int shader, int)
{
    if (m_buffers.empty()) return -1;
    // An unused buffer is preferred, and only when there is none does the one with the oldest
    // lastUse lose its triangles. lastUse moves on when a triangle is added, not when the buffer
    // is drawn.
    auto chosen =
        std::find_if(m_buffers.begin(), m_buffers.end(), [](const tBuffer& b) { return b.vertexCount == 0; });
    if (chosen == m_buffers.end())
        chosen = std::min_element(m_buffers.begin(), m_buffers.end(),
                                  [](const tBuffer& a, const tBuffer& b) { return a.lastUse < b.lastUse; });
    // The former owner is not told. It can find out by comparing GetBufferOwner with itself before
    // using its index again.
    chosen->owner = owner;
    chosen->shader = shader;
    // The count stays zero until a triangle is added, so a second call before that returns the
    // same buffer.
    chosen->vertexCount = 0;
    // The draw call is given no vertex count, so unused triangles must show nothing. Blank
    // vertices are all equal, which leaves those triangles without area.
    std::fill(chosen->vertices.begin(), chosen->vertices.end(), tVXMesh{});
    UploadBuffer(*chosen);
    return static_cast<int>(chosen - m_buffers.begin());
}

int cWorldDecalManager::AddDecalInBuffer(int buffer, int shader, int vertexCount, const tVXMesh* vertices)
{
    if (buffer < 0 || buffer >= GetBufferCount() || vertexCount != 3 || !vertices) return -1;
    tBuffer& target = m_buffers[static_cast<size_t>(buffer)];
    target.shader = shader;
    target.lastUse = m_fTime;
    const int capacity = static_cast<int>(target.vertices.size());
    if (target.vertexCount + 3 > capacity)
    {
        // A full buffer drops its oldest triangle by moving the rest down. With room for two, A B
        // plus C becomes B C and the count goes from 6 to 3 and back to 6.
        std::copy(target.vertices.begin() + 3, target.vertices.end(), target.vertices.begin());
        target.vertexCount -= 3;
    }
    std::copy(vertices, vertices + 3, target.vertices.begin() + target.vertexCount);
    UploadBuffer(target);
    target.vertexCount += 3;
    return buffer;
}

const void* cWorldDecalManager::GetBufferOwner(int buffer) const
{
    return buffer >= 0 && buffer < GetBufferCount() ? m_buffers[static_cast<size_t>(buffer)].owner : nullptr;
}

void cWorldDecalManager::DrawDBuffer(int buffer, const m4x4& matrix)
{
    if (m_queue.empty()) return;
    if (m_nQueue == static_cast<int>(m_queue.size()))
    {
        // Each buffer should be queued once a frame; a caller that does more loses its oldest entry.
        std::move(m_queue.begin() + 1, m_queue.end(), m_queue.begin());
        --m_nQueue;
        ++m_nDroppedDraws;
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "DecalManager: draw queue full, %d entries dropped\n",
                                m_nDroppedDraws);
    }
    m_queue[static_cast<size_t>(m_nQueue++)] = {matrix, buffer};
}

void cWorldDecalManager::DrawBuffer(const tBuffer& buffer, const m4x4& world)
{
    if (buffer.vertexCount < 3 || !render) return;
    render->DrawBuffer(buffer.vertexBuffer, buffer.indexBuffer, world, buffer.shader);
}

void cWorldDecalManager::FlushDBuffers()
{
    for (int i = 0; i < m_nQueue; ++i)
    {
        const tQueued& entry = m_queue[static_cast<size_t>(i)];
        // The queue holds indexes and not pointers, so an entry is checked when it is drawn, in
        // case the buffers were freed after it was queued.
        if (entry.buffer >= 0 && entry.buffer < GetBufferCount())
            DrawBuffer(m_buffers[static_cast<size_t>(entry.buffer)], entry.world);
    }
    m_nQueue = 0;
}

// Draws the buffer at once with the given matrix and leaves the queue as it is.
void cWorldDecalManager::FlushDBuffer(int buffer, const m4x4& matrix)
{
    if (buffer >= 0 && buffer < GetBufferCount()) DrawBuffer(m_buffers[static_cast<size_t>(buffer)], matrix);
}
