// Stores into an element of a frame array whose index is computed from more than one operation
// (g[y * 8 + x] = x * y + r): the index, the value and the assignment as one op.
#pragma once

#include "quorblet/script_vm.h"

#include <vector>

namespace vm_fast
{
// The fused op at i becomes STORE_ELEMENT_COMPUTED when it pushes an int index of frame words and
// constants, and the ops after it take that index's element of a frame array's address, push a
// value of frame words and constants and assign it; it stays as it is otherwise. The ops after it
// keep their forms (a jump into them, or the fused op that cannot run whole, goes on there).
void FuseComputedElementStore(std::vector<tScrFastOp>& fast, int i);
} // namespace vm_fast
