// A growing byte record written field by field in little-endian order, whatever the layout of
// the values in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class cLittleEndianBytes
{
public:
    void U8(uint8_t value) { m_bytes.push_back(value); }
    void U16(uint16_t value) { Put(value, 2); }
    void U32(uint32_t value) { Put(value, 4); }
    void U64(uint64_t value) { Put(value, 8); }
    void Bytes(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    void Zeros(size_t size) { m_bytes.insert(m_bytes.end(), size, 0); }

    const uint8_t* Data() const { return m_bytes.data(); }
    size_t Size() const { return m_bytes.size(); }

private:
    void Put(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    std::vector<uint8_t> m_bytes;
};
