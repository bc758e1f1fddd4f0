// cDebugSystem: log channels and "debug.log", the tracked heap, the shutdown list, assertions,
// fatal errors and crash reports. A class of static members only; every subsystem logs through
// SendToLog with a channel id and takes its raw blocks from SafeMalloc/SafeFree.
#pragma once

#include "quorblet/log_channels.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

// Fault context of a crash (signal information and machine context), filled by the crash handler.
struct tExceptionPointers;

// Opaque handle of the application window (the SDL window behind cApplication).
using tWindowHandle = void*;

// One log channel. Records are kept newest first and allocated from the tracked heap.
struct tChannelInfo
{
    int id;
    int mask; // 1 log file, 2 standard output, 4 debugger, 8 console callback, 16 stored text
    tChannelInfo* next;
    char name[16];
};

// One shutdown record. Owned by the module that registers it (usually a static object);
// the shutdown list links it but never allocates or frees it.
struct tTermInfo
{
    void (*function)();
    const char* name;
    tTermInfo* next;
};

enum
{
    LOG_TO_FILE = 1,
    LOG_TO_STDOUT = 2,
    LOG_TO_DEBUGGER = 4,
    LOG_TO_CONSOLE = 8,
    LOG_TO_STORE = 16,
    LOG_TO_ALL = 31,
};

// Channel -1 writes without a prefix to every output.
constexpr int LOG_NO_PREFIX = -1;

class cDebugSystem
{
public:
    // --- log channels and "debug.log" ---
    static void Init();
    static void SetLogFile(const char* name);
    static void AddChannel(int id, const char* name);
    static void OpenChannel(int id, int mask);
    static void CloseChannel(int id);
    static void CloseAllChannels();
    static tChannelInfo* FindChannel(int id);
    static int ChannelOpened(int id);
    static void OpenDebugChannels();

