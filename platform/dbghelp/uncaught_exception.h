// The terminate handler: a C++ exception nobody catches is logged, then the process aborts, and
// the crash handler reports the SIGABRT like any other crash.
#pragma once

// Installs the handler for the whole process.
void InstallTerminateHandler();
