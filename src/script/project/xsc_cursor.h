// Bounded little-endian reads over one chunk's payload. The first read that would pass the end,
// or a check that fails, records a reason; from then on every read gives zero, so a parser can
// run on and test Ok() where it matters. Counts are checked against the bytes left before they
// size anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class cXscCursor
{
public:
    cXscCursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Ok() const { return m_reason == nullptr; }
    const char* Reason() const { return m_reason; }
    size_t Left() const { return m_size - m_pos; }
    bool AtEnd() const { return m_pos == m_size; }
    void Fail(const char* reason)
    {
        if (!m_reason) m_reason = reason;
    }

    uint8_t U8()
    {
        if (!Need(1)) return 0;
        return m_data[m_pos++];
    }
    uint32_t U32()
    {
        if (!Need(4)) return 0;
        const uint8_t* p = m_data + m_pos;
        m_pos += 4;
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    int I32() { return static_cast<int>(U32()); }
    void Skip(size_t count)
    {
        if (Need(count)) m_pos += count;
    }
    // A count of records of at least minBytes each that the bytes left can hold; else 0 and a
    // failure.
    int Count(size_t minBytes)
    {
        const int count = I32();
        if (count < 0 || (minBytes > 0 && static_cast<size_t>(count) > Left() / minBytes))
        {
            Fail("count beyond the chunk");
            return 0;
        }
        return count;
    }
    // A length 0 .. limit; else 0 and a failure.
    int Length(int limit)
    {
        const int length = I32();
        if (length < 0 || length > limit)
        {
            Fail("length out of range");
            return 0;
        }
        return length;
    }
    std::string Text(int length)
    {
        if (length < 0 || !Need(static_cast<size_t>(length))) return {};
        std::string text(reinterpret_cast<const char*>(m_data + m_pos), static_cast<size_t>(length));
        m_pos += static_cast<size_t>(length);
        return text;
    }
    std::string Name(int limit) { return Text(Length(limit)); }

private:
    bool Need(size_t count)
    {
        if (!Ok()) return false;
        if (count > Left())
        {
            Fail("chunk ends inside a record");
            return false;
        }
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    const char* m_reason = nullptr;
};
