// cLinkVector: a vector of plain elements kept in a chain of chunks, so that appending never moves
// elements already stored. A cursor makes walking the elements in order cheap.
#pragma once

#include "quorblet/debug_system.h"

#include <type_traits>

// Elements are not constructed or cleared: T must be a plain type (pointers, words, records).
template <class T> class cLinkVector
{
    static_assert(std::is_trivially_copyable_v<T>, "cLinkVector holds plain elements only");

public:
    cLinkVector() = default;
    ~cLinkVector()
    {
        while (m_first)
        {
            tChunk* next = m_first->next;
            cDebugSystem::SafeFree(m_first->elements);
            delete m_first;
            m_first = next;
        }
    }
    cLinkVector(const cLinkVector&) = delete;
    cLinkVector& operator=(const cLinkVector&) = delete;

    // Adds room for count more elements at the end (nothing for count <= 0).
    void AppendChunk(int count)
    {
        if (count <= 0) return;
        auto* chunk =
            new tChunk{nullptr, count, static_cast<T*>(cDebugSystem::SafeMalloc(count * int(sizeof(T))))};
        (m_first ? m_last->next : m_first) = chunk;
        m_last = chunk;
        m_size += count;
    }

    // Element i, or null outside 0 .. size - 1. The element after the last one asked for is
    // found without walking the chain.
    T* Element(int i)
    {
        if (i < 0 || i >= m_size) return nullptr;
        if (m_cursor && i == m_cursorIndex + 1)
        {
            if (++m_cursorOffset == m_cursor->count)
            {
                m_cursor = m_cursor->next;
                m_cursorOffset = 0;
            }
        }
        else
        {
            m_cursor = m_first;
            m_cursorOffset = i;
            while (m_cursorOffset >= m_cursor->count)
            {
                m_cursorOffset -= m_cursor->count;
                m_cursor = m_cursor->next;
            }
        }
        m_cursorIndex = i;
        return &m_cursor->elements[m_cursorOffset];
    }

    int Size() const { return m_size; }

private:
    struct tChunk
    {
        tChunk* next;
        int count;
        T* elements;
    };

    tChunk* m_first = nullptr;
    tChunk* m_last = nullptr;
    int m_size = 0;
    tChunk* m_cursor = nullptr;
    int m_cursorOffset = 0;
    int m_cursorIndex = -1;
};
