// cRender: buffers, particle tanks, shared z-buffers and targets by handle, and the lists behind
// them. Every handle from a caller is checked before it is used.
#include "quorblet/render.h"
#include "quorblet/texture_manager.h"

#include "window/window.h"

#include <algorithm>

namespace
{
// Stores an item at a slot, first appending empty entries until the list reaches it.
template <class T> void StoreAt(cList<T>& list, int slot, const T& item, const T& empty)
{
    // Runs until the slot itself exists: with 2 entries and slot 4 it appends entries 2, 3 and 4,
    // and the last of them is then overwritten.
    while (list.Count() <= slot)
        list.Add(empty);
    list[slot] = item;
}

// Accepts a null list and a negative index, so the handle checks can call it first and index the
// list only after it succeeds.
template <class T> bool InList(const cList<T>* list, int index)
{
    return list && index >= 0 && index < list->Count();
}
} // namespace

// --- lists ---

void cRender::CreateManagedLists()
{
    // Builds only the lists that are null, so a repeated call keeps existing lists and their
    // handles. ReallocBuffers depends on this to get new lists after clearing the pointers.
    if (!m_pBuffers) m_pBuffers = new cList<cRenderBuffer*>(m_nMangedBuffersSize, m_nMangedBuffersGrow);
    if (!m_pParticleTanks)
        m_pParticleTanks = new cList<cRenderParticleTank*>(m_nMangedPTanksSize, m_nMangedPTanksGrow);
    if (!m_pZBuffers) m_pZBuffers = new cList<cRenderZBuffer>(m_nMangedZBuffersSize, m_nMangedZBuffersGrow);
    if (!m_pTargets) m_pTargets = new cList<cRenderTarget>(m_nMangedTargetsSize, m_nMangedTargetsGrow);
}

void cRender::PlaceBuffer(int slot, cRenderBuffer* buffer)
{
    QB_ASSERT(m_pBuffers && slot >= 0);
    if (!m_pBuffers || slot < 0) return;
    // The slot must be past the end or empty. Overwriting a live entry would lose the only pointer
    // the list holds to that buffer.
    QB_ASSERT(!InList(m_pBuffers, slot) || !(*m_pBuffers)[slot]);
    // The type is spelled out because nullptr alone would make the template deduce a different T
    // for the empty value.
    StoreAt<cRenderBuffer*>(*m_pBuffers, slot, buffer, nullptr);
}

void cRender::PlaceParticleTank(int slot, cRenderParticleTank* tank)
{
    QB_ASSERT(m_pParticleTanks && slot >= 0);
    if (!m_pParticleTanks || slot < 0) return;
    StoreAt<cRenderParticleTank*>(*m_pParticleTanks, slot, tank, nullptr);
}

void cRender::PlaceZBuffer(int slot, const cRenderZBuffer& record)
{
    QB_ASSERT(m_pZBuffers && slot >= 0);
    if (!m_pZBuffers || slot < 0) return;
    StoreAt(*m_pZBuffers, slot, record, cRenderZBuffer());
}

// Returns the list's length when no entry is empty, which means append: {A, null, B} gives 1 and
// {A, B} gives 2. Freed slots are reused, so an old handle can later name a different object. The
// list must not be null.
template <class T> int cRender::FirstFreeSlot(const cList<T*>* list)
{
    const int count = list->Count();
    for (int slot = 0; slot < count; ++slot)
        if (!(*list)[slot]) return slot;
    return count;
}

// Z-buffer records are stored by value, so a free slot is told by IsFree instead of a null
// pointer.
int cRender::FirstFreeZBufferSlot() const
{
    const int count = m_pZBuffers->Count();
    for (int slot = 0; slot < count; ++slot)
        if ((*m_pZBuffers)[slot].IsFree()) return slot;
    return count;
}

