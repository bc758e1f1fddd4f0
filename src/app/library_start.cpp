// The library's own start-up pair and the COM pair. There is no COM on this platform: only the
// shutdown record remains, so a second InitCOM is refused by the shutdown list as before.
#include "quorblet/application.h"
#include "quorblet/debug_system.h"

namespace
{
constexpr int kLibraryChannel = LOG_CHANNEL_GENERAL;

tTermInfo g_doneQuorblet{DoneQuorblet, "DoneQuorblet", nullptr};
tTermInfo g_doneCom{DoneCOM, "DoneCOM", nullptr};
} // namespace

void InitQuorblet()
{
    cDebugSystem::RegisterShutdownFunction(&g_doneQuorblet);
    cDebugSystem::SendToLog(kLibraryChannel, "InitQuorblet Ok\n");
}

void DoneQuorblet()
{
    cDebugSystem::SendToLog(kLibraryChannel, "DoneQuorblet Ok\n");
}

void InitCOM()
{
    cDebugSystem::RegisterShutdownFunction(&g_doneCom);
}

void DoneCOM() {}
