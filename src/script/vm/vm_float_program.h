// A float assignment whose operands are frame words and constants (a vector's components, a
// running total), taken as one op: every operation in the order the instructions compute it,
// each rounded to a float as they do, and the result stored. Long expressions otherwise pass
// each partial result through the data stack and a dispatch of its own.
#pragma once

#include "quorblet/script_vm.h"

#include <bit>
#include <cstdint>
#include <vector>

struct tScrFloatProgram
{
    static constexpr int kMostSteps = 24;
    // Each save takes three steps (the start that saves, a term combined, the taking back): room
    // for every one a program holds.
    static constexpr int kMostSaved = kMostSteps / 3 + 1;

    // Each step computes a term, x (inner) y or x alone (each a frame word or a constant), and
    // with it the running value: the term starts it (saving the one before, to be taken back
    // later), or is combined with it from the left or the right; or the running value is combined
    // with the last one saved, which is on its left.
    enum eMode : uint8_t
    {
        START,
        SAVE_AND_START,
        TERM_RIGHT, // running := running (operation) term
        TERM_LEFT,  // running := term (operation) running
        SAVED_LEFT, // running := saved (operation) running
    };
    // Each step is a function made for its mode, operations and operand kinds, which goes on to
    // the next step's own: the running value stays in a register, and each step's jump is
    // predicted on its own.
    struct tStep;
    using tRun = float (*)(const tStep* step, const uint32_t* words, float* saved, float running);
    struct tStep
    {
        tRun run;
        uint32_t x, y; // a frame word's index, or a constant itself
    };

    // The frame words the program touches (0 to reach - 1), and the most words the instructions
    // push on their own (they could not run here without that room). The running value is stored
    // to frame word `slot` at the end.
    uint32_t reach = 0;
    uint32_t depth = 0;
    uint32_t slot = 0;
    tStep steps[kMostSteps + 1] = {}; // the last one ends the run
};

namespace vm_fast
{
// The sub of a STORE_FLOAT that runs its floatProgram: no operation has it.
constexpr uint8_t kFloatProgramSub = 0xFF;

// Computes the program over a frame whose words 0 to reach - 1 are `words`, and stores it.
inline void RunFloatProgram(const tScrFloatProgram& program, uint32_t* words)
{
    float saved[tScrFloatProgram::kMostSaved];
    const tScrFloatProgram::tStep* const first = program.steps;
    words[program.slot] = std::bit_cast<uint32_t>(first->run(first, words, saved, 0.0f));
}

// Makes the op at `first` the program of the float assignment whose value's instructions start
// there (their single forms, an address pushed for the store dropped) when they are one such
// assignment, fit a program and would otherwise take several ops; other ops stay as they are.
void FuseFloatAssignment(const std::vector<tScrFastOp>& singles, std::vector<tScrFastOp>& fast, int first);
} // namespace vm_fast
