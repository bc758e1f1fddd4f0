// The unhandled-exception report.
#include "dbghelp/unhandled_exception.h"

#include "dbghelp/bounded_text.h"
#include "dbghelp/dbghelp_constants.h"
#include "dbghelp/minidump_files.h"
#include "debugger/debugger.h"
#include "dialog/message_box.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
char g_report[kExceptionReportSize];
std::atomic<bool> g_reported{false};
platform::cDialogOwner g_owner;

// _Exit runs neither atexit handlers nor static destructors and need not flush stdio, so the
// shutdown functions and the flush have to come first.
[[noreturn]] void EndProcess()
{
    cDebugSystem::EnableMsgStorage(0);
    cDebugSystem::CallShutdownFunctions();
    // The process state is broken: flush what was written and leave without static destructors.
    std::fflush(nullptr);
    std::_Exit(-1);
}

// Fills g_report in three steps, each appending at the terminator the one before left, with only
// the remaining size passed on.
void BuildReport(const tExceptionPointers& pointers)
{
    std::snprintf(g_report, sizeof g_report, "STACK DUMP saved in\n%s\n\n", LastMiniDumpPath());
    // Measured from the buffer, because snprintf returns the untruncated length, which could point
    // past the end.
    const int used = static_cast<int>(std::strlen(g_report));
    cDebugSystem::GetExceptionDescription(g_report + used, kExceptionReportSize - used, &pointers);
    const greg_t* registers = pointers.context->uc_mcontext.gregs;
    const int described = static_cast<int>(std::strlen(g_report));
    // Starting from the registers saved at the crash makes the walk begin at the faulting frame,
    // not in this handler.
    DhDumpCallStack(static_cast<unsigned long>(registers[REG_RIP]),
                    static_cast<unsigned long>(registers[REG_RSP]),
                    static_cast<unsigned long>(registers[REG_RBP]), g_report + described,
                    kExceptionReportSize - described);
}
} // namespace

void ReportUnhandledException(const tExceptionPointers& pointers)
{
    // The atomic exchange lets exactly one caller through, even when two threads crash together or
    // the report itself faults.
    if (g_reported.exchange(true)) return;
    // Written before BuildReport, which puts the path of the last dump at the top of the text.
    DhWriteMiniDumpEx(DH_MINIDUMP_STACK, &pointers);
    BuildReport(pointers);
    cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "%s", g_report);
    if (cDebugSystem::UserErrorCallBack) cDebugSystem::UserErrorCallBack(g_report);

    int choice = DH_RESULT_EXIT;
    int fullDump = 0;
    if (!DhMessageBox(g_owner.Choose(cDebugSystem::m_hwndMain), g_report, DH_DIALOG_EXCEPTION, &choice,
                      &fullDump))
        EndProcess(); // nobody to ask: going on would only fault again
    if (fullDump && !DhWriteMiniDumpEx(DH_MINIDUMP_FULL_MEMORY, &pointers))
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "Writing minidump failed.\n");
    if (choice == DH_RESULT_BREAK)
    {
        platform::DebugBreak();
        return;
    }
    EndProcess();
}
