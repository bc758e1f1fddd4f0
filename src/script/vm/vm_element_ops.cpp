// The element ops' decoding (see vm_element_ops.h).
#include "script/vm/vm_element_ops.h"

#include "script/vm/vm_fast_path.h"

#include <algorithm>

namespace vm_fast
{
namespace
{
// Frame words this far out are left to the general handlers (a reach must not wrap).
constexpr uint64_t kMostWords = 1u << 24;

// The frame words an operand touches, as a reach (0: none).
uint64_t ReachOf(const tElementOperand& operand)
{
    if (operand.kind == IN_FRAME) return uint64_t{operand.k} + 1;
    if (operand.kind != ELEMENT_AT) return 0;
    return std::max(uint64_t{operand.element.first} + operand.element.count,
                    uint64_t{operand.element.index} + 1);
}

void SetOperand(tScrFastOp& op, int which, const tElementOperand& operand)
{
    (which == 0 ? op.ka : op.kb) = operand.kind;
    (which == 0 ? op.a : op.b) = operand.k;
    op.elements[which] = operand.element;
}

// The operands' places and the reach of an element op; false when the reach is too far out.
bool SetOperands(tScrFastOp& op, const tElementOperand& a, const tElementOperand& b, uint64_t reach)
{
    reach = std::max({reach, ReachOf(a), ReachOf(b)});
    if (reach > kMostWords) return false;
    SetOperand(op, 0, a);
    SetOperand(op, 1, b);
    op.pops = 0;
    op.reach = static_cast<uint32_t>(reach);
    return true;
}
} // namespace

std::optional<tScrElementAt> FrameElementAt(const tScrFastOp& read)
{
    if ((read.kind != ELEMENT && read.kind != ADDR_ELEMENT) || read.ka != IN_FRAME || read.pops != 0)
        return std::nullopt;
    const tScrInnerOp& index = read.inner[0];
    if (read.kb == IN_FRAME) return tScrElementAt{read.a, read.d, read.b, 0};
    if (read.kb != INNER || index.floating || index.kx != IN_FRAME || index.ky != CONSTANT ||
        (index.sub != OP_ADD && index.sub != OP_SUB))
        return std::nullopt;
    // Ints wrap: an index less a constant is the index plus its negative.
    return tScrElementAt{read.a, read.d, index.x, index.sub == OP_SUB ? 0u - index.y : index.y};
}

std::optional<tElementOperand> ElementOperandOf(const tScrFastOp& pushed)
{
    if (pushed.kind == PUSH && (pushed.ka == IN_FRAME || pushed.ka == CONSTANT))
        return tElementOperand{pushed.ka, pushed.a, {}};
    if (pushed.kind != ELEMENT) return std::nullopt;
    // An element at a constant index in range is a frame word of its own.
    if (pushed.ka == IN_FRAME && pushed.pops == 0 && pushed.kb == CONSTANT && pushed.b < pushed.d &&
        uint64_t{pushed.a} + pushed.b < kMostWords)
        return tElementOperand{IN_FRAME, pushed.a + pushed.b, {}};
    const std::optional<tScrElementAt> element = FrameElementAt(pushed);
    if (!element) return std::nullopt;
    return tElementOperand{ELEMENT_AT, 0, *element};
}

bool MakeElementArithmetic(tScrFastOp& op, const tElementOperand& a, const tElementOperand& b,
                           uint8_t operation, bool floating)
{
    if (!SetOperands(op, a, b, 0)) return false;
    op.pops = a.kind == ON_STACK;
    op.kind = ARITH_ELEMENT_AT;
    op.sub = operation;
    op.floating = floating;
    return true;
}

bool MakeElementStore(tScrFastOp& op, const tScrElementAt& target, const tElementOperand& a,
                      const tElementOperand& b, uint8_t operation, bool floating)
{
    const tElementOperand stored{ELEMENT_AT, 0, target};
    if (!SetOperands(op, a, b, ReachOf(stored))) return false;
    op.elements[2] = target;
    op.kind = STORE_ELEMENT_AT;
    op.sub = operation;
    op.floating = floating;
    return true;
}

bool MakeElementBranch(tScrFastOp& op, const tElementOperand& a, const tElementOperand& b, uint8_t relation,
                       bool floating, bool jumpsOn, uint32_t target)
{
    if (!SetOperands(op, a, b, 0)) return false;
    op.kind = BRANCH_ELEMENT_AT;
    op.sub = relation;
    op.floating = floating;
    op.kd = jumpsOn;
    op.target = target;
    return true;
}
} // namespace vm_fast
