// The plain arguments of fused calls: an argument the call computes from frame words and constants
// alone (a push, an int sum or difference) gets a compact record, so that the run loop copies it
// without testing the argument op's kind, operand places and operation at run time.
#include "script/vm/vm_call_arguments.h"

#include <algorithm>

namespace
{
using namespace vm_fast;

// A frame word or a constant: what the run loop reads with one load; widens the reach.
bool IsPlainOperand(uint8_t kind, uint32_t k, uint32_t& reach)
{
    if (kind == CONSTANT) return true;
    if (kind != IN_FRAME || k == UINT32_MAX) return false;
    reach = std::max(reach, k + 1);
    return true;
}

// The word form of a plain argument (a frame word plus a constant, or a constant alone); false
// for one without it (a constant less a word, a sum of two words).
bool WordForm(tScrCallArgument& argument)
{
    const bool wordX = argument.kx == IN_FRAME, wordY = argument.ky == IN_FRAME;
    if (wordX && wordY) return false;
    if (wordY && argument.negate) return false;
    const uint32_t constantX = wordX ? 0 : argument.x;
    const uint32_t constantY = wordY ? 0 : (argument.y ^ argument.negate) - argument.negate;
    argument.word = wordX ? argument.x : wordY ? argument.y : 0;
    argument.keep = wordX || wordY ? UINT32_MAX : 0;
    argument.addend = constantX + constantY;
    return true;
}

// The record of an argument op (its form before keying); false for one that is not plain.
bool PlainArgument(const tScrFastOp& op, tScrCallArgument& argument, uint32_t& reach)
{
    if (op.kind == PUSH)
    {
        argument = tScrCallArgument{op.a, 0, 0, op.ka, CONSTANT};
        return IsPlainOperand(op.ka, op.a, reach);
    }
    if (op.kind != ARITH_INT || op.pops != 0 || (op.sub != OP_ADD && op.sub != OP_SUB)) return false;
    argument = tScrCallArgument{op.a, op.b, op.sub == OP_SUB ? UINT32_MAX : 0u, op.ka, op.kb};
    return IsPlainOperand(op.ka, op.a, reach) && IsPlainOperand(op.kb, op.b, reach);
}
} // namespace

void vm_fast::PlainCallArguments(std::vector<tScrFastOp>& ops, std::vector<tScrCallArgument>& arguments)
{
    std::vector<std::pair<size_t, size_t>> plain; // the op's index and its first record
    arguments.clear();
    for (size_t i = 0; i < ops.size(); ++i)
    {
        const tScrFastOp& call = ops[i];
        if (call.kind != SCOPED_CALL || !call.arguments) continue;
        const size_t first = arguments.size();
        uint32_t reach = 0;
        bool allPlain = true, allWords = true;
        const tScrFastOp* op = call.argument;
        for (int n = 0; n < call.arguments && allPlain; op += op->length, ++n)
        {
            tScrCallArgument argument;
            allPlain = PlainArgument(*op, argument, reach);
            allWords = allWords && WordForm(argument);
            arguments.push_back(argument);
        }
        if (!allPlain)
        {
            arguments.resize(first);
            continue;
        }
        // A constant reads (and keeps nothing of) frame word 0.
        ops[i].reach = allWords ? std::max(reach, 1u) : reach;
        ops[i].wordArguments = allWords;
        plain.emplace_back(i, first);
    }
    // The records have their place once all are in.
    for (const auto& [i, first] : plain)
        ops[i].plainArguments = arguments.data() + first;
}
