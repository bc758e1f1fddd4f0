// cFileCache: the read-ahead cache of one file, and the static buffers it prefers.
#pragma once

#include "quorblet/mem_pool.h"

#include <cstdint>

class cFile;

// Bytes read ahead from the owner's LowRead. Bytes [0, filled) are the stream just before the
// owner's raw position; [index, filled) are not consumed yet. Empty means index = filled = 0, so
// a seek back can only land on bytes that really came from the stream. partial counts bytes a
// read delivered before a "not ready" report interrupted it; the repeated read continues there.
class cFileCache
{
    QB_POOLED_CLASS()

public:
    explicit cFileCache(cFile* owner) : m_pOwner(owner) {}
    virtual ~cFileCache();

    // Takes a buffer of at least size bytes (a static one while allowed) and empties the cache.
    void SetUp(int size);
    void Empty() { m_nFilled = m_nIndex = 0; }
    bool HasBuffer() const { return m_pBuffer != nullptr; }
    int64_t Unconsumed() const { return m_pBuffer && m_nIndex < m_nFilled ? m_nFilled - m_nIndex : 0; }
    int Index() const { return m_nIndex; }
    int Partial() const { return m_nPartial; }

    int64_t Read(void* buffer, int64_t size);
    // Moves within the bytes held; returns the distance moved (negative backwards).
    int64_t Skip(int64_t delta);

private:
    int64_t Fill();
    void GiveBufferBack();

    int m_nCapacity = 0;
    int m_nFilled = 0;
    int m_nIndex = 0;
    unsigned char* m_pBuffer = nullptr;
    cFile* m_pOwner;
    int64_t m_nPartial = 0;
};
