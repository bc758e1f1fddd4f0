// Switches that keep no words on the call stack. A switch's code is the selector pushed and copied
// inside a scope of its own, its cases, and the selector's drop right before that scope is left; a
// break to its end drops the words of the blocks it leaves. When the cases only compute and store
// numbers (nothing a scope would release, no call or return that counts the words), the words
// carry nothing: the selector is read where it lies, and the switch's scope and those of the blocks
// right inside it are not opened.
#include "script/vm/vm_switch_words.h"

#include "script/instruction_set.h"

#include <algorithm>
#include <optional>

namespace vm_fast
{
namespace
{
constexpr int kMostRunMarks = 8;        // scopes the decoder fuses into one op at most
constexpr int kMostHops = 16;           // forms without work gone past, one after the other
constexpr uint32_t kScopeMarkWords = 2; // a scope's mark: the scope count and the data top
// The most words a fused break drops itself; beyond, its instructions run alone with their own
// count, which must then still be the words there are.
constexpr uint32_t kMostBreakWords = 64;

bool IsSys(const tScrInstruction& instruction, int op)
{
    return IsScrInstruction(instruction, SCR_GROUP_SYS, op);
}

// A single form that registers nothing for a scope to release and reads no call-stack words but
// the switch's selector copy.
bool ComputesOnly(const tScrFastOp& single)
{
    switch (single.kind)
    {
    case NOP:
    case JMP:
    case JMP_FALSE:
    case JMP_TRUE:
    case ARITH_INT:
    case ARITH_FLOAT:
    case COMPARE_INT:
    case COMPARE_FLOAT:
    case STORE_INT:
    case STORE_FLOAT:
    case BREAK:
    case ENTER_SCOPE:
    case LEAVE_SCOPE:
    case COPY_FROM_CALL:
        return true;
    case PUSH:
        return single.ka == IN_FRAME || single.ka == IN_OBJECT || single.ka == CONSTANT;
    default:
        return false;
    }
}

bool IsJump(const tScrFastOp& single)
{
    return single.kind == JMP || single.kind == JMP_FALSE || single.kind == JMP_TRUE || single.kind == BREAK;
}

struct tBreakWords
{
    int at;        // the fused break (its constant and the break)
    uint32_t left; // the words it drops once the switch's own are gone
};

// A switch that can go without its words: where its parts are.
struct tSwitchRegion
{
    int enter;                       // the switch's scope
    int copy;                        // the selector's push and copy
    int end;                         // the selector's drop (the switch's scope is left right after)
    std::vector<int> scopes;         // where the blocks right inside it open and close
    std::vector<tBreakWords> breaks; // the breaks to its end
};

// The op an index of `ops` names.
int IndexOf(const std::vector<tScrFastOp>& ops, const tScrFastOp* op)
{
    return op ? static_cast<int>(op - ops.data()) : -1;
}

// Whether a case test, which reads the selector copy, can be reached from the cases: a case that
// ends without a break goes on into the next case's tests.
bool TestsReachedFromCases(const std::vector<tScrFastOp>& ops, const tSwitchRegion& region)
{
    const tScrFastOp& copy = ops[region.copy];
    const int first = region.copy + 2;
    std::vector<const tScrFastOp*> pending(copy.cases, copy.cases + copy.caseCount);
    pending.push_back(copy.caseDefault);
    std::vector<bool> seen(static_cast<size_t>(region.end - first + 1));
    while (!pending.empty())
    {
        const tScrFastOp* op = pending.back();
        pending.pop_back();
        const int at = IndexOf(ops, op);
        if (at == region.end) continue;
        if (at < first || at > region.end) return true;
        if (seen[static_cast<size_t>(at - first)]) continue;
        seen[static_cast<size_t>(at - first)] = true;
        if (op->kind == COPY_FROM_CALL || op->ka == ON_CALL || op->kb == ON_CALL) return true;
        for (const tScrFastOp* after : {op->next, op->jump, op->testNext, op->testJump})
            if (after) pending.push_back(after);
    }
    return false;
}

// The region of the switch whose selector op is at `copy`, when it can go without its words.
std::optional<tSwitchRegion> Region(const std::vector<tScrInstruction>& code,
                                    const std::vector<tScrFastOp>& ops, const std::vector<tScrFastOp>& alone,
                                    int copy)
{
    const int count = static_cast<int>(code.size());
    const tScrFastOp& selector = ops[copy];
    if (selector.kind != COPY_TO_CALL || !selector.cases || selector.length != 2 ||
        (selector.ka != IN_FRAME && selector.ka != IN_OBJECT) || copy < 1 || copy + 2 >= count ||
        !IsSys(code[copy - 1], SYS_ENTER_SCOPE) || !IsSys(code[copy + 1], SYS_COPY_TO_CALL))
        return std::nullopt;
    tSwitchRegion region{copy - 1, copy, -1, {}, {}};
    const int first = copy + 2;
    std::vector<int> depth; // open blocks before each instruction of the region
    std::vector<int> jumps;
    int open = 0;
    int at = first;
    for (; at < count; ++at)
    {
        depth.push_back(open);
        if (IsSys(code[at], SYS_DROP_CALL) && open == 0) break;
        const tScrFastOp& single = alone[at];
        if (!ComputesOnly(single)) return std::nullopt;
        if (IsJump(single)) jumps.push_back(at);
        if (single.kind == ENTER_SCOPE && ++open == 1) region.scopes.push_back(at);
        if (single.kind == LEAVE_SCOPE && open-- == 1) region.scopes.push_back(at);
        if (open < 0) return std::nullopt;
    }
    if (at + 1 >= count || !IsSys(code[at + 1], SYS_LEAVE_SCOPE)) return std::nullopt;
    region.end = at;
    const tScrFastOp& end = ops[region.end];
    if (end.kind != LEAVE_SCOPE || end.b != 1 || end.a < 1) return std::nullopt;
    for (const int jump : jumps)
    {
        const int target = static_cast<int>(alone[jump].target);
        if (target < first || target > region.end) return std::nullopt;
        if (alone[jump].kind != BREAK || target != region.end) continue;
        // A break to the end: the constant of its words fused with it.
        if (jump - 1 < first) return std::nullopt;
        const tScrFastOp& fused = ops[static_cast<size_t>(jump - 1)];
        const uint32_t blocks = depth[static_cast<size_t>(jump - 1 - first)] > 0 ? kScopeMarkWords : 0;
        if (fused.kind != BREAK || fused.length != 2 || fused.ka != CONSTANT || fused.pops != 0 ||
            fused.a < blocks || fused.a > kMostBreakWords)
            return std::nullopt;
        region.breaks.push_back({jump - 1, fused.a - blocks});
    }
    if (TestsReachedFromCases(ops, region)) return std::nullopt;
    return region;
}

// One scope mark fewer for each scope run (of `kind`) covering instruction `at`; a run left with
// none does nothing.
void DropMark(std::vector<tScrFastOp>& ops, int at, uint8_t kind)
{
    for (int r = std::max(0, at - kMostRunMarks); r <= at; ++r)
    {
        tScrFastOp& run = ops[static_cast<size_t>(r)];
        if (run.kind != kind || static_cast<int>(run.index) != r || run.b != 0 || run.a == 0 ||
            r + static_cast<int>(run.length) <= at)
            continue;
        if (--run.a == 0) run.kind = NOP;
    }
}

void DropWords(std::vector<tScrFastOp>& ops, const std::vector<tScrFastOp>& alone,
               const tSwitchRegion& region)
{
    DropMark(ops, region.enter, ENTER_SCOPE);
    for (const int at : region.scopes)
        DropMark(ops, at, alone[static_cast<size_t>(at)].kind);
    ops[static_cast<size_t>(region.end)].b = 0;
    DropMark(ops, region.end + 1, LEAVE_SCOPE);
    for (const tBreakWords& dropped : region.breaks)
    {
        tScrFastOp& op = ops[static_cast<size_t>(dropped.at)];
        op.a = dropped.left;
        if (op.a == 0) op.kind = JMP; // it goes where its run goes on
    }
    ops[static_cast<size_t>(region.copy)].sub = kSelectorInPlace;
}

// A block around switches that keep no words, where the rest only computes as well: its scope
// marks carry nothing either. Breaks and continues leaving it drop two words fewer. A function's
// own scope (left right before its return) stays: calls take it along.
class cQuietBlocks
{
public:
    cQuietBlocks(const std::vector<tScrInstruction>& code, std::vector<tScrFastOp>& ops,
                 const std::vector<tScrFastOp>& alone, const std::vector<tSwitchRegion>& switches)
        : m_code(code), m_ops(ops), m_alone(alone), m_switches(switches)
    {
    }

