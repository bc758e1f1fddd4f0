// Element stores at computed indices (see vm_computed_element.h).
#include "script/vm/vm_computed_element.h"

#include "script/vm/vm_fast_path.h"

#include <algorithm>
#include <optional>

namespace vm_fast
{
namespace
{
// Frame words this far out are left to the general handlers (a reach must not wrap).
constexpr uint64_t kMostComputedWords = 1u << 24;
constexpr uint64_t kMostComputedCost = 200;

// An expression the fused op computes: inner (outer) z.
struct tComputed
{
    tScrInnerOp inner;
    uint8_t outer = OP_MOV;
    uint8_t kz = CONSTANT;
    uint32_t z = 0;
};

bool IsPlainPlace(uint8_t kind)
{
    return kind == IN_FRAME || kind == CONSTANT;
}

bool IsOrderFree(uint8_t operation)
{
    return operation == OP_ADD || operation == OP_MUL || operation == OP_AND || operation == OP_OR ||
           operation == OP_XOR;
}

// The frame words a plain operand touches, as a reach.
uint64_t PlainReach(uint8_t kind, uint32_t k)
{
    return kind == IN_FRAME ? uint64_t{k} + 1 : 0;
}

uint64_t PlainReach(const tComputed& computed)
{
    return std::max({PlainReach(computed.inner.kx, computed.inner.x),
                     PlainReach(computed.inner.ky, computed.inner.y), PlainReach(computed.kz, computed.z)});
}

// What an op that pops nothing and pushes one value of frame words and constants computes, in the
// op's own type (an inner arithmetic of the other type is left alone); none for any other op.
std::optional<tComputed> ComputedOf(const tScrFastOp& op, bool floating)
{
    if (op.pops != 0) return std::nullopt;
    tComputed computed;
    if (op.kind == PUSH && IsPlainPlace(op.ka))
    {
        computed.inner = tScrInnerOp{OP_MOV, floating, op.ka, op.ka, op.a, op.a};
        return computed;
    }
    if (op.kind != (floating ? ARITH_FLOAT : ARITH_INT)) return std::nullopt;
    if (IsPlainPlace(op.ka) && IsPlainPlace(op.kb))
    {
        computed.inner = tScrInnerOp{op.sub, floating, op.ka, op.kb, op.a, op.b};
        return computed;
    }
    // The inner result first, or second of an operation whose order does not matter.
    const bool innerFirst = op.ka == INNER && IsPlainPlace(op.kb);
    if (!innerFirst && !(op.kb == INNER && IsPlainPlace(op.ka) && IsOrderFree(op.sub))) return std::nullopt;
    const tScrInnerOp& inner = op.inner[0];
    if (static_cast<bool>(inner.floating) != floating || !IsPlainPlace(inner.kx) || !IsPlainPlace(inner.ky))
        return std::nullopt;
    computed.inner = inner;
    computed.outer = op.sub;
    computed.kz = innerFirst ? op.kb : op.ka;
    computed.z = innerFirst ? op.b : op.a;
    return computed;
}
} // namespace

void FuseComputedElementStore(std::vector<tScrFastOp>& fast, int i)
{
    const size_t size = fast.size();
    const size_t addressAt = static_cast<size_t>(i) + fast[static_cast<size_t>(i)].length;
    if (addressAt >= size) return;
    const tScrFastOp& address = fast[addressAt];
    if (address.kind != ADDR_ELEMENT || address.ka != IN_FRAME || address.kb != ON_STACK || address.pops != 1)
        return;
    const size_t valueAt = addressAt + address.length;
    if (valueAt >= size) return;
    const tScrFastOp& value = fast[valueAt];
    const size_t assignAt = valueAt + value.length;
    if (assignAt >= size || fast[assignAt].kind != ASSIGN || fast[assignAt].sub != OP_MOV) return;
    const std::optional<tComputed> index = ComputedOf(fast[static_cast<size_t>(i)], false);
    std::optional<tComputed> stored = ComputedOf(value, false);
    const bool floating = !stored;
    if (floating) stored = ComputedOf(value, true);
    const uint64_t cost = assignAt + 1 - static_cast<size_t>(i);
    if (!index || !stored || cost > kMostComputedCost) return;
    const uint64_t reach =
        std::max({PlainReach(*index), PlainReach(*stored), uint64_t{address.a} + address.d});
    if (reach > kMostComputedWords) return;
    tScrFastOp op = fast[static_cast<size_t>(i)];
    op.kind = STORE_ELEMENT_COMPUTED;
    op.pops = 0;
    op.inner[0] = index->inner;
    op.indexSub = index->outer;
    op.ka = index->kz;
    op.a = index->z;
    op.inner[1] = stored->inner;
    op.sub = stored->outer;
    op.kb = stored->kz;
    op.b = stored->z;
    op.floating = floating;
    op.elements[2] = tScrElementAt{address.a, address.d, 0, 0};
    op.reach = static_cast<uint32_t>(reach);
    op.length = static_cast<uint8_t>(cost);
    op.cost = op.length;
    fast[static_cast<size_t>(i)] = op;
}
} // namespace vm_fast