// True only for an index inside the list whose entry is not null. A failure is logged under the
// operation's name, so callers just return their own failure value.
bool cRender::LiveBufferHandle(int handle, const char* operation) const
{
    if (InList(m_pBuffers, handle) && (*m_pBuffers)[handle]) return true;
    cDebugSystem::SendToLog(LOG_CHANNEL_RENDER, "%s: no buffer with handle %d\n", operation, handle);
    return false;
}

bool cRender::LiveParticleTankHandle(int handle, const char* operation) const
{
    if (InList(m_pParticleTanks, handle) && (*m_pParticleTanks)[handle]) return true;
    cDebugSystem::SendToLog(LOG_CHANNEL_RENDER, "%s: no particle tank with handle %d\n", operation, handle);
    return false;
}

bool cRender::LiveZBufferIndex(int index, const char* operation) const
{
    if (InList(m_pZBuffers, index) && !(*m_pZBuffers)[index].IsFree()) return true;
    cDebugSystem::SendToLog(LOG_CHANNEL_RENDER, "%s: no z-buffer with index %d\n", operation, index);
    return false;
}

// --- buffers ---

int cRender::CreateBuffer(_tRenderBufferType type, void* source, int size)
{
    if (!m_pBuffers || type < 0 || type >= RENDER_BUFFER_TYPES || size < 0)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_RENDER,
                                "CreateBuffer: cannot create a buffer of kind %d and size %d\n",
                                static_cast<int>(type), size);
        return -1;
    }
    const int slot = FirstFreeSlot(m_pBuffers);
    CreateBuffer(slot, type, source, size);
    // The slot was only picked above, not reserved. Whether the call for that slot succeeded is
    // read from the list, which may still be too short to hold it, hence the range test before the
    // lookup.
    if (!InList(m_pBuffers, slot) || !(*m_pBuffers)[slot])
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_RENDER, "CreateBuffer: the device made no buffer of kind %d\n",
                                static_cast<int>(type));
        return -1;
    }
    ++m_nBuffers;
    return slot;
}

int cRender::CreateIndexBuffer(unsigned short* indices, int count)
{
    return CreateBuffer(RENDER_BUFFER_INDEX, indices, count);
}

int cRender::CreateVertexBuffer(_tRenderVertexType type, void* vertices, int count)
{
    // The type indexes g_RenderVertex2Buffer below, so it has to be in range before the lookup.
    if (type < 0 || type >= RENDER_VERTEX_TYPES)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_RENDER, "CreateVertexBuffer: unknown vertex type %d\n",
                                static_cast<int>(type));
        return -1;
    }
    return CreateBuffer(static_cast<_tRenderBufferType>(g_RenderVertex2Buffer[type]), vertices, count);
}

int cRender::LoadBuffer(cFile* file)
{
    if (!m_pBuffers) return -1;
    const int slot = FirstFreeSlot(m_pBuffers);
    // Both the call's result and the slot must show success before the buffer is counted and its
    // handle given out.
    if (!LoadBuffer(slot, file) || !InList(m_pBuffers, slot) || !(*m_pBuffers)[slot]) return -1;
    ++m_nBuffers;
    return slot;
}

void cRender::DeleteBuffer(int handle)
{
    if (!LiveBufferHandle(handle, "DeleteBuffer")) return;
    // The entry is cleared before Destroy, so the handle is already dead while the buffer is being
    // torn down. The list keeps its length, and the other handles stay valid.
    cRenderBuffer* buffer = (*m_pBuffers)[handle];
    (*m_pBuffers)[handle] = nullptr;
    buffer->Destroy();
    --m_nBuffers;
}

cRenderBuffer* cRender::GetBuffer(int handle)
{
    return LiveBufferHandle(handle, "GetBuffer") ? (*m_pBuffers)[handle] : nullptr;
}

void cRender::DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4& world, int shader)
{
    if (!LiveBufferHandle(vertexBuffer, "DrawBuffer") || !LiveBufferHandle(indexBuffer, "DrawBuffer")) return;
    // The index buffer is read as a triangle list with three indices per triangle, so 36 indices
    // draw 12 primitives.
    DrawBuffer(vertexBuffer, indexBuffer, world, shader, (*m_pBuffers)[indexBuffer]->GetSize() / 3,
               RENDER_PRIMITIVE_TRILIST);
}

