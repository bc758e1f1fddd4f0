// A bounds-checked cursor over one chunk body of a map file. Every read names what it wanted, so
// a short or damaged body fails with a reason instead of reading past the chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class cChunkReader
{
public:
    cChunkReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    size_t Left() const { return m_size - m_pos; }
    void Fail(const std::string& reason)
    {
        if (m_error.empty()) m_error = reason;
    }

    template <class T> bool Read(T& value, const char* what) { return ReadBytes(&value, sizeof(T), what); }
    // A count that must be 0 or more and whose records of recordSize bytes fit in what is left.
    bool ReadCount(int32_t& count, size_t recordSize, const char* what)
    {
        if (!Read(count, what)) return false;
        if (count < 0 || (recordSize && static_cast<size_t>(count) > Left() / recordSize))
        {
            Fail(std::string("bad ") + what + " count " + std::to_string(count));
            return false;
        }
        return true;
    }
    template <class T> bool ReadArray(std::vector<T>& out, size_t count, const char* what)
    {
        if (count > Left() / sizeof(T))
        {
            Fail(std::string("truncated ") + what);
            return false;
        }
        out.resize(count);
        if (count) std::memcpy(out.data(), m_data + m_pos, count * sizeof(T));
        m_pos += count * sizeof(T);
        return true;
    }
    // A count, then that many records.
    template <class T> bool ReadCounted(std::vector<T>& out, const char* what)
    {
        int32_t count = 0;
        return ReadCount(count, sizeof(T), what) && ReadArray(out, static_cast<size_t>(count), what);
    }
    bool Skip(size_t n, const char* what)
    {
        if (Failed()) return false;
        if (n > Left())
        {
            Fail(std::string("truncated ") + what);
            return false;
        }
        m_pos += n;
        return true;
    }
    bool ReadBytes(void* out, size_t n, const char* what)
    {
        if (Failed()) return false;
        if (n > Left())
        {
            Fail(std::string("truncated ") + what);
            return false;
        }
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
