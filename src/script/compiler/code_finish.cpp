/*
 * Turns one file's linked list of intermediate records into a flat instruction array with matching
 * line and file arrays. FinishCode runs the passes in a fixed order over the same records: loop
 * jumps get targets, targets move off pseudo-instructions, string operands are rebased, and
 * leftover markers are unlinked. Only then are indices handed out, because a jump operand is the
 * index of its target record. The records are changed in place, which lets FinishedIndex answer
 * for them afterwards.
 */
#include "script/compiler/code_finish.h"

#include "quorblet/script_types.h"
#include "script/instruction_set.h"

#include <utility>

namespace
{
bool IsPseudo(const tIntCode* code, int op)
{
    return code->group == SCR_GROUP_IC && code->op == op;
}

void Become(tIntCode* code, int group, int op)
{
    // Only group and op change; operand, target and line stay, so later passes can still read
    // them.
    code->group = static_cast<uint8_t>(group);
    code->op = static_cast<uint8_t>(op);
}

// The machine enters a file's code at these fixed positions.
tCodeSeq FixedPrologue(cIntCodePool& pool)
{
    // These take indices 0 to 3, so a file with the prologue has its own code from index 4 on.
    tCodeSeq seq;
    for (const uint8_t op : {SYS_NOP_FILLER, SYS_RESUME_CREATOR_EXIT, SYS_NOP_FILLER, SYS_RESUME_CREATOR})
        seq.Append(pool.New(SCR_GROUP_SYS, op));
    return seq;
}

// Breaks jump to the end label of their block, continues to the innermost loop-start marker (or
// where that marker points: a do loop continues at its condition).
// Markers live on a growable stack: nesting depth is not limited.
std::string ResolveLoopJumps(tIntCode* head)
{
    std::vector<tIntCode*> loopStarts;
    std::vector<tIntCode*> pendingBreaks;
    for (tIntCode* code = head; code; code = code->next)
    {
        if (code->group != SCR_GROUP_IC) continue;
        switch (code->op)
        {
        case IC_BREAK:
            Become(code, SCR_GROUP_SYS, SYS_BREAK);
            pendingBreaks.push_back(code);
            break;
        case IC_LOOP_START:
            loopStarts.push_back(code);
            break;
        case IC_CONTINUE:
            if (loopStarts.empty()) return "Continue block not found";
            Become(code, SCR_GROUP_SYS, SYS_CONTINUE);
            // This may still be a pseudo-instruction; RetargetPastPseudo moves the jump on to a
            // real one later.
            code->target = loopStarts.back()->target ? loopStarts.back()->target : loopStarts.back();
            break;
        case IC_END_LABEL:
            if (!loopStarts.empty()) loopStarts.pop_back();
            std::erase_if(pendingBreaks,
                          [code](tIntCode* pending)
                          {
                              // The operand of a break names its block, so a break inside nested
                              // blocks stays pending until the end label with the same operand
                              // comes by.
                              if (pending->operand != code->operand) return false;
                              pending->target = code;
                              return true;
                          });
            break;
        default:
            break;
        }
    }
    // Any break left here met no matching end label after it.
    return pendingBreaks.empty() ? std::string() : std::string("Breakable block not found");
}

tIntCode* NextReal(tIntCode* code)
{
    // A pseudo-instruction at the very end has nothing after it and is returned itself; DropPseudo
    // keeps that record as a no-op, so the jump still lands.
    while (code->IsPseudo() && code->next)
        code = code->next;
    return code;
}

void RetargetPastPseudo(tIntCode* head)
{
    // Must run before indices are assigned: unlinked records get none, so a jump still aimed at
    // one would take a stale number.
    for (tIntCode* code = head; code; code = code->next)
        if (code->target) code->target = NextReal(code->target);
}

// Labels become empty; empty instructions are unlinked, except the list's first and last, which
// become no-ops of the machine.
void DropPseudo(tCodeSeq* list)
{
    // Needs a non-empty list, which FinishCode guarantees. For example label, op, label, op, label
    // ends as filler, op, op, no-op with indices 0 to 3.
    for (tIntCode* code = list->head; code; code = code->next)
        if (code->IsPseudo()) code->op = IC_EMPTY;
    if (IsPseudo(list->head, IC_EMPTY)) Become(list->head, SCR_GROUP_SYS, SYS_NOP_FILLER);
    tIntCode* kept = list->head;
    while (kept->next)
    {
        tIntCode* next = kept->next;
        // An unlinked record keeps its own next pointer, so FinishedIndex can still walk from it
        // to the instruction that follows.
        if (IsPseudo(next, IC_EMPTY) && next->next)
            kept->next = next->next;
        else
            kept = next;
    }
    if (IsPseudo(kept, IC_EMPTY)) Become(kept, SCR_GROUP_SYS, SYS_NOP);
    list->tail = kept;
}

// String pushes and lookups by name name the file's own string table; constant-array pushes
// become their machine form.
void RewriteStringOperands(tIntCode* head, int firstString)
{
    for (tIntCode* code = head; code; code = code->next)
    {
        if (code->group != SCR_GROUP_IC) continue;
        if (code->op == IC_PUSH_CONSTANT_ELEMENT || code->op == IC_PUSH_CONSTANT_STRING)
        {
            Become(code, SCR_GROUP_SYS,
                   code->op == IC_PUSH_CONSTANT_STRING ? SYS_PUSH_GLOBAL_STRING : SYS_PUSH_GLOBAL_CONST);
            // Skips the subtraction below: operands of constant pushes are not relative to the
            // file's strings.
            continue;
        }
        if (code->op == IC_PUSH_STRING)
            Become(code, SCR_GROUP_SYS, SYS_PUSH_STRING);
        else if (code->op >= IC_GLOBAL_OBJECT_ADDRESS && code->op <= IC_CALL_BY_NAME)
            Become(code, SCR_GROUP_SLT, code->op - IC_GLOBAL_OBJECT_ADDRESS + SLT_ADDR_GLOBAL_OBJECT);
        else
            continue;
        // With firstString 10, operand 12 becomes 2.
        code->operand -= static_cast<uint32_t>(firstString);
    }
}
} // namespace

