// The crash handler: SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT (abort, and through the terminate
// handler every uncaught C++ exception) of any thread go to the unhandled-exception report (or
// back into a crash guard). Each installing thread gets an alternate signal stack, so a thread
// that ran out of stack can still be reported.
#include "dbghelp/crash_guard.h"
#include "dbghelp/dbghelp_constants.h"
#include "dbghelp/uncaught_exception.h"
#include "dbghelp/unhandled_exception.h"

#include <atomic>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<bool> g_handlerInstalled{false};

// The calling thread's alternate signal stack, with a guard page below it; released when the
// thread ends.
class cAltStack
{
public:
    cAltStack()
    {
        m_page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* memory =
            mmap(nullptr, m_page + kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        mprotect(memory, m_page, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(memory) + m_page;
        stack.ss_size = kAltStackSize;
        if (sigaltstack(&stack, nullptr) != 0)
        {
            munmap(memory, m_page + kAltStackSize);
            return;
        }
        m_memory = memory;
    }
    ~cAltStack()
    {
        if (!m_memory) return;
        stack_t disabled{};
        disabled.ss_flags = SS_DISABLE;
        sigaltstack(&disabled, nullptr);
        munmap(m_memory, m_page + kAltStackSize);
    }
    cAltStack(const cAltStack&) = delete;
    cAltStack& operator=(const cAltStack&) = delete;

private:
    void* m_memory = nullptr;
    size_t m_page = 0;
};

void RestoreDefault(int signal)
{
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void OnCrashSignal(int signal, siginfo_t* info, void* context)
{
    ReturnToCrashGuard();
    ReportUnhandledException({info, static_cast<const ucontext_t*>(context)});
    // The process goes on: let the system's default action end it. A fault repeats at once when
    // the handler returns; a signal sent by another process is raised again.
    RestoreDefault(signal);
    if (info->si_code <= 0) raise(signal);
}

void InstallSignalHandlers()
{
    struct sigaction action
    {
    };
    action.sa_sigaction = OnCrashSignal;
    sigemptyset(&action.sa_mask);
    // No deferral: a crash inside the report itself must reach a crash guard or end the process.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (int signal : kCrashSignals)
        sigaction(signal, &action, nullptr);
}
} // namespace

void DhInstallExceptionHandler()
{
    thread_local cAltStack altStack;
    if (g_handlerInstalled.exchange(true)) return;
    InstallSignalHandlers();
    InstallTerminateHandler();
}
