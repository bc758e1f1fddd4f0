/*
 * Crashes child processes in several ways and checks the printed report, the exit status and the
 * stack dump, then tests the fault description on hand-made register sets. Crash() prepares the
 * child and triggers the fault; the parent matches the child's output and calls TakeCrashDump(),
 * which reads the dump and clears the folder. It expects exactly one dump, so it has to follow
 * each crashing child before the next one starts. One test instead lets a shutdown function crash
 * inside the test process itself, which must survive.
 */
#include "dbghelp/exception_pointers.h"
#include "minidump_reader.h"
#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Opaque to the optimiser, so that every fault below really happens where it is written.
volatile int g_sink;
volatile uintptr_t g_nothingMapped = 0;
// OverflowStack counts its depth up from 0, so -1 is not met before the stack runs out. Being
// volatile, it also keeps the compiler from concluding that the recursion has no end.
volatile int g_never = -1;

// Kept out of line, like the other crash functions, so that the fault has a frame of its own whose
// name the report can show on top of the call stack.
__attribute__((noinline)) void ReadFromBadAddress()
{
    g_sink = *reinterpret_cast<volatile int*>(g_nothingMapped + 0x10);
}

__attribute__((noinline)) void WriteToBadAddress()
{
    *reinterpret_cast<volatile int*>(g_nothingMapped + 0x20) = 1;
}

__attribute__((noinline)) void ReadBeyondAMappedFile()
{
    FILE* empty = std::tmpfile();
    // The file is empty, so the mapped page lies wholly past its end. The mapping itself succeeds,
    // but touching the page raises SIGBUS rather than SIGSEGV.
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(empty), 0);
    g_sink = *static_cast<volatile int*>(page);
}

__attribute__((noinline)) void ExecuteIllegalInstruction()
{
    // On x86 this becomes an undefined instruction, which raises SIGILL.
    __builtin_trap();
}

// In assembly, so that no sanitizer checks the division first.
__attribute__((noinline)) void DivideIntegerByZero()
{
    int quotient = 1;
    const int divisor = g_sink * 0;
    // cltd extends the sign of eax into edx, and idivl divides that pair by the operand, leaving
    // the quotient in eax. That is why quotient is tied to eax and edx is listed as changed.
    asm volatile("cltd\n\tidivl %[divisor]" : "+a"(quotient) : [divisor] "r"(divisor) : "edx");
    g_sink = quotient;
}

__attribute__((noinline)) void DivideFloatByZero()
{
    // By default a floating-point division by zero just gives infinity. Unmasking the exception
    // turns it into SIGFPE; the volatile zero keeps the division from being worked out at compile
    // time.
    feenableexcept(FE_DIVBYZERO);
    volatile double zero = 0.0;
    g_sink = static_cast<int>(1.0 / zero);
}

// Each level holds a volatile frame of 512 bytes and reads it again after the inner call returns.
// The call is therefore no tail call, which could be turned into a loop that uses no more stack.
__attribute__((noinline)) int OverflowStack(int depth)
{
    if (depth == g_never) return 0;
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    const int below = OverflowStack(depth + 1);
    g_sink = below;
    return below + frame[0];
}

__attribute__((noinline)) void OverflowTheStack()
{
    g_sink = OverflowStack(0);
}

// A thread that installs the handler gets its own alternate stack for the report.
__attribute__((noinline)) void OverflowAWorkerThreadsStack()
{
    std::thread worker(
        []
        {
            DhInstallExceptionHandler();
            OverflowTheStack();
        });
    // The main thread waits here while the worker crashes, and the process ends before join can
    // return.
    worker.join();
}

// A crash inside the crash report: the report runs once, then the process dies by the signal.
__attribute__((noinline)) void CrashInReport(const char*)
{
    WriteToBadAddress();
}

