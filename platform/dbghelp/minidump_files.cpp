// Minidump files: named after the executable and the local time, written next to it.
#include "dbghelp/minidump_files.h"

#include "dbghelp/bounded_text.h"
#include "dbghelp/dbghelp_constants.h"
#include "dbghelp/minidump_writer.h"
#include "quorblet/debug_system.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int kDebugChannel = LOG_CHANNEL_GENERAL;
// Written only by DhWriteMiniDumpEx, before the file is opened: it names the latest dump
// attempted, even if opening failed, and misses dumps written to a path the caller chose.
char g_lastDumpPath[kDumpPathSize];

const char* KindTag(int kind)
{
    return kind == DH_MINIDUMP_STACK ? "stack_" : kind == DH_MINIDUMP_FULL_MEMORY ? "full_" : "";
}

// "<folder>/<executable without extension>_<kind>yyyy-MM-dd_HH-mm-ss.dmp"; false without a name.
bool BuildDumpPath(int kind, char (&path)[kDumpPathSize])
{
    char executable[PATH_MAX];
    const ssize_t pathLength = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (pathLength <= 0) return false;
    // readlink adds no terminator, which is why one byte was held back above.
    executable[pathLength] = '\0';
    char* slash = std::strrchr(executable, '/');
    char* name = slash ? slash + 1 : executable;
    // The search starts at the file name, so a dot in a folder is left alone: "/opt/v1.2/game"
    // stays whole. A leading dot does not count as an extension, so ".tool" keeps its name.
    char* extension = std::strrchr(name, '.');
    if (extension && extension != name) *extension = '\0';
    if (!*name) return false;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    // executable still holds the folder, which puts the dump beside the program: "/opt/game.bin"
    // with the stack kind gives "/opt/game_stack_", the stamp and ".dmp".
    const int length = std::snprintf(path, sizeof path, "%s_%s%s.dmp", executable, KindTag(kind), stamp);
    // snprintf returns the length it needed, so a result of 1024 or more means the path was cut
    // and is refused.
    return length > 0 && length < static_cast<int>(sizeof path);
}

const char* SavedMessage(int kind)
{
    return kind == DH_MINIDUMP_STACK         ? "Stack dump was saved in '%s'\n"
           : kind == DH_MINIDUMP_FULL_MEMORY ? "Full memory dump was saved in '%s'\n"
                                             : "Memory dump was saved in '%s'\n";
}
} // namespace

const char* LastMiniDumpPath()
{
    return g_lastDumpPath;
}

int DhWriteMiniDump(const char* path, int kind, const tExceptionPointers* pointers)
{
    DhInit();
    ucontext_t here;
    // The null signal marks a state captured on request, for which ExceptionCode gives
    // EXCEPTION_NONE.
    tExceptionPointers requested{nullptr, &here};
    if (!pointers || !pointers->context)
    {
        // Captured in this frame, which stays alive while WriteMinidump reads the context.
        getcontext(&here);
        pointers = &requested;
    }
    // Truncates an existing file. The stamp resolves to one second, so a second dump of the same
    // kind within that second replaces the first.
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) return 0;
    const int result = WriteMinidump(file, kind, *pointers);
    close(file);
    cDebugSystem::SendToLog(kDebugChannel, SavedMessage(kind), path);
    return result;
}

int DhWriteMiniDumpEx(int kind, const tExceptionPointers* pointers)
{
    DhInit();
    char path[kDumpPathSize];
    if (!BuildDumpPath(kind, path)) return 0;
    // Done only once a complete path exists, so a failed build leaves the previous path in place.
    CopyText(g_lastDumpPath, sizeof g_lastDumpPath, path);
    return DhWriteMiniDump(path, kind, pointers);
}

int DhWriteMiniDumpOnlyStack(const tExceptionPointers* pointers)
{
    return DhWriteMiniDumpEx(DH_MINIDUMP_STACK, pointers);
}

int DhWriteMiniDumpFull(const tExceptionPointers* pointers)
{
    return DhWriteMiniDumpEx(DH_MINIDUMP_FULL_MEMORY, pointers);
}

// A full dump of the caller's own state, taken without stopping it.
void DhForceMiniDump()
{
    ucontext_t here;
    // Captured here rather than left to DhWriteMiniDump's fallback, so the recorded registers
    // belong to this function's frame. The call below finishes before the local context goes away.
    getcontext(&here);
    const tExceptionPointers pointers{nullptr, &here};
    DhWriteMiniDumpEx(DH_MINIDUMP_FULL_MEMORY, &pointers);
    cDebugSystem::SendToLog(kDebugChannel, "MiniDump exception catched.\n");
}
