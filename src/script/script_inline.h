// The one spelling of a forced inline in the script system: the run loop's helpers stay inline
// even in a run function the compiler finds large. It fits functions, members and lambdas
// (after the parameter list).
#pragma once

#define QB_SCRIPT_INLINE __attribute__((always_inline))
