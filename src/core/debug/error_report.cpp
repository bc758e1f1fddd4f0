// Assertion and fatal-error reports (interim: log and end; crash reports come with the
// platform's call-stack service).
#include "quorblet/debug_system.h"

#include <cstdlib>

void (*cDebugSystem::ErrorCallBack)(const char*) = nullptr;
void (*cDebugSystem::UserErrorCallBack)(const char*) = nullptr;
const char* const cDebugSystem::m_szPureFunctionMessage = "PURE virtual function call : '%s'\n";

void cDebugSystem::AssertHelper(const char* message, const char* file, int line)
{
    SendToLog(0, "%.1599s\n\nIn file '%s'\nAt line %d\n\nContinue anyway?\n", message, file, line);
}

void cDebugSystem::SendToLogRaiseException(int, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SendToLogv(0, format, args);
    va_end(args);
    SendToLog(0, "ERROR_EXIT: Program execution suspended\n");
    EnableMsgStorage(0);
    CallShutdownFunctions();
    std::exit(-1);
}

int cDebugSystem::GetExceptionDescription(char*, int, const tExceptionPointers*)
{
    return 0;
}
