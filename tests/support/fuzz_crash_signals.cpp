// Linked into every fuzz target only. The library reports crashes itself from the moment it is
// loaded, and libFuzzer leaves a signal alone that already has a handler, so a crash would end
// the run through the engine's report without the crashing input being saved. Handing the crash
// signals back before libFuzzer starts lets it write its crash file.
#include <csignal>
#include <initializer_list>

namespace
{
struct cReleaseCrashSignals
{
    cReleaseCrashSignals()
    {
        for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
            std::signal(signal, SIG_DFL);
    }
} g_releaseCrashSignals;
} // namespace
