// zlib set-up shared by archive and zip members.
#pragma once

#include <zlib.h>

namespace io
{
constexpr int kZlibWindowBits = MAX_WBITS;        // a stream with its zlib header
constexpr int kRawDeflateWindowBits = -MAX_WBITS; // zip members: raw deflate data

// zlib allocation functions over the tracked heap.
void* TrackedAlloc(void* opaque, unsigned items, unsigned size);
void TrackedFree(void* opaque, void* address);

// Zeroes stream and initialises it for inflating with the installed zlib's own version.
bool InflateInit(z_stream& stream, int windowBits, alloc_func alloc, free_func release, void* opaque);
} // namespace io
