// Fused calls whose arguments are plain sums and differences of frame words and constants.
#pragma once

#include "script/vm/vm_fast_path.h"

#include <vector>

namespace vm_fast
{
// Gives each SCOPED_CALL of `ops` (a file's fused forms, before keying) whose arguments are all
// plain its records in `arguments` and their frame reach; the rest keep the generic copy.
void PlainCallArguments(std::vector<tScrFastOp>& ops, std::vector<tScrCallArgument>& arguments);

// The value of a plain argument over frame words `frame` (within the call's reach).
VM_HOT_INLINE inline uint32_t PlainArgumentValue(const tScrCallArgument& argument, const uint32_t* frame)
{
    const uint32_t x = *(argument.kx == CONSTANT ? &argument.x : frame + argument.x);
    const uint32_t y = *(argument.ky == CONSTANT ? &argument.y : frame + argument.y);
    return x + ((y ^ argument.negate) - argument.negate);
}

// The same value from its word form.
VM_HOT_INLINE inline uint32_t WordArgumentValue(const tScrCallArgument& argument, const uint32_t* frame)
{
    return (frame[argument.word] & argument.keep) + argument.addend;
}
} // namespace vm_fast
