// The decompression arena: one fixed block that serves the zlib allocations of one inflate
// stream at a time, so that reading an archive member allocates nothing from the heap.
#pragma once

namespace io
{
// zlib allocation functions. The first stream to allocate (told apart by its opaque value)
// owns the arena until all its blocks are freed again; any other stream, and any request the
// arena cannot hold, is served by the tracked heap.
void* ArenaAlloc(void* opaque, unsigned items, unsigned size);
void ArenaFree(void* opaque, void* address);
} // namespace io
