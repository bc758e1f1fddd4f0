// A bounds-checked cursor over a terrain chunk body: every read names what it wanted, so a short
// body fails with a reason instead of reading past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class cTerChunkReader
{
public:
    cTerChunkReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    const std::string& Error() const { return m_error; }
    size_t Left() const { return m_size - m_pos; }
    const uint8_t* Here() const { return m_data + m_pos; }
    bool Fail(const std::string& reason)
    {
        if (m_error.empty()) m_error = reason;
        return false;
    }
    template <class T> bool Read(T& value, const char* what) { return ReadBytes(&value, sizeof(T), what); }
    // count records of T, refused before any allocation when the body cannot hold them.
    template <class T> bool ReadArray(std::vector<T>& out, uint64_t count, const char* what)
    {
        if (count > Left() / sizeof(T)) return Fail(std::string("truncated ") + what);
        out.resize(size_t(count));
        return ReadBytes(out.data(), size_t(count) * sizeof(T), what);
    }
    bool ReadBytes(void* out, size_t n, const char* what)
    {
        if (!m_error.empty()) return false;
        if (n > Left()) return Fail(std::string("truncated ") + what);
        if (n) std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    std::string m_error;
};

// Appends the bytes of plain values to a chunk body.
template <class T> void TerPut(std::vector<uint8_t>& out, const T& value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}
template <class T> void TerPutArray(std::vector<uint8_t>& out, const T* values, size_t count)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values);
    out.insert(out.end(), bytes, bytes + count * sizeof(T));
}
