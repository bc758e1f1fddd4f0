// A fuzz input read through a byte stream over an exact copy of its bytes, so that any read
// beyond them is caught. Owns the copy.
#pragma once

#include "quorblet/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test
{
class cFuzzByteStream
{
public:
    cFuzzByteStream(const uint8_t* data, size_t size) : m_bytes(data, data + size)
    {
        m_stream.SetBuf(m_bytes.data(), static_cast<int>(m_bytes.size()), -1);
    }
    cFuzzByteStream(const cFuzzByteStream&) = delete;
    cFuzzByteStream& operator=(const cFuzzByteStream&) = delete;

    cByteStream& Stream() { return m_stream; }

private:
    std::vector<uint8_t> m_bytes;
    cByteStream m_stream;
};

// A seed made of everything written into a stream.
inline std::string SeedOfStream(cByteStream& stream)
{
    return std::string(stream.GetBuf(), stream.GetBuf() + stream.GetSize());
}
} // namespace test
