// Engine names: the form every table lookup and every source sees.
#pragma once

#include <cstddef>

namespace io
{
// Normalises name into out: leading separators dropped, '/' turned into '\', upper case, empty
// and "." parts dropped, ".." taking back the part before it. Refuses (false) a name that climbs
// out of its root, names a drive, or does not fit in kMaxNameLength characters; a trailing
// separator is kept, so a folder name never passes for a file name.
bool NormaliseName(const char* name, char* out, size_t size);

// Upper case and '\' separators only, leading separators dropped: the form of search patterns.
void NormalisePattern(const char* pattern, char* out, size_t size);
} // namespace io
