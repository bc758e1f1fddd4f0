// A bounds-checked reader over the rest of an open file, for the path finders' loaders: every
// read either delivers all its bytes or fails, and counts are checked against what is left before
// anything is allocated.
#pragma once

#include "quorblet/file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class cFileCursor
{
public:
    explicit cFileCursor(cFile& file) : m_file(file) {}

    bool Bytes(void* out, int64_t size)
    {
        return size >= 0 && size <= Left() && m_file.Read(out, size) == size;
    }
    template <class T> bool Value(T& out) { return Bytes(&out, sizeof(T)); }
    int64_t Left() const { return std::max<int64_t>(0, m_file.GetSize() - m_file.GetPos()); }

private:
    cFile& m_file;
};

// A count, then its records; a count of 0 or less reads none. The records must fit in what is left.
template <class T, class ReadOne>
bool ReadCounted(cFileCursor& in, std::vector<T>& out, int64_t recordSize, ReadOne readOne)
{
    int32_t count = 0;
    if (!in.Value(count)) return false;
    if (count <= 0) return true;
    if (count > in.Left() / recordSize) return false;
    out.resize(static_cast<size_t>(count));
    for (T& record : out)
        if (!readOne(in, record)) return false;
    return true;
}
