// The shutdown list: start-up functions register their counterparts, the game runs them once,
// newest first, so teardown mirrors start-up.
#include "quorblet/debug_system.h"

#include "dbghelp/crash_guard.h"

tTermInfo* cDebugSystem::m_listShutdownFns = nullptr;

namespace
{
constexpr int kShutdownChannel = LOG_CHANNEL_SHUTDOWN;

// A language exception or a crash inside one function fails that function only.
bool RunGuarded(void (*function)())
{
    try
    {
        return RunCatchingCrashes(function);
    }
    catch (...)
    {
        return false;
    }
}
} // namespace

void cDebugSystem::RegisterShutdownFunction(tTermInfo* record)
{
    if (!record) return;
    for (const tTermInfo* entry = m_listShutdownFns; entry; entry = entry->next)
    {
        if (entry->function == record->function)
        {
            SendToLog(kShutdownChannel,
                      "The shutdown function with the address 0x%lx is already registered.\n",
                      reinterpret_cast<unsigned long>(record->function));
            return;
        }
    }
    record->next = m_listShutdownFns;
    m_listShutdownFns = record;
}

void cDebugSystem::CallShutdownFunctions()
{
    SendToLog(kShutdownChannel, "> Shutting Down\n");
    while (m_listShutdownFns)
    {
        tTermInfo* record = m_listShutdownFns;
        // Unlink first: a function that runs the list again must not call itself.
        m_listShutdownFns = record->next;
        SendToLog(kShutdownChannel, "call '%s'\n", record->name);
        if (!RunGuarded(record->function))
        {
            SendToLog(LOG_NO_PREFIX, "\n");
            SendToLog(kShutdownChannel, "The shutdown procedure '%s' with address 0x%lx failed !\n",
                      record->name, reinterpret_cast<unsigned long>(record->function));
        }
    }
    SendToLog(kShutdownChannel, "< Shutting Down\n");
}
