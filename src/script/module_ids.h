// Module ids of the libraries and programs that register script classes.
#pragma once

// The id of the module (shared library or program) whose image holds the address: the library's
// own id (cDebugSystem::GetModuleId) for the library, a new number from the debug system's module
// counter the first time another module is met, the same number for it afterwards.
int ScrModuleIdOf(const void* address);
