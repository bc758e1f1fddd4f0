// Compiling for the machine in memory: a project that has no compiled ".xsc" is compiled from its
// sources against "scripts/scripter.exp", both read through the file manager, and the compiled
// stream goes straight to the machine's loader. Nothing is written to disk. Every failure is
// logged on the "SCRIPT" channel and gives 0; the machine stays as it was.
#pragma once

class cVMachine;

// Compiles the project list `name` (or, when that does not open, `name` + ".spj") and loads it
// under that name; 1 when it is loaded.
int ScrLoadFromSources(cVMachine& vm, const char* name, unsigned flags);

// Compiles script text held in memory, with the files its include declarations name, and loads
// it as a project of its own; text ends at its first zero byte or after `length` bytes.
int ScrParseBuffer(cVMachine& vm, const char* text, int length);
