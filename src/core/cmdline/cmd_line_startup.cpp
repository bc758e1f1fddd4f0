// The global command line and its start-up pair.
#include "quorblet/cmd_line.h"

#include "quorblet/debug_system.h"

cCmdLine* command_line = nullptr;

namespace
{
void DoneCmd()
{
    delete command_line;
    command_line = nullptr;
}

tTermInfo g_doneCmd{DoneCmd, "DoneCmd", nullptr};
} // namespace

void InitCmd(const char* text)
{
    delete command_line; // a second start-up replaces the first line
    command_line = new cCmdLine;
    if (text) command_line->ReadFromString(text);
    cDebugSystem::RegisterShutdownFunction(&g_doneCmd);
}
