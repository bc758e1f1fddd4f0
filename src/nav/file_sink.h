// A checked writer for the path finders' and the level map's files: it stops at the first short
// write and remembers that it did.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

class cSink
{
public:
    explicit cSink(FILE* stream) : m_stream(stream) {}
    bool Bytes(const void* data, size_t size)
    {
        m_ok = m_ok && (size == 0 || std::fwrite(data, 1, size, m_stream) == size);
        return m_ok;
    }
    template <class T> bool Value(const T& value) { return Bytes(&value, sizeof(T)); }
    template <class T> bool Counted(const std::vector<T>& values)
    {
        return Value(static_cast<int32_t>(values.size())) && Array(values);
    }
    template <class T> bool Array(const std::vector<T>& values)
    {
        return Bytes(values.data(), values.size() * sizeof(T));
    }
    // A count, then the firsts, then the counts of as many runs.
    template <class Range> bool Ranges(const std::vector<Range>& ranges)
    {
        Value(static_cast<int32_t>(ranges.size()));
        for (const Range& r : ranges)
            Value(r.first);
        for (const Range& r : ranges)
            Value(r.count);
        return m_ok;
    }
    bool Ok() const { return m_ok; }

private:
    FILE* m_stream;
    bool m_ok = true;
};