// One way to crash and what its report must show. The dump has to carry the signal number, and the
// description has to match right after the line that names the dump.
struct tCrashKind
{
    const char* name;
    void (*crash)();
    int signal;
    const char* description; // regular expression
    // The innermost function of the call stack, which need not be crash itself: OverflowTheStack
    // calls OverflowStack, and the fault happens in the latter.
    const char* firstFrame;
    // Set where the fault is raised outside the main thread; the thread id in the dump must then
    // differ from the process id.
    bool onWorkerThread = false;
};

// The wording has to equal the printed text letter for letter, 'writting to' and 'adress'
// included. Parentheses are escaped because the entries are used as regular expressions.
const tCrashKind kCrashKinds[] = {
    {"read", ReadFromBadAddress, SIGSEGV,
     "Access violation while 'reading from' address 0x10 at address 0x[0-9a-f]+\n"
     "SegGs=0x[0-9a-f]+ SegFs=0x[0-9a-f]+ SegEs=0x[0-9a-f]+ SegDs=0x[0-9a-f]+\nRdi=0x[0-9a-f]+ .*"
     "Rbp=0x[0-9a-f]+ Rip=0x[0-9a-f]+ SegCs=0x33\nEFlags=0x[0-9a-f]+ Rsp=0x[0-9a-f]+ SegSs=0x2b\n",
     "ReadFromBadAddress"},
    {"write", WriteToBadAddress, SIGSEGV, "Access violation while 'writting to' address 0x20 at address 0x",
     "WriteToBadAddress"},
    {"bus", ReadBeyondAMappedFile, SIGBUS,
     "In page error exception \\(EXCEPTION_IN_PAGE_ERROR\\) at adress 0x", "ReadBeyondAMappedFile"},
    {"illegal", ExecuteIllegalInstruction, SIGILL,
     "Illegal instruction exception \\(EXCEPTION_ILLEGAL_INSTRUCTION\\) at adress 0x",
     "ExecuteIllegalInstruction"},
    {"integer", DivideIntegerByZero, SIGFPE,
     "Divide by zero exception \\(EXCEPTION_INT_DIVIDE_BY_ZERO\\) at adress 0x", "DivideIntegerByZero"},
    {"float", DivideFloatByZero, SIGFPE,
     "FLT: Divide by zero exception \\(EXCEPTION_FLT_DIVIDE_BY_ZERO\\) at adress 0x", "DivideFloatByZero"},
    {"stack", OverflowTheStack, SIGSEGV,
     "Stack overflow exception \\(EXCEPTION_STACK_OVERFLOW\\) at adress 0x", "OverflowStack"},
    {"thread stack", OverflowAWorkerThreadsStack, SIGSEGV,
     "Stack overflow exception \\(EXCEPTION_STACK_OVERFLOW\\) at adress 0x", "OverflowStack", true},
};

void AnnounceCrashTeardown()
{
    std::printf("teardown ran\n");
}

// Runs in the child. Death tests look at stderr only, so stdout is sent there before anything is
// printed. The registered teardown prints a line that proves the shutdown list ran after the
// crash, and a null callback leaves the report without a user step.
void Crash(void (*crash)(), void (*userErrorCallBack)(const char*))
{
    test::StdoutToStderr();
    std::setvbuf(stdout, nullptr, _IONBF, 0); // a process killed by a signal flushes nothing
    // Registered by address and used only once crash() has faulted, so it is given static storage.
    static tTermInfo teardown{AnnounceCrashTeardown, "AnnounceCrashTeardown", nullptr};
    cDebugSystem::RegisterShutdownFunction(&teardown);
    cDebugSystem::UserErrorCallBack = userErrorCallBack;
    crash();
}