void cRender::DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4& world0, const m4x4& world1,
                         int shader)
{
    if (!LiveBufferHandle(vertexBuffer, "DrawBuffer") || !LiveBufferHandle(indexBuffer, "DrawBuffer")) return;
    DrawBuffer(vertexBuffer, indexBuffer, world0, world1, shader, (*m_pBuffers)[indexBuffer]->GetSize() / 3,
               RENDER_PRIMITIVE_TRILIST);
}

// --- particle tanks ---

int cRender::CreateParticleTank(int particleCount)
{
    if (!m_pParticleTanks || particleCount < 0) return -1;
    const int slot = FirstFreeSlot(m_pParticleTanks);
    // Unlike CreateBuffer, this adds the entry before the call, which is why the check below can
    // index the slot without a range test. If creation fails, the null entry stays and the next
    // FirstFreeSlot finds it.
    if (slot == m_pParticleTanks->Count()) m_pParticleTanks->Add(nullptr); // reserve the index
    CreateParticleTank(slot, particleCount);
    if (!(*m_pParticleTanks)[slot])
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_RENDER,
                                "CreateParticleTank: the device made no tank of %d particles\n",
                                particleCount);
        return -1;
    }
    ++m_nParticleTanks;
    return slot;
}

void cRender::DeleteParticleTank(int handle)
{
    if (!LiveParticleTankHandle(handle, "DeleteParticleTank")) return;
    cRenderParticleTank* tank = (*m_pParticleTanks)[handle];
    (*m_pParticleTanks)[handle] = nullptr;
    --m_nParticleTanks;
    tank->Destroy();
}

cRenderParticleTank* cRender::GetParticleTank(int handle)
{
    return LiveParticleTankHandle(handle, "GetParticleTank") ? (*m_pParticleTanks)[handle] : nullptr;
}

int cRender::LockParticleTank(int handle, _tRenderParticleTankFlag channel, tRenderParticleTankLockData& lock)
{
    if (!LiveParticleTankHandle(handle, "LockParticleTank")) return 0;
    // The channel is checked before it reaches the tank; on either early return the caller's lock
    // data is left untouched.
    if (channel < 0 || channel >= RENDER_PTANK_CHANNELS) return 0;
    return (*m_pParticleTanks)[handle]->Lock(channel, lock);
}

void cRender::UnlockParticleTank(int handle)
{
    if (LiveParticleTankHandle(handle, "UnlockParticleTank")) (*m_pParticleTanks)[handle]->Unlock();
}

void cRender::DrawParticleTank(int handle, int shader)
{
    if (LiveParticleTankHandle(handle, "DrawParticleTank")) (*m_pParticleTanks)[handle]->Draw(shader);
}

// --- shared z-buffers ---

int cRender::CreateZBuffer(int width, int height, _tRenderPixelFormat format)
{
    if (!m_pZBuffers) return -1;
    for (int index = 0; index < m_pZBuffers->Count(); ++index)
    {
        cRenderZBuffer& record = (*m_pZBuffers)[index];
        // Requests with equal width, height and format share one record and get the same index
        // back. Each successful create therefore needs its own DeleteZBuffer.
        if (!record.IsFree() && record.width == width && record.height == height && record.format == format)
        {
            ++record.references;
            return index;
        }
    }
    const int slot = FirstFreeZBufferSlot();
    CreateZBuffer(slot, width, height, format);
    if (!InList(m_pZBuffers, slot) || (*m_pZBuffers)[slot].IsFree())
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_RENDER, "CreateZBuffer: the device made no %dx%d z-buffer\n",
                                width, height);
        return -1;
    }
    ++m_nZBuffers;
    return slot;
}

