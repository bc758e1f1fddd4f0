// Our minidump writer: the standard file layout that ordinary minidump readers open, written
// from inside this process (usually from its crash handler).
#pragma once

#include "dbghelp/exception_pointers.h"

// Writes a dump of this process into an open file: system and process information, the failing
// thread with its registers and stack, the loaded modules, the exception record and, for the
// full-memory kind, every readable data region. Returns 1 when every byte was written.
int WriteMinidump(int file, int kind, const tExceptionPointers& pointers);
