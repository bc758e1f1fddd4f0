// The library's unhandled-exception report, run by the crash handler on the faulting thread.
#pragma once

#include "dbghelp/exception_pointers.h"

// Reports the first crash of the process: stack dump, report text with the description and the
// call stack, the game's error callback and dialog 103. Ends the process with exit code -1
// unless BREAK was chosen; returns when the process is not ended (also for every later crash).
void ReportUnhandledException(const tExceptionPointers& pointers);
