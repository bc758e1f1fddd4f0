// The pool of the model file streams: a 256-byte buffer that falls back to the heap when full.
#include "model/model_file_pool.h"

#include "quorblet/mem_pool.h"

namespace
{
constexpr unsigned POOL_BYTES = 256;
alignas(16) unsigned char g_poolBuffer[POOL_BYTES];
QB_POOL_INIT_PRIORITY cMemTempAllocator g_pool("TempModelFilePool", g_poolBuffer, POOL_BYTES);
} // namespace

cMemTempAllocator& ModelFilePool()
{
    return g_pool;
}

void* ModelFileStreamMemory(std::size_t size)
{
    return g_pool.Alloc(size, alignof(std::max_align_t));
}