// Stack dumps the crashes left next to the executable.
std::vector<std::filesystem::path> StackDumps()
{
    const std::filesystem::path executable = test::ExecutablePath();
    const std::string prefix = executable.filename().string() + "_stack_";
    std::vector<std::filesystem::path> dumps;
    // Searching backwards from position 0 can match only at the very start of the name, which
    // makes this a prefix test.
    for (const auto& entry : std::filesystem::directory_iterator(executable.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) dumps.push_back(entry.path());
    return dumps;
}

// The one dump a crash wrote: read back and removed.
test::tMinidump TakeCrashDump()
{
    test::tMinidump dump;
    const std::vector<std::filesystem::path> dumps = StackDumps();
    EXPECT_EQ(dumps.size(), 1u);
    // An ASSERT would not compile in a function that returns a value. The empty dump goes back to
    // the caller instead, whose own checks then fail on it.
    if (dumps.empty()) return dump;
    std::string error;
    EXPECT_TRUE(test::ReadMinidump(test::ReadWholeFile(dumps[0]), dump, error)) << error;
    // Surplus dumps go as well, so that one failed case does not upset the count in the next.
    for (const auto& path : dumps)
        std::filesystem::remove(path);
    return dump;
}

__attribute__((noinline)) void Abort()
{
    std::abort();
}

__attribute__((noinline)) void Throw()
{
    throw std::runtime_error("nobody catches this");
}

// An exception leaving a noexcept function ends in std::terminate.
__attribute__((noinline)) void ThrowPastNoexcept() noexcept
{
    Throw();
}

// abort() and an uncaught exception take the same way as a crash: report, shutdown list, exit
// code -1 and a stack dump of signal SIGABRT.
void ExpectAbortsReportedLikeCrashes()
{
    const struct
    {
        const char* name;
        void (*crash)();
        std::string logged; // regular expression
    } cases[] = {
        {"abort", Abort, ""},
        {"exception", ThrowPastNoexcept,
         "\\[UNKNOWN \\] Uncaught C\\+\\+ exception of type 'std::runtime_error': nobody catches this\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The process ends with -1, but only the low eight bits of an exit code reach the parent,
        // which sees 255.
        EXPECT_EXIT(Crash(c.crash, nullptr), ::testing::ExitedWithCode(255),
                    c.logged + ".*Stack dump was saved in '[^\n]*'\n\\[UNKNOWN \\] STACK DUMP saved in\n"
                               "[^\n]*\n\n\nCallStack:\n.*> Shutting Down\n.*teardown ran\n");
        const test::tMinidump dump = TakeCrashDump();
        EXPECT_EQ(dump.exception.code, static_cast<uint32_t>(SIGABRT));
    }
}

// Each kind of crash, in a child process of its own, one after the other (their dumps share a
// folder and may share a name): the report, the shutdown list, exit code -1, and a stack dump
// holding the faulting thread.
TEST(CrashReportDeathTest, EveryKindOfCrashIsReportedDumpedAndEndsTheProcess)
{
    // Dumps left by an earlier run that was cut short would break the count of one.
    for (const auto& path : StackDumps())
        std::filesystem::remove(path);
    // Symbol and line tables are read once, here; every child starts with them.
    char warmUp[4096];
    DhForceDumpCallStack(warmUp, sizeof warmUp);
    // The time stamp ends at the second, so two crashes within the same second get the same file
    // name.
    const std::string dumpName =
        test::ExecutablePath() + "_stack_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\\.dmp";
    for (const tCrashKind& kind : kCrashKinds)
    {
        SCOPED_TRACE(kind.name);
        // In this pattern [^\n]* stays within one line, while .* has to run across line ends,
        // since further stack frames may stand between the first one and the shutdown message.
        EXPECT_EXIT(
            Crash(kind.crash, nullptr), ::testing::ExitedWithCode(255),
            "Stack dump was saved in '" + dumpName + "'\n\\[UNKNOWN \\] STACK DUMP saved in\n" + dumpName +
                "\n\n" + kind.description + ".*\nCallStack:\n\\(anonymous namespace\\)::" + kind.firstFrame +
                "  :  [^\n]*crash_report_test\\.cpp\\([0-9]+\\)\n.*> Shutting Down\n.*teardown ran\n");
        const test::tMinidump dump = TakeCrashDump();
        // Only the faulting thread is stored, even in the case where the main thread waits in
        // join.
        ASSERT_EQ(dump.threads.size(), 1u);
        const test::tDumpThread& thread = dump.threads[0];
        EXPECT_EQ(thread.id == dump.processId, !kind.onWorkerThread); // the main thread's id is the process's
        EXPECT_EQ(dump.exception.threadId, thread.id);
        EXPECT_EQ(dump.exception.code, static_cast<uint32_t>(kind.signal));
        // Both records must come from the moment of the fault; a context taken later, inside the
        // handler, would hold another instruction pointer.
        EXPECT_EQ(dump.exception.context.rip, thread.context.rip);
        const test::tDumpModule* module = dump.ModuleAt(thread.context.rip);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->name, test::ExecutablePath());
        EXPECT_FALSE(thread.stack.empty());
        // From just below the stack pointer; after an overflow from the lowest stack page.
        EXPECT_GE(thread.stackStart + 128, thread.context.rsp);
        // After an overflow rsp points below the usable stack, so the saved part may begin above
        // it, here by at most 64 KB.
        EXPECT_LE(thread.stackStart, thread.context.rsp + 64 * 1024);
    }

    // The callback faults while the first crash is being reported. By then the dump has been saved
    // and the description printed, and the process ends by the signal instead of exit code 255.
    EXPECT_EXIT(Crash(WriteToBadAddress, CrashInReport), ::testing::KilledBySignal(SIGSEGV),
                "STACK DUMP saved in\n[^\n]*\n\nAccess violation while 'writting to' address 0x20");
    // Asks for one readable dump here too, so it must be complete before the callback runs.
    TakeCrashDump();

    ExpectAbortsReportedLikeCrashes(); // here, as the dumps of parallel tests would share the folder
}

std::string g_order;
void First()
{
    g_order += "A";
}
void CrashingTeardown()
{
    WriteToBadAddress();
}

TEST(CrashReport, ACrashInsideAShutdownFunctionFailsThatFunctionOnly)
{
    test::LogCapture log;
    g_order.clear();
    static tTermInfo first{First, "First", nullptr}, crashing{CrashingTeardown, "CrashingTeardown", nullptr};
    cDebugSystem::RegisterShutdownFunction(&first);
    cDebugSystem::RegisterShutdownFunction(&crashing);
    // The function registered last is called first: CrashingTeardown faults, its failure is
    // logged, and First still runs and adds its letter.
    cDebugSystem::CallShutdownFunctions();
    EXPECT_EQ(g_order, "A");
    EXPECT_NE(log.Text().find(
                  "call 'CrashingTeardown'\n\n[UNKNOWN ] The shutdown procedure 'CrashingTeardown' with "
                  "address 0x"),
              std::string::npos)
        << log.Text();
    EXPECT_NE(log.Text().find("failed !\n[UNKNOWN ] call 'First'\n"), std::string::npos);
}

// A synthetic fault: registers set to known values, the signal as given.
struct tFault
{
    siginfo_t signal{};
    ucontext_t context{};

    tFault(int number, int cause, uint64_t address, uint64_t errorCode = 0)
    {
        signal.si_signo = number;
        signal.si_code = cause;
        signal.si_addr = reinterpret_cast<void*>(address);
        greg_t* registers = context.uc_mcontext.gregs;
        // Listed in the order in which the report prints them, so Rdi gets 1, Rsi 2 and R15 14,
        // shown as 0xe. A mix-up of two registers would show in the text.
        const int order[] = {REG_RDI, REG_RSI, REG_RBX, REG_RDX, REG_RCX, REG_RAX, REG_R8,
                             REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
        for (int i = 0; i < 14; ++i)
            registers[order[i]] = i + 1;
        registers[REG_RBP] = 0x7ff100;
        // The overflow case faults at 0x7feff8, 8 bytes below this stack pointer. That nearness is
        // what sets it apart from the write to 0x10 with the same signal and cause.
        registers[REG_RSP] = 0x7ff000;
        // Reported after 'at address', while si_addr is the address that was accessed; the two
        // differ for memory faults.
        registers[REG_RIP] = 0x401000;
        registers[REG_EFL] = 0x246;
        registers[REG_ERR] = static_cast<greg_t>(errorCode);
    }
};

TEST(ExceptionDescription, NamesTheFaultItsAddressesAndTheRegisters)
{
    // Page-fault error code of x86: 2 marks a write and 4 user mode, together 6. Without the write
    // bit, as in the second case, the text says 'reading from'.
    constexpr uint64_t kWriteAccess = 6; // user-mode write
    const struct
    {
        tFault fault;
        int result;
        std::string expected; // whole text, or its start when registers follow
    } cases[] = {
        {tFault(SIGSEGV, SEGV_MAPERR, 0x10, kWriteAccess), 1,
         "Access violation while 'writting to' address 0x10 at address 0x401000\nSegGs=0x"},
        {tFault(SIGSEGV, SEGV_ACCERR, 0xdead0000), 1,
         "Access violation while 'reading from' address 0xdead0000 at address 0x401000\n"},
        {tFault(SIGSEGV, SEGV_MAPERR, 0x7feff8, kWriteAccess), 1,
         "Stack overflow exception (EXCEPTION_STACK_OVERFLOW) at adress 0x401000"},
        {tFault(SIGFPE, FPE_INTDIV, 0x401000), 1,
         "Divide by zero exception (EXCEPTION_INT_DIVIDE_BY_ZERO) at adress 0x401000"},
        {tFault(SIGFPE, FPE_INTOVF, 0x401000), 1,
         "Owerflow exception (EXCEPTION_INT_OVERFLOW) at adress 0x401000"},
        {tFault(SIGFPE, FPE_FLTINV, 0x401000), 1,
         "FLT: Invalid operation exception (EXCEPTION_FLT_INVALID_OPERATION) at adress 0x401000"},
        {tFault(SIGILL, ILL_PRVOPC, 0x401000), 1,
         "Privileaged instruction exception (EXCEPTION_PRIV_INSTRUCTION) at adress 0x401000"},
        {tFault(SIGBUS, BUS_ADRERR, 0x7000), 1,
         "In page error exception (EXCEPTION_IN_PAGE_ERROR) at adress 0x401000"},
        {tFault(SIGTRAP, TRAP_BRKPT, 0x401000), 1,
         "Breakpoint exception (EXCEPTION_BREAKPOINT) at adress 0x401000"},
        {tFault(SIGPIPE, 0, 0), 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        const tExceptionPointers pointers{&c.fault.signal, &c.fault.context};
        // The old content shows that a signal without a description, SIGPIPE here, returns 0 and
        // also empties the text.
        char text[1024] = "stale";
        EXPECT_EQ(cDebugSystem::GetExceptionDescription(text, sizeof text, &pointers), c.result);
        if (c.expected.empty())
            EXPECT_STREQ(text, "");
        else
            EXPECT_EQ(std::string(text).substr(0, c.expected.size()), c.expected);
    }

    // The first case again, this time for the register list that follows an access violation; the
    // loop compared only the beginning of its text.
    const tExceptionPointers write{&cases[0].fault.signal, &cases[0].fault.context};
    char text[1024];
    cDebugSystem::GetExceptionDescription(text, sizeof text, &write);
    EXPECT_NE(std::strstr(text,
                          "\nRdi=0x1 Rsi=0x2 Rbx=0x3\nRdx=0x4 Rcx=0x5 Rax=0x6\nR8=0x7 R9=0x8 R10=0x9\n"
                          "R11=0xa R12=0xb R13=0xc\nR14=0xd R15=0xe\nRbp=0x7ff100 Rip=0x401000 SegCs=0x"),
              nullptr)
        << text;
    EXPECT_NE(std::strstr(text, "\nEFlags=0x246 Rsp=0x7ff000 SegSs=0x"), nullptr) << text;
}
} // namespace
