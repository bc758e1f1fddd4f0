/*
 * Looks for a tracer in the kernel's status text for this process and raises SIGTRAP only when one
 * is found, since the signal's default action would end the process.
 */
#include "debugger/debugger.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace platform
{
bool DebuggerAttached()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, status))
    {
        if (std::strncmp(line, "TracerPid:", 10) == 0)
        {
            int pid = 0;
            std::sscanf(line + 10, "%d", &pid);
            // The kernel gives 0 when nobody is tracing.
            attached = pid != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}

void DebugBreak()
{
    if (DebuggerAttached())
        std::raise(SIGTRAP);
}
} // namespace platform
