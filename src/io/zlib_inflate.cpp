#include "io/zlib_inflate.h"

#include <cstring>

namespace io
{
bool InflateInit(z_stream& stream, int windowBits, alloc_func alloc, free_func release, void* opaque)
{
    std::memset(&stream, 0, sizeof stream);
    stream.zalloc = alloc;
    stream.zfree = release;
    stream.opaque = opaque;
    return inflateInit2_(&stream, windowBits, zlibVersion(), static_cast<int>(sizeof stream)) == Z_OK;
}
} // namespace io
