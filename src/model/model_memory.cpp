// ModelAlloc, ModelFree and ModelRealloc over "ModelPool4" and the tracked heap.
#include "quorblet/model_memory.h"

#include "quorblet/debug_system.h"
#include "quorblet/mem_pool.h"

#include <cstring>

namespace
{
constexpr int CELL_BYTES = 4;
QB_POOL_INIT_PRIORITY cMemFreeListAllocator g_modelPool4("ModelPool4", CELL_BYTES, 512, 4);
} // namespace

void* ModelAlloc(int size)
{
    // Each size up to four bytes, zero included, takes one whole cell.
    if (size <= CELL_BYTES) return g_modelPool4.Alloc(CELL_BYTES);
    return cDebugSystem::SafeMalloc(size);
}

void ModelFree(void*& p)
{
    if (!p) return;
    // The address tells where a block came from, so callers need not remember its size.
    if (g_modelPool4.IsHeapPtr(p))
        g_modelPool4.Free(p);
    else
        cDebugSystem::SafeFree(p);
    p = nullptr;
}

void* ModelRealloc(void* p, int size)
{
    if (!p) return ModelAlloc(size);
    // A heap block stays on the heap even when it shrinks to cell size.
    if (!g_modelPool4.IsHeapPtr(p)) return cDebugSystem::SafeRealloc(size, p);
    if (size <= CELL_BYTES) return p;
    void* block = cDebugSystem::SafeMalloc(size);
    // On failure the old cell is still valid and still the caller's.
    if (!block) return nullptr;
    std::memcpy(block, p, CELL_BYTES);
    g_modelPool4.Free(p);
    return block;
}
