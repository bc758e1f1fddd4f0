/*
 * Adapts the tracked heap to zlib's allocation calls and sets up inflate streams with the
 * allocators the caller passes.
 */
#include "io/zlib_inflate.h"

#include "quorblet/debug_system.h"

#include <cstdint>
#include <cstring>

namespace io
{
void* TrackedAlloc(void*, unsigned items, unsigned size)
{
    // Multiplied in 64 bits, as 65536 * 65536 would wrap to 0 in 32; a null result tells zlib that
    // memory ran out.
    const uint64_t bytes = static_cast<uint64_t>(items) * size;
    return bytes > 0 && bytes <= INT32_MAX ? cDebugSystem::SafeMalloc(static_cast<int>(bytes)) : nullptr;
}

void TrackedFree(void*, void* address)
{
    if (address) cDebugSystem::SafeFree(address);
}

bool InflateInit(z_stream& stream, int windowBits, alloc_func alloc, free_func release, void* opaque)
{
    std::memset(&stream, 0, sizeof stream);
    stream.zalloc = alloc;
    stream.zfree = release;
    stream.opaque = opaque;
    return inflateInit2_(&stream, windowBits, zlibVersion(), static_cast<int>(sizeof stream)) == Z_OK;
}
} // namespace io
