// Cursors over the in-memory blocks that carry resources across a device reset. The blocks
// never leave the process, so fields are copied in the machine's own layout and a pointer takes
// eight bytes. The caller sizes the block first; the cursors do not check its end.
#pragma once

#include <cstring>

class cResetBlockWriter
{
public:
    explicit cResetBlockWriter(unsigned char* at) : m_at(at) {}
    template <class T> void Put(const T& value)
    {
        std::memcpy(m_at, &value, sizeof(T));
        m_at += sizeof(T);
    }
    // Zeros when data is null.
    void PutBytes(const void* data, unsigned size)
    {
        if (data)
            std::memcpy(m_at, data, size);
        else
            std::memset(m_at, 0, size);
        m_at += size;
    }
    void PutString(const char* text) { PutBytes(text, unsigned(std::strlen(text) + 1)); }

private:
    unsigned char* m_at;
};

class cResetBlockReader
{
public:
    explicit cResetBlockReader(const unsigned char* at) : m_at(at) {}
    template <class T> T Take()
    {
        T value;
        std::memcpy(&value, m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    // Skips the bytes when data is null.
    void TakeBytes(void* data, unsigned size)
    {
        if (data) std::memcpy(data, m_at, size);
        m_at += size;
    }
    const char* TakeString()
    {
        const char* text = reinterpret_cast<const char*>(m_at);
        m_at += std::strlen(text) + 1;
        return text;
    }
    const unsigned char* At() const { return m_at; }
    void Skip(unsigned size) { m_at += size; }

private:
    const unsigned char* m_at;
};