void cRender::DeleteZBuffer(int index)
{
    if (!LiveZBufferIndex(index, "DeleteZBuffer")) return;
    cRenderZBuffer& record = (*m_pZBuffers)[index];
    // Only the last user releases the buffer: with 2 references the first delete leaves 1 and
    // returns, and the second reaches 0 and goes on.
    if (--record.references > 0) return;
    ReleaseZBuffer(record.handle);
    // Resetting the record marks the slot free for FirstFreeZBufferSlot. It must come after the
    // release, which still needs the handle.
    record = cRenderZBuffer();
    --m_nZBuffers;
}

// Finds the record by its device handle and drops one reference, exactly as deleting by index
// does. A null or unknown handle is ignored without a log entry.
void cRender::DeleteZBuffer(void* handle)
{
    if (!handle || !m_pZBuffers) return;
    for (int index = 0; index < m_pZBuffers->Count(); ++index)
        if ((*m_pZBuffers)[index].handle == handle) return DeleteZBuffer(index);
}

void* cRender::GetZBuffer(int index)
{
    return LiveZBufferIndex(index, "GetZBuffer") ? (*m_pZBuffers)[index].handle : nullptr;
}

// --- targets ---

int cRender::CreateTarget(tWindowHandle window, cRenderTarget& target, int withDepth)
{
    const tRect client = platform::GetClientRect(window);
    // An empty client area still gives a size of 1 x 1, so no zero or negative size is passed on.
    const int width = std::max(1, client.right - client.left),
              height = std::max(1, client.bottom - client.top);
    return CreateTarget(width, height, window, target, withDepth);
}

int cRender::CreateChain(tWindowHandle window, int withDepth)
{
    // This record is dropped on return; SetActiveChain and DeleteChain later find a chain in
    // m_pTargets by its window.
    cRenderTarget target;
    return CreateTarget(window, target, withDepth);
}

int cRender::SetActiveChain(tWindowHandle window)
{
    for (int index = 0; index < GetTargetsCount(); ++index)
    {
        if ((*m_pTargets)[index].window != window) continue;
        SetTarget((*m_pTargets)[index], 0);
        return 1;
    }
    return 0;
}

int cRender::DeleteChain(tWindowHandle window)
{
    for (int index = 0; index < GetTargetsCount(); ++index)
    {
        if ((*m_pTargets)[index].window != window) continue;
        // Returns straight after the delete, so the loop never goes on with an index into a list
        // that may have changed. Only the first target of the window is removed.
        DeleteTarget((*m_pTargets)[index]);
        return 1;
    }
    return 0;
}

// Points at the entry inside the list, not at a copy, so it must not be used once the list is
// gone.
const cRenderTarget* cRender::GetTarget(int index) const
{
    return InList(m_pTargets, index) ? &(*m_pTargets)[index] : nullptr;
}

// --- lists after the device's buffers were destroyed ---

void cRender::ReallocBuffers()
{
    // Z-buffer 0 is the one record that survives. It is copied by value here because the list
    // holding it is deleted next. The targets list is not touched.
    const bool keepDepth = m_pZBuffers && m_pZBuffers->Count() > 0;
    const cRenderZBuffer deviceDepth = keepDepth ? (*m_pZBuffers)[0] : cRenderZBuffer();
    delete m_pZBuffers;
    delete m_pParticleTanks;
    delete m_pBuffers;
    // The pointers must be null before CreateManagedLists runs, or it would keep the deleted
    // lists. All earlier buffer and tank handles are void from here on.
    m_pZBuffers = nullptr;
    m_pParticleTanks = nullptr;
    m_pBuffers = nullptr;
    m_nBuffers = m_nParticleTanks = m_nZBuffers = 0;
    if (textureManager)
    {
        textureManager->DestroyBuffers();
        textureManager->CreateBuffers();
    }
    CreateManagedLists();
    if (!keepDepth) return;
    // The new list is empty, so the saved record lands at index 0 again and that index keeps its
    // meaning. Its reference count comes along with the copy.
    m_pZBuffers->Add(deviceDepth);
    m_nZBuffers = 1;
}
