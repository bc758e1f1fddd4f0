// The element ops' decoding: stores to and compare-and-branches on elements of arrays in the frame
// whose index is a frame word plus a constant (a[j + 1] = a[j], if (a[j] <= key)), one op each.
#pragma once

#include "quorblet/script_vm.h"

#include <optional>

namespace vm_fast
{
// An operand of an element op: a frame word (IN_FRAME), a constant (CONSTANT), an element of a
// frame array (ELEMENT_AT), or an arithmetic's first operand on the stack (ON_STACK).
struct tElementOperand
{
    uint8_t kind = 0;
    uint32_t k = 0;
    tScrElementAt element;
};

// The element a fused read (or address) of a frame array's element names when its index is a frame
// word, or one plus or minus a constant; none for any other.
std::optional<tScrElementAt> FrameElementAt(const tScrFastOp& read);
// The operand of an element op that a fused push or element read gives; none for other places
// (members, the stack, computed indices).
std::optional<tElementOperand> ElementOperandOf(const tScrFastOp& pushed);

// op becomes ARITH_ELEMENT_AT: a (operation) b pushed, or in place of the stack's top when a is
// ON_STACK; false (op unchanged) when its frame words lie too far out to be checked as one reach.
bool MakeElementArithmetic(tScrFastOp& op, const tElementOperand& a, const tElementOperand& b,
                           uint8_t operation, bool floating);
// op becomes STORE_ELEMENT_AT: `target` := a (operation) b; false (op unchanged) when its frame
// words lie too far out to be checked as one reach.
bool MakeElementStore(tScrFastOp& op, const tScrElementAt& target, const tElementOperand& a,
                      const tElementOperand& b, uint8_t operation, bool floating);
// op becomes BRANCH_ELEMENT_AT: a (relation) b, to instruction `target` when the outcome is
// `jumpsOn`; false (op unchanged) as above.
bool MakeElementBranch(tScrFastOp& op, const tElementOperand& a, const tElementOperand& b, uint8_t relation,
                       bool floating, bool jumpsOn, uint32_t target);
} // namespace vm_fast
