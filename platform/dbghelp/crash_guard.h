// Crash guards: a function run under a guard that crashes (a fault signal on this thread) comes
// back to the guard as a failure instead of reaching the unhandled-exception report.
#pragma once

// Runs the function; false when it crashed. Guards nest; each thread has its own.
bool RunCatchingCrashes(void (*function)());

// Called first by the crash handler: jumps back into this thread's innermost guard, if any.
void ReturnToCrashGuard();
