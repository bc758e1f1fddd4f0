// The run loop's register chain: the forms of straight-line code (operands, arithmetic, stores,
// compare-and-branch, array elements, switch and scope words) as small handlers that go on to the
// next form's handler with a tail call, passing the op, the frame, the object, the data stack's top
// and its end as arguments so that they stay in registers. The big loop (vm_run.cpp) keeps those
// in memory around its many handlers; it enters the chain at a form the chain takes and goes on
// with its own handler at the first form the chain leaves to it (calls, returns, strings,
// addresses, anything that cannot be had in place).
//
// Only a run without a budget over stacks whose words form one array takes the chain: the
// handlers do exactly what the loop's own handlers of the same forms do.
#pragma once

#include "script/vm/vm_run_loop.h"

#include <cstdint>

namespace vm_tail
{
using tFlatLoop = cScrRunLoop<false, true>;

#if defined(__clang__) && __has_cpp_attribute(clang::musttail)
constexpr bool kAvailable = true;
#else
constexpr bool kAvailable = false; // without guaranteed tail calls the chain would grow the stack
#endif

// Whether the chain runs forms of this kind (it may still leave one it cannot run here).
bool Takes(int kind);

// Runs forms from loop.pc on while the chain takes them; loop.pc and the data top are left at the
// first form it did not run.
void Run(tFlatLoop& loop);
} // namespace vm_tail
