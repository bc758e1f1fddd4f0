// Switches that keep no words on the call stack.
#pragma once

#include "script/vm/vm_fast_path.h"

#include <vector>

namespace vm_fast
{
// A switch's selector copy (COPY_TO_CALL, sub) that pushes nothing: the switch goes through its case
// table on the selector's slot.
constexpr uint8_t kSelectorInPlace = 1;

// Turns each switch of `ops` (a file's linked forms, case tables made; `alone` their single forms)
// whose selector is a frame or object word and whose cases only compute and store numbers into one
// that keeps no call-stack words: no selector copy, no scope marks for the switch and the blocks
// right inside it, breaks to its end that drop only what is left. Ops and the case tables (`cases`)
// then go past the forms left without work. Any other switch keeps its words.
void DropSwitchWords(const std::vector<tScrInstruction>& code, std::vector<tScrFastOp>& ops,
                     std::vector<tScrFastOp>& alone, std::vector<tScrFastOp*>& cases);
} // namespace vm_fast
