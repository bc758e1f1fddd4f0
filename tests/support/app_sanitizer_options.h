// Include from exactly one source file of a test program that opens SDL windows. The sanitizer
// options CTest means to set for every test, in case its environment does not reach the program:
// the GL driver behind SDL's windows keeps blocks until the process ends, which is not the
// engine's leak.
#pragma once

extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:detect_leaks=0";
}
