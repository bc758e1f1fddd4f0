// A GL buffer that vertices and indices drawn from memory are copied into, front to back.
// Writes never wait for the GPU: a region is written unsynchronised, and when the ring is full
// its storage is orphaned and writing starts over.
#pragma once

#include "d3d8/d3d8_constants.h"

#include <epoxy/gl.h>

namespace platform::d3d8
{
class cStreamRing
{
public:
    explicit cStreamRing(UINT size);
    ~cStreamRing();
    cStreamRing(const cStreamRing&) = delete;
    cStreamRing& operator=(const cStreamRing&) = delete;

    GLuint Buffer() const { return m_buffer; }
    // Copies bytes in at an offset aligned to 4 and returns the offset; the ring grows when the
    // bytes do not fit in it at all.
    GLintptr Push(const void* data, UINT bytes);
    // Makes room for pushes of that many bytes in all, so none of them starts the ring over.
    void Reserve(UINT bytes);

private:
    void StartOver(UINT size);

    GLuint m_buffer = 0;
    UINT m_size;
    UINT m_head = 0;
};
} // namespace platform::d3d8
