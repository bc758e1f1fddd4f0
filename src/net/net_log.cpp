// NetLog: one formatted line to each chosen output; the standard output, file and debugger
// lines begin with "[thread id] ".
#include "quorblet/net_log.h"

#include "debugger/debugger.h"
#include "quorblet/debug_system.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Formats a log message once for each output chosen in g_outputs. NetLog drops messages above
// g_threshold, builds the thread prefix and passes the argument list to WriteToOutputs, which
// serves each output in turn. The setters change the shared globals, and the next message uses the
// new values.
constexpr int kLogChannelNetRdp = LOG_CHANNEL_NET_RDP;
constexpr int kDebuggerLineSize = 512;

int g_threshold = 10;
int g_outputs = NETLOG_FILE | NETLOG_DEBUG_LOG;
// The engine kept this log at the root of the system drive; here it lives in the working folder.
std::string g_file = "NET.log";

void ToDebugger(const char* text)
{
    if (platform::DebuggerAttached())
        std::fputs(text, stderr);
    else if (cDebugSystem::DebuggerOutputHook)
        cDebugSystem::DebuggerOutputHook(text);
}

void WriteToOutputs(const char* prefix, const char* format, va_list args)
{
    // Formatting uses up an argument list, so each output works on its own copy and args stays
    // fresh for the next.
    va_list copy;
    if (g_outputs & NETLOG_STDOUT)
    {
        va_copy(copy, args);
        std::fputs(prefix, stdout);
        std::vprintf(format, copy);
        va_end(copy);
    }
    if (g_outputs & NETLOG_FILE)
    {
        // The file is opened for appending and closed again for each message, so the text is
        // handed to the system at once and a new path applies from the next message. If it cannot
        // be opened, the other outputs still get theirs.
        if (FILE* file = std::fopen(g_file.c_str(), "at"))
        {
            va_copy(copy, args);
            std::fputs(prefix, file);
            std::vfprintf(file, format, copy);
            va_end(copy);
            std::fclose(file);
        }
    }
    if (g_outputs & NETLOG_DEBUGGER)
    {
        // Debugger text is cut to 511 characters and a terminating zero; the other outputs format
        // without this buffer.
        char line[kDebuggerLineSize];
        va_copy(copy, args);
        std::vsnprintf(line, sizeof line, format, copy);
        va_end(copy);
        ToDebugger(prefix);
        ToDebugger(line);
    }
    if (g_outputs & NETLOG_DEBUG_LOG)
    {
        va_copy(copy, args);
        cDebugSystem::SendToLogv(kLogChannelNetRdp, format, copy);
        va_end(copy);
    }
}
} // namespace

void NetLog(int level, const char* format, ...)
{
    // Level 0 passes whatever the threshold is. With the initial threshold of 10, level 10 is
    // written and level 11 is not.
    if (level != 0 && level > g_threshold) return;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "[%ld] ", static_cast<long>(syscall(SYS_gettid)));
    va_list args;
    va_start(args, format);
    WriteToOutputs(prefix, format, args);
    va_end(args);
}

void SetNetLogThreshold(int threshold)
{
    g_threshold = threshold;
}

void SetNetLogOutputs(int mask)
{
    g_outputs = mask;
}

void SetNetLogFile(const char* path)
{
    g_file = path ? path : "NET.log";
}
