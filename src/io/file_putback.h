// cPutback: the push-back stack of one file.
#pragma once

#include "io/file_constants.h"
#include "quorblet/mem_pool.h"

// Bytes handed back to a file, read again last pushed first. The index counts down from the
// capacity (empty) to 0 (full).
class cPutback
{
    QB_POOLED_CLASS()

public:
    int Count() const { return m_nCapacity - m_nIndex; }
    bool Push(char c)
    {
        if (m_nIndex == 0) return false;
        m_buffer[--m_nIndex] = c;
        return true;
    }
    char Pop() { return m_buffer[m_nIndex++]; }
    void Empty() { m_nIndex = m_nCapacity; }

private:
    char m_buffer[io::kPutbackSize];
    int m_nIndex = io::kPutbackSize;
    int m_nCapacity = io::kPutbackSize;
};
