// A bounds-checked cursor over a body of bytes held in memory (a chunk of a map file). Every read
// names what it wanted, so a short or damaged body fails with a reason instead of reading past its
// end; after the first failure every read fails and the first reason is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace io
{
class cByteCursor
{
public:
    cByteCursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    size_t Left() const { return m_size - m_pos; }
    const uint8_t* Here() const { return m_data + m_pos; }
    void Fail(const std::string& reason)
    {
        if (m_error.empty()) m_error = reason;
    }

    template <class T> bool Read(T& value, const char* what) { return ReadBytes(&value, sizeof(T), what); }
    // count records of T, refused before any allocation when the body cannot hold them.
    template <class T> bool ReadArray(std::vector<T>& out, size_t count, const char* what)
    {
        if (Failed()) return false;
        if (count > Left() / sizeof(T)) return Truncated(what);
        out.resize(count);
        return ReadBytes(out.data(), count * sizeof(T), what);
    }
    bool Skip(size_t n, const char* what)
    {
        if (Failed()) return false;
        if (n > Left()) return Truncated(what);
        m_pos += n;
        return true;
    }
    bool ReadBytes(void* out, size_t n, const char* what)
    {
        if (Failed()) return false;
        if (n > Left()) return Truncated(what);
        if (n) std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }

private:
    bool Truncated(const char* what)
    {
        Fail(std::string("truncated ") + what);
        return false;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    std::string m_error;
};
} // namespace io
