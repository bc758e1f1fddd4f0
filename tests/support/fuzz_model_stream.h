// A fuzz input read through the converting model file stream: byte 0 picks the byte order (bit 0
// set: written big-endian), the rest is an exact copy of the file. Owns the copy, the memory file
// and the stream.
#pragma once

#include "quorblet/file.h"
#include "quorblet/model_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test
{
class cFuzzModelStream
{
public:
    // size must be at least 1.
    cFuzzModelStream(const uint8_t* data, size_t size) : m_bytes(data + 1, data + size)
    {
        cModelFileSave::SetBigEndian(data[0] & 1);
        m_file = cMemFile::Create(0);
        m_file->Open(m_bytes.data(), static_cast<int64_t>(m_bytes.size()));
        m_stream = cModelFileLoadConvert::Create(m_file);
    }
    ~cFuzzModelStream()
    {
        m_stream->Destroy();
        m_file->Destroy();
    }
    cFuzzModelStream(const cFuzzModelStream&) = delete;
    cFuzzModelStream& operator=(const cFuzzModelStream&) = delete;

    cModelFileLoad* Stream() const { return m_stream; }
    // Bytes of the file (the input less its first byte).
    size_t Size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
    cMemFile* m_file;
    cModelFileLoad* m_stream;
};
} // namespace test
