// A GL buffer that data drawn from memory (vertices, indices, uniform blocks, versions of dynamic
// buffers) is copied into, front to back. The store stays mapped for its whole life, so a push is
// a plain copy; written regions are rewritten only through Write, by callers that know no draw
// reads them, and when the ring is full a fresh store replaces it (the old one lives on in GL
// until the draws reading it are done).
#pragma once

#include "d3d8/d3d8_constants.h"

#include <epoxy/gl.h>

namespace platform::d3d8
{
class cStreamRing
{
public:
    // What Push returns when no store could be mapped (logged).
    static constexpr GLintptr kFailed = -1;

    // Pushes start at multiples of alignment (a power of two).
    cStreamRing(UINT size, UINT alignment);
    ~cStreamRing();
    cStreamRing(const cStreamRing&) = delete;
    cStreamRing& operator=(const cStreamRing&) = delete;

    // Changes when the ring starts over in a fresh store.
    GLuint Buffer() const { return m_buffer; }
    // Copies bytes in and returns their offset, or kFailed; the ring grows when the bytes do not
    // fit in it at all.
    GLintptr Push(const void* data, UINT bytes);
    // Like Push, but leaves the bytes for the caller to write through At.
    GLintptr Allocate(UINT bytes);
    // Where an offset Allocate returned lies in the mapped store, until the ring starts over;
    // null while no store is mapped.
    unsigned char* At(GLintptr offset) const { return m_mapped ? m_mapped + offset : nullptr; }
    // Makes room for pushes of that many bytes in all, so none of them starts the ring over.
    void Reserve(UINT bytes);
    // Copies bytes over part of the current store, for a caller that knows no draw reads it;
    // nothing past the store is written.
    void Write(GLintptr offset, const void* data, UINT bytes);

private:
    // False, logged, when the fresh store cannot be mapped; the ring is then left as it was.
    bool StartOver(UINT size);

    GLuint m_buffer = 0;
    unsigned char* m_mapped = nullptr;
    UINT m_size;
    UINT m_alignment;
    UINT m_head = 0;
};
} // namespace platform::d3d8