int FinishedIndex(const tIntCode* code)
{
    // The record must not be null.
    while (code->IsPseudo() && code->next)
        code = code->next;
    return code->index;
}

tFinishedCode FinishCode(cIntCodePool& pool, tCodeSeq list, int firstString, bool prologue)
{
    tFinishedCode finished;
    tCodeSeq whole = prologue ? FixedPrologue(pool) : tCodeSeq{};
    whole.Append(list);
    // A file without code still ends in one instruction.
    if (whole.Empty()) whole.Append(pool.New(SCR_GROUP_SYS, SYS_NOP_FILLER));
    finished.error = ResolveLoopJumps(whole.head);
    if (!finished.error.empty()) return finished;
    RetargetPastPseudo(whole.head);
    RewriteStringOperands(whole.head, firstString);
    DropPseudo(&whole);

    int count = 0;
    for (tIntCode* code = whole.head; code; code = code->next)
        code->index = count++;
    // Checked before any operand is written, so that every target index fits the instruction
    // pointer's index field.
    if (static_cast<uint32_t>(count) > kScrIpIndexMask)
    {
        finished.error = "Too many instructions in one file";
        return finished;
    }
    finished.code.reserve(count);
    finished.lines.reserve(count);
    finished.files.reserve(count);
    for (tIntCode* code = whole.head; code; code = code->next)
    {
        if (code->group == SCR_GROUP_IC)
        {
            // The arrays are already partly filled at this point, so callers must look at error
            // before using them.
            finished.error = "Pseudo-instruction without a machine form";
            return finished;
        }
        tScrInstruction instruction;
        // A target wins over the operand; for a break this replaces the block number with the jump
        // index.
        instruction.operand = code->target ? static_cast<uint32_t>(code->target->index) : code->operand;
        instruction.group = code->group;
        instruction.op = code->op;
        finished.code.push_back(instruction);
        finished.lines.push_back(code->line);
        finished.files.push_back(code->debugFile);
    }
    return finished;
}