    static void SendToLog(int id, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void SendToLogv(int id, const char* format, va_list args);
    static void SendPrefixToLog(const char* kind, const char* file, int line, const char* function);
    static void EnableMsgStorage(int flag);
    static void WaitAfterTrace(int flag);
    static void SetParentWindow(tWindowHandle window);

    static void DumpStack(int, const char*, int) {}
    static void SearchProblems(unsigned char) {}
    static void CreateDump(char* out, const char* data, int length);
    static char* sprint(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static char* sstrdup_dbg(const char* text);
    static char* DbgTypeCastMessage(const char* from, const char* to, int line, const char* file);
    static char* DbgArrayOutOfBoundsMessage(int where, int index, int max);
    static int GetModuleId();

    static int NullConsoleCallBack(const char* text);

    static tChannelInfo* m_listChannels;
    static char m_szLogFile[260];
    static FILE* m_pLogFile;
    static int m_bStoreMsg;
    static std::string m_strMsg;
    static int (*ConsoleCallBack)(const char* text);
    // Receives debugger output while no debugger is attached (with one attached it goes to
    // standard error). Null: the text is dropped, as a debugger string with nobody listening.
    static void (*DebuggerOutputHook)(const char* text);
    static int m_waitAfterTrace;
    static tWindowHandle m_hwndMain;
    static int m_nLoadedModules;

    // --- tracked heap ---
    static void* SafeMalloc(int size);
    static void* SafeRealloc(int size, void* old);
    static void SafeFree(void* block);
    static void* SafeMalign(int size, int alignment);
    static void SafeFreeAlign(void* block);
    static void DumpAlloc(int unused = 0);
    static void DumpMemoryState(const char* unused = nullptr);
    static void DumpStatistics();

    static int m_nMallocCount;
    static int m_nFreeCount;
    static int m_nNewCount;
    static int m_nDeleteCount;
    static int m_nAllocated;
    static int m_nMaxAllocated;
    static int m_nNewAllocated;
    static int m_nMallocAllocated;
    static int m_nApiAllocated;
    static int m_nApiCountAlloc;
    static int m_nApiCountFree;
    static int m_bInited;        // set by the game: counting is on while nonzero
    static int m_bDebugFinished; // set by the game: DeleteHelper stops counting

    // --- shutdown list ---
    static void RegisterShutdownFunction(tTermInfo* record);
    static void CallShutdownFunctions();
    static void ShutDown() { CallShutdownFunctions(); }
    static tTermInfo* m_listShutdownFns;

    // --- assertions, fatal errors and crash reports ---
    static void AssertHelper(const char* message, const char* file, int line);
    static void SendToLogRaiseException(int id, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static int GetExceptionDescription(char* destination, int size, const tExceptionPointers* pointers);

    static void (*ErrorCallBack)(const char* report);
    static void (*UserErrorCallBack)(const char* report);
    static const char* const m_szPureFunctionMessage;

private:
    static void OutputPrefixToDebug(const char* kind, const char* file, int line, const char* function);
    static void OutputPrefixToFile(FILE* stream, const char* kind, const char* file, int line,
                                   const char* function);
};

// Exceptions offered to the game for its own error paths; the library never throws them.
class cBackTraceException
{
public:
    explicit cBackTraceException(int code = 1) : m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};

// Carries a message of at most 255 characters.
class cStructuredException
{
public:
    explicit cStructuredException(const char* message)
    {
        std::snprintf(m_message, sizeof m_message, "%s", message ? message : "");
    }
    const char* Msg() const { return m_message; }

private:
    char m_message[256];
};

// --- call stacks, minidumps, report dialogs and the crash handler ---
// Report dialogs and what the user chose in them.
enum
{
    DH_DIALOG_ASSERTION = 102,
    DH_DIALOG_EXCEPTION = 103,
};
enum
{
    DH_RESULT_EXIT = 1,
    DH_RESULT_BREAK = 2,
    DH_RESULT_CONTINUE = 3,
};
// Minidump kinds: the faulting thread with its stack, or every readable byte of the process too.
enum
{
    DH_MINIDUMP_STACK = 0,
    DH_MINIDUMP_FULL_MEMORY = 2,
};

// Opens the symbol handler (idempotent; registers "DhDone" on the shutdown list on first use).
int DhInit();
void DhDone();

// Call-stack text appended as "\nCallStack:\n" and one "name  :  file(line)" line per frame, starting
// at the frame executing the given program counter; "done.\n" ends a complete walk.
void DhDumpCallStack(unsigned long pc, unsigned long sp, unsigned long fp, char* destination, int size);
// The same from the caller's own position.
void DhForceDumpCallStack(char* destination, int size);

// Lookups for one code address; each writes at most size-1 characters and returns 1 on success.
int DhSymbolFromAddress(unsigned long address, char* destination, int size);
int DhModuleFromAddress(unsigned long address, char* destination, int size);
int DhSourceFromAddress(unsigned long address, char* destination, int size);

// Shows report dialog 102 or 103; returns 0 when it cannot be shown (no display).
int DhMessageBox(tWindowHandle owner, const char* text, int dialogId, int* result, int* fullDump);

// Minidumps of this process. Null pointers dump the caller's own position. The Ex form names the
// file after the executable and the local time, next to it; the path is kept for crash reports.
int DhWriteMiniDump(const char* path, int kind, const tExceptionPointers* pointers);
int DhWriteMiniDumpEx(int kind, const tExceptionPointers* pointers);
int DhWriteMiniDumpOnlyStack(const tExceptionPointers* pointers);
int DhWriteMiniDumpFull(const tExceptionPointers* pointers);
void DhForceMiniDump();

// Adds the folder of the module holding the given address to the symbol search path and
// installs the crash handler; the library registers itself when it is loaded.
void DhRegisterModule(const void* addressInModule);
// Routes crash signals of the process, abort and uncaught C++ exceptions to the
// unhandled-exception report and gives the calling thread an alternate signal stack, so that a
// stack overflow is reported too.
void DhInstallExceptionHandler();

// Bookkeeping halves of tracked new and delete; the library's operator new and delete call them.
int NewHelper(void* block);
void DeleteHelper(void* block);

// Broken invariant: report the condition's text with its location.
#define QB_ASSERT(condition)                                                                       \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
            cDebugSystem::AssertHelper(#condition, __FILE__, __LINE__);                            \
    } while (0)

// Unrecoverable error: location header, message and call stack, dialog, shutdown, exit code -1.
#define QB_FATAL(channel, ...)                                                                     \
    do                                                                                             \
    {                                                                                              \
        cDebugSystem::EnableMsgStorage(1);                                                         \
        cDebugSystem::SendPrefixToLog("Error", __FILE__, __LINE__, __func__);                      \
        cDebugSystem::SendToLogRaiseException(channel, __VA_ARGS__);                               \
    } while (0)
