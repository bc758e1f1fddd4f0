// Failed assertions and fatal errors: the report text with the call stack, the game's error
// callbacks, the report dialog and what the user chose there.
#include "quorblet/debug_system.h"

#include "dbghelp/bounded_text.h"
#include "dbghelp/dbghelp_constants.h"
#include "debugger/debugger.h"
#include "dialog/message_box.h"

#include <cstdlib>
#include <cstring>

// Turns a failed assertion or a fatal error into a report with the call stack, logs it, passes it
// to the callbacks and shows it in a dialog. AssertHelper may return to the caller, while
// SendToLogRaiseException always ends in the shutdown functions and process exit. The fatal path
// takes its message from the stored log text, so callers switch on EnableMsgStorage beforehand.
void (*cDebugSystem::ErrorCallBack)(const char*) = nullptr;
void (*cDebugSystem::UserErrorCallBack)(const char*) = nullptr;
const char* const cDebugSystem::m_szPureFunctionMessage = "PURE virtual function call : '%s'\n";

namespace
{
constexpr int kDebugChannel = LOG_CHANNEL_GENERAL;

// Shutdown functions run before std::exit destroys static objects. The status -1 is seen as 255 by
// a parent process on Linux.
[[noreturn]] void ShutDownAndExit()
{
    cDebugSystem::CallShutdownFunctions();
    std::exit(-1);
}

int Length(const char* text)
{
    return static_cast<int>(std::strlen(text));
}
} // namespace

void cDebugSystem::AssertHelper(const char* message, const char* file, int line)
{
    static char report[kAssertionReportSize];
    static platform::cDialogOwner owner;
    static bool exitStarted = false;

    std::snprintf(report, sizeof report, "%.*s\n\nIn file '%s'\nAt line %d\n\nContinue anyway?",
                  kAssertionMessageLength, message ? message : "", file ? file : "", line);
    SendToLog(kDebugChannel, "%s\n", report);
    const int reportLength = Length(report);
    // The stack is written over the terminating zero of the text, within the space left. The log
    // then gets only this new tail, as the first part was already sent.
    DhForceDumpCallStack(report + reportLength, kAssertionReportSize - reportLength);
    SendToLog(kDebugChannel, "%s", report + reportLength);
    if (UserErrorCallBack) UserErrorCallBack(report);

    int choice = DH_RESULT_CONTINUE;
    int fullDump = 0;
    // Without a dialog the assertion is only reported and the program goes on.
    if (!DhMessageBox(owner.Choose(m_hwndMain), report, DH_DIALOG_ASSERTION, &choice, &fullDump)) return;
    if (fullDump) DhForceMiniDump();
    // A shutdown function may itself fail an assertion. The flag keeps a second exit choice from
    // starting the shutdown again inside the first.
    if (choice == DH_RESULT_EXIT && !exitStarted)
    {
        exitStarted = true;
        ShutDownAndExit();
    }
    if (choice == DH_RESULT_BREAK) platform::DebugBreak();
}

void cDebugSystem::SendToLogRaiseException(int, const char* format, ...)
{
    static char report[kFatalReportSize];
    static platform::cDialogOwner owner;

    va_list args;
    va_start(args, format);
    SendToLogv(kDebugChannel, format, args);
    va_end(args);
    SendToLog(kDebugChannel, "ERROR_EXIT: Program execution suspended\n");

    // The copy must come before EnableMsgStorage(0), which clears m_strMsg. It holds the prefix,
    // the message and the ERROR_EXIT line, if storage was on.
    CopyText(report, sizeof report, m_strMsg.c_str());
    EnableMsgStorage(0);
    const int storedLength = Length(report);
    DhForceDumpCallStack(report + storedLength, kFatalReportSize - storedLength);
    SendToLog(kDebugChannel, "CallStack :\n%s", report);
    if (UserErrorCallBack) UserErrorCallBack(report);
    if (ErrorCallBack) ErrorCallBack(report);

    int choice = DH_RESULT_EXIT;
    int fullDump = 0;
    // Without a dialog there is nobody to ask; the caller cannot go on after a fatal error.
    if (DhMessageBox(owner.Choose(m_hwndMain), report, DH_DIALOG_EXCEPTION, &choice, &fullDump))
    {
        if (fullDump) DhForceMiniDump();
        if (choice == DH_RESULT_BREAK) platform::DebugBreak();
    }
    ShutDownAndExit();
}
