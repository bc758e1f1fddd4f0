// cStaticBuffers: four preallocated 128 KB buffers handed out before the heap is used.
#pragma once

#include "io/file_constants.h"

// Serves the first four files (caches) or members (inflate input) read at once without a heap
// allocation; a fifth, or any request while static buffers are switched off, comes from the
// tracked heap. The switch is shared by every set: an archive turns it off while it opens its
// long-lived handles so that the static buffers stay free for member files.
class cStaticBuffers
{
public:
    explicit cStaticBuffers(const char* exhaustedMessage) : m_szExhausted(exhaustedMessage) {}
    cStaticBuffers(const cStaticBuffers&) = delete;
    cStaticBuffers& operator=(const cStaticBuffers&) = delete;

    unsigned char* Take(int size);
    void GiveBack(unsigned char* buffer);

    static void SetStaticAllowed(bool allowed) { s_bAllowed = allowed; }

private:
    alignas(64) unsigned char m_buffers[io::kStaticBufferCount][io::kCacheSize];
    bool m_inUse[io::kStaticBufferCount] = {};
    const char* m_szExhausted;

    static bool s_bAllowed;
};

// Read-ahead cache buffers of every file, and inflate input buffers of archive and zip members.
cStaticBuffers& CacheBuffers();
cStaticBuffers& InflateInputBuffers();
