// Registers from a signal context into the AMD64 context record.
#include "dbghelp/machine_context.h"

#include <cstring>

namespace
{
struct tSelectors
{
    // The 16-bit type makes the compiler pick 16-bit register operands for the moves below.
    uint16_t cs, ds, es, fs, gs, ss;
};

tSelectors CurrentSelectors()
{
    tSelectors selectors;
    // Read from the running thread because the context's gregs have no slots for ds and es.
    asm volatile(
        "mov %%cs, %0\n\tmov %%ds, %1\n\tmov %%es, %2\n\tmov %%fs, %3\n\tmov %%gs, %4\n\tmov %%ss, %5"
        : "=r"(selectors.cs), "=r"(selectors.ds), "=r"(selectors.es), "=r"(selectors.fs), "=r"(selectors.gs),
          "=r"(selectors.ss));
    return selectors;
}
} // namespace

tMachineContext MachineContextOf(const ucontext_t& context)
{
    const greg_t* registers = context.uc_mcontext.gregs;
    // greg_t is signed; the cast keeps the bit pattern, so high addresses stay intact.
    auto reg = [registers](int index) { return static_cast<uint64_t>(registers[index]); };

    // Zero-initialised, so groups that are not filled in read as zero. The debug registers stay
    // that way, and their flag is left out of the set below.
    tMachineContext machine{};
    machine.flags = CONTEXT_AMD64 | CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_SEGMENTS;
    const tSelectors selectors = CurrentSelectors();
    machine.segCs = selectors.cs;
    machine.segDs = selectors.ds;
    machine.segEs = selectors.es;
    machine.segFs = selectors.fs;
    machine.segGs = selectors.gs;
    machine.segSs = selectors.ss;
    // Only the low 32 bits are kept; the upper half of RFLAGS is reserved.
    machine.eflags = static_cast<uint32_t>(reg(REG_EFL));
    machine.rax = reg(REG_RAX);
    machine.rcx = reg(REG_RCX);
    machine.rdx = reg(REG_RDX);
    machine.rbx = reg(REG_RBX);
    machine.rsp = reg(REG_RSP);
    machine.rbp = reg(REG_RBP);
    machine.rsi = reg(REG_RSI);
    machine.rdi = reg(REG_RDI);
    machine.r8 = reg(REG_R8);
    machine.r9 = reg(REG_R9);
    machine.r10 = reg(REG_R10);
    machine.r11 = reg(REG_R11);
    machine.r12 = reg(REG_R12);
    machine.r13 = reg(REG_R13);
    machine.r14 = reg(REG_R14);
    machine.r15 = reg(REG_R15);
    machine.rip = reg(REG_RIP);
    // The pointer can be null when no floating-point state was saved. The flag is added only after
    // the copy, so a reader can tell a missing group from registers that are really zero.
    if (context.uc_mcontext.fpregs)
    {
        // The kernel's floating-point frame starts with the FXSAVE image the record holds.
        static_assert(sizeof(*context.uc_mcontext.fpregs) == sizeof machine.floatingPoint);
        // fpregs points to storage outside the record, so the 512 bytes are copied and the result
        // does not depend on the context's lifetime. The assertion above keeps this copy from
        // reading past the source.
        std::memcpy(machine.floatingPoint, context.uc_mcontext.fpregs, sizeof machine.floatingPoint);
        machine.mxcsr = context.uc_mcontext.fpregs->mxcsr;
        machine.flags |= CONTEXT_FLOATING_POINT;
    }
    return machine;
}
