// The running program's full path, as the system's module-name query gives it.
#include "window/window.h"

#include <unistd.h>

namespace platform
{
bool GetExecutablePath(char* path, size_t size)
{
    if (!path || size == 0) return false;
    const ssize_t length = readlink("/proc/self/exe", path, size);
    if (length < 0)
    {
        path[0] = '\0';
        return false;
    }
    // A path that does not fit is cut, as the system's query cuts it.
    const size_t kept = static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size - 1;
    path[kept] = '\0';
    return kept == static_cast<size_t>(length);
}
} // namespace platform
