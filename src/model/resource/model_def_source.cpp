// The model manager's hooks as the loaders see them.
#include "quorblet/model_def_source.h"

#include <cstring>

namespace
{
// Maps a model path to the path to open, through the installed source or, when none is set, by a
// plain copy. The pointer is not owned, so the source must stay alive until it is replaced or set
// to null.
cModelDefSource* g_modelDefSource = nullptr;

int CopyModelPath(const char* path, char* out, size_t size)
{
    const size_t length = std::strlen(path);
    // The terminator needs a byte too: 15 characters fit a size of 16, while 16 are refused and
    // leave out empty.
    if (length >= size)
    {
        if (size) out[0] = 0;
        return 0;
    }
    std::memcpy(out, path, length + 1);
    return 1;
}
} // namespace

int cModelDefSource::ProcessModelPath(const char* path, char* out, size_t size)
{
    return CopyModelPath(path, out, size);
}

void SetModelDefSource(cModelDefSource* source)
{
    g_modelDefSource = source;
}

cModelDefSource* GetModelDefSource()
{
    return g_modelDefSource;
}

int ProcessModelPath(const char* path, char* out, size_t size)
{
    return g_modelDefSource ? g_modelDefSource->ProcessModelPath(path, out, size) : CopyModelPath(path, out, size);
}