    void DropAll()
    {
        const int count = static_cast<int>(m_code.size());
        for (int at = 0; at < count; ++at)
        {
            if (const tSwitchRegion* inside = SwitchFrom(at))
                at = inside->end + 1;
            else if (IsSys(m_code[at], SYS_ENTER_SCOPE))
                TryBlock(at);
        }
    }

private:
    // The switch without words whose code starts at `at`.
    const tSwitchRegion* SwitchFrom(int at) const
    {
        for (const tSwitchRegion& region : m_switches)
            if (region.enter == at) return &region;
        return nullptr;
    }

    void TryBlock(int enter)
    {
        const int count = static_cast<int>(m_code.size());
        std::vector<int> jumps;
        bool holdsSwitch = false;
        int open = 0;
        int at = enter + 1;
        for (; at < count; ++at)
        {
            if (const tSwitchRegion* inside = SwitchFrom(at))
            {
                holdsSwitch = true;
                at = inside->end + 1;
                continue;
            }
            const tScrFastOp& single = m_alone[static_cast<size_t>(at)];
            if (!ComputesOnly(single) || single.kind == COPY_FROM_CALL) return;
            if (IsJump(single)) jumps.push_back(at);
            if (single.kind == ENTER_SCOPE) ++open;
            if (single.kind == LEAVE_SCOPE && open-- == 0) break;
        }
        if (!holdsSwitch || at + 1 >= count || IsSys(m_code[at + 1], SYS_RETURN)) return;
        std::vector<int> leaving;
        for (const int jump : jumps)
        {
            const int target = static_cast<int>(m_alone[static_cast<size_t>(jump)].target);
            if (target > enter && target <= at) continue;
            const tScrFastOp& fused = m_ops[static_cast<size_t>(jump - 1)];
            if (m_alone[static_cast<size_t>(jump)].kind != BREAK || jump - 1 <= enter ||
                fused.kind != BREAK || fused.length != 2 || fused.ka != CONSTANT || fused.pops != 0 ||
                fused.a < kScopeMarkWords || fused.a > kMostBreakWords)
                return;
            leaving.push_back(jump - 1);
        }
        DropMark(m_ops, enter, ENTER_SCOPE);
        DropMark(m_ops, at, LEAVE_SCOPE);
        for (const int fused : leaving)
        {
            tScrFastOp& op = m_ops[static_cast<size_t>(fused)];
            op.a -= kScopeMarkWords;
            if (op.a == 0) op.kind = JMP;
        }
    }

