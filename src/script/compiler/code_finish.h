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
    std::vector<int> files; // source file of each instruction, -1 when unknown
    std::string error;      // empty on success
};

// Index of the finished instruction that stands for `code` (the next real one after a
// pseudo-instruction); valid once the list it belongs to is finished.
int FinishedIndex(const tIntCode* code);
// Finishes one file's `list` (its records are rewritten and relinked); string operands become
// relative to the file's first string. The first file of a project gets the fixed instructions
// in front (`prologue`; the pool supplies them).
tFinishedCode FinishCode(cIntCodePool& pool, tCodeSeq list, int firstString = 0, bool prologue = true);
