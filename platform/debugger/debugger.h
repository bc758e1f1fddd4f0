// Stand-in for the system's debugger queries: is one attached, and stop in it.
#pragma once

namespace platform
{
// True while a tracer (gdb, lldb, strace ...) is attached to this process.
bool DebuggerAttached();

// Raises a debugger trap when a debugger is attached; does nothing otherwise.
void DebugBreak();
} // namespace platform
