// Signals and their causes as the engine's exception codes.
#include "dbghelp/exception_pointers.h"

#include "dbghelp/dbghelp_constants.h"

namespace
{
// Bit 1 of the error code, hence the mask value 2.
constexpr uint64_t kPageFaultWriteBit = 2; // x86 page-fault error code: the access was a write

bool NearStackPointer(const tExceptionPointers& pointers)
{
    const uint64_t sp = static_cast<uint64_t>(pointers.context->uc_mcontext.gregs[REG_RSP]);
    const uint64_t address = AccessedAddress(pointers);
    // The smaller value is subtracted from the larger because an unsigned difference would wrap.
    // With sp 0x20000 and address 0x1F000 the distance is 0x1000, within the 64 KiB reach;
    // addresses above sp count in the same way.
    const uint64_t distance = address > sp ? address - sp : sp - address;
    return distance <= kStackOverflowReach;
}

uint32_t FloatingPointCode(int cause)
{
    switch (cause)
    {
    case FPE_INTDIV:
        return EXCEPTION_INT_DIVIDE_BY_ZERO;
    case FPE_INTOVF:
        return EXCEPTION_INT_OVERFLOW;
    case FPE_FLTDIV:
        return EXCEPTION_FLT_DIVIDE_BY_ZERO;
    case FPE_FLTOVF:
        return EXCEPTION_FLT_OVERFLOW;
    case FPE_FLTUND:
        return EXCEPTION_FLT_UNDERFLOW;
    case FPE_FLTRES:
        return EXCEPTION_FLT_INEXACT_RESULT;
    case FPE_FLTINV:
        return EXCEPTION_FLT_INVALID_OPERATION;
    default:
        return EXCEPTION_NONE;
    }
}
} // namespace

uint32_t ExceptionCode(const tExceptionPointers& pointers)
{
    // This test comes first because everything below, NearStackPointer included, relies on a real
    // signal.
    if (!pointers.signal) return EXCEPTION_NONE;
    const int cause = pointers.signal->si_code;
    switch (pointers.signal->si_signo)
    {
    case SIGSEGV:
        return NearStackPointer(pointers) ? EXCEPTION_STACK_OVERFLOW : EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
        return EXCEPTION_IN_PAGE_ERROR;
    case SIGILL:
        // Only a privileged opcode or register gets the privileged code; other SIGILL causes count
        // as illegal instructions.
        return cause == ILL_PRVOPC || cause == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION
                                                          : EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        return FloatingPointCode(cause);
    case SIGTRAP:
        return EXCEPTION_BREAKPOINT;
    // SIGABRT ends up here, so an abort is reported without a code.
    default:
        return EXCEPTION_NONE;
    }
}

bool AccessWasWrite(const tExceptionPointers& pointers)
{
    // The signal is tested before REG_ERR is read, since the write bit has this meaning only for a
    // page fault. Error code 6 has bit 2 set and gives true; 4 gives false.
    return pointers.signal && pointers.signal->si_signo == SIGSEGV &&
           (static_cast<uint64_t>(pointers.context->uc_mcontext.gregs[REG_ERR]) & kPageFaultWriteBit);
}

uint64_t AccessedAddress(const tExceptionPointers& pointers)
{
    // For SIGILL and SIGFPE, si_addr is the address of the faulting instruction, not of data it
    // touched.
    return pointers.signal ? reinterpret_cast<uint64_t>(pointers.signal->si_addr) : 0;
}
