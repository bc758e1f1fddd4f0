// Finishing of one file's intermediate list into 8-byte instructions: loop jumps resolved, jump
// targets moved past pseudo-instructions, empty instructions removed, the four fixed
// instructions in front. Jump operands keep the whole target index (no 16-bit truncation).
#pragma once

#include "quorblet/script_instruction.h"
#include "script/compiler/int_code.h"

#include <string>
#include <vector>

struct tFinishedCode
{
    std::vector<tScrInstruction> code;
    std::vector<int> lines; // source line of each instruction, -1 when unknown
    std::string error;      // empty on success
};

// Index of the finished instruction that stands for `code` (the next real one after a
// pseudo-instruction); valid once the list it belongs to is finished.
int FinishedIndex(const tIntCode* code);
// Finishes one file's `list` (its records are rewritten and relinked); the pool supplies the
// fixed instructions put in front; string operands become relative to the file's first string.
tFinishedCode FinishCode(cIntCodePool& pool, tCodeSeq list, int firstString = 0);