    const std::vector<tScrInstruction>& m_code;
    std::vector<tScrFastOp>& m_ops;
    const std::vector<tScrFastOp>& m_alone;
    const std::vector<tSwitchRegion>& m_switches;
};

tScrFastOp* Past(tScrFastOp* op)
{
    for (int hops = 0; op && (op->kind == NOP || op->kind == JMP) && hops < kMostHops; ++hops)
        op = op->next;
    return op;
}

void GoPastEmptyForms(std::vector<tScrFastOp>& ops)
{
    for (tScrFastOp& op : ops)
    {
        for (tScrFastOp** after : {&op.next, &op.jump, &op.testNext, &op.testJump})
            *after = Past(*after);
        if (op.kind == COPY_TO_CALL && op.cases) op.caseDefault = Past(op.caseDefault);
    }
}
} // namespace

void DropSwitchWords(const std::vector<tScrInstruction>& code, std::vector<tScrFastOp>& ops,
                     std::vector<tScrFastOp>& alone, std::vector<tScrFastOp*>& cases)
{
    std::vector<tSwitchRegion> switches;
    for (int i = 0; i + 1 < static_cast<int>(ops.size()); ++i)
    {
        if (ops[static_cast<size_t>(i)].kind != COPY_TO_CALL) continue;
        if (std::optional<tSwitchRegion> region = Region(code, ops, alone, i))
        {
            DropWords(ops, alone, *region);
            switches.push_back(std::move(*region));
        }
    }
    if (switches.empty()) return;
    cQuietBlocks(code, ops, alone, switches).DropAll();
    GoPastEmptyForms(ops);
    GoPastEmptyForms(alone);
    for (tScrFastOp*& entry : cases)
        entry = Past(entry);
}
} // namespace vm_fast
