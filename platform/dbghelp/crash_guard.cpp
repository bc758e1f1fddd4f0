// Crash guards over sigsetjmp/siglongjmp; the jump restores the signal mask of the guard.
#include "dbghelp/crash_guard.h"

#include <csetjmp>

namespace
{
struct tCrashGuard
{
    sigjmp_buf resume;
    tCrashGuard* outer;
};

thread_local tCrashGuard* t_innermost = nullptr;

// Makes a guard the innermost for as long as its function runs, however it returns.
class cGuardScope
{
public:
    explicit cGuardScope(tCrashGuard& guard) : m_guard(guard)
    {
        guard.outer = t_innermost;
        t_innermost = &guard;
    }
    ~cGuardScope() { t_innermost = m_guard.outer; }
    cGuardScope(const cGuardScope&) = delete;
    cGuardScope& operator=(const cGuardScope&) = delete;

private:
    tCrashGuard& m_guard;
};

bool RunUnderGuard(tCrashGuard& guard, void (*function)())
{
    cGuardScope scope(guard);
    function();
    return true;
}
} // namespace

bool RunCatchingCrashes(void (*function)())
{
    tCrashGuard guard;
    if (sigsetjmp(guard.resume, 1) != 0) return false;
    return RunUnderGuard(guard, function);
}

void ReturnToCrashGuard()
{
    tCrashGuard* guard = t_innermost;
    if (!guard) return;
    t_innermost = guard->outer; // the jump skips the scope that would restore it
    siglongjmp(guard->resume, 1);
}
