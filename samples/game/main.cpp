// The smallest game program: starts the library's debug system, logs, and shuts down.
#include "quorblet/debug_system.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main()
{
    cDebugSystem::Init();
    cDebugSystem::OpenDebugChannels();
    cDebugSystem::SendToLog(4, "Vorz Engine sample started\n");
    cDebugSystem::CallShutdownFunctions();

    char folder[PATH_MAX];
    std::printf("debug.log written to %s/%s\n", getcwd(folder, sizeof folder) ? folder : ".",
                cDebugSystem::m_szLogFile);
    return EXIT_SUCCESS;
}
