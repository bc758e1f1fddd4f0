// The description of a crash in a report: what failed, where, and the registers at the fault.
#include "quorblet/debug_system.h"

#include "dbghelp/bounded_text.h"
#include "dbghelp/exception_pointers.h"
#include "dbghelp/machine_context.h"

namespace
{
// Writes a crash description into a caller's buffer from the exception code and the saved machine
// context. GetExceptionDescription handles access violations itself, adding the address touched
// and a register dump through AppendRegisters. Other codes are looked up in this table and yield
// one line with the fault address and no registers. A code found in neither place gives a result
// of 0, which tells the caller that there is no description.
const struct
{
    uint32_t code;
    const char* text;
} kExceptionTexts[] = {
    {EXCEPTION_BREAKPOINT, "Breakpoint exception (EXCEPTION_BREAKPOINT)"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "FLT: Denormal operand exception (EXCEPTION_FLT_DENORMAL_OPERAND)"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "FLT: Divide by zero exception (EXCEPTION_FLT_DIVIDE_BY_ZERO)"},
    {EXCEPTION_FLT_INEXACT_RESULT, "FLT: Inexact result exception (EXCEPTION_FLT_INEXACT_RESULT)"},
    {EXCEPTION_FLT_INVALID_OPERATION, "FLT: Invalid operation exception (EXCEPTION_FLT_INVALID_OPERATION)"},
    {EXCEPTION_FLT_OVERFLOW, "FLT: Overflow exception (EXCEPTION_FLT_OVERFLOW)"},
    {EXCEPTION_FLT_STACK_CHECK, "FLT: Stack check exception (EXCEPTION_FLT_STACK_CHECK)"},
    {EXCEPTION_FLT_UNDERFLOW, "FLT: Underflow exception (EXCEPTION_FLT_UNDERFLOW)"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "Illegal instruction exception (EXCEPTION_ILLEGAL_INSTRUCTION)"},
    {EXCEPTION_IN_PAGE_ERROR, "In page error exception (EXCEPTION_IN_PAGE_ERROR)"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "Divide by zero exception (EXCEPTION_INT_DIVIDE_BY_ZERO)"},
    {EXCEPTION_INT_OVERFLOW, "Owerflow exception (EXCEPTION_INT_OVERFLOW)"},
    {EXCEPTION_PRIV_INSTRUCTION, "Privileaged instruction exception (EXCEPTION_PRIV_INSTRUCTION)"},
    {EXCEPTION_STACK_OVERFLOW, "Stack overflow exception (EXCEPTION_STACK_OVERFLOW)"},
};

// Searches the table in order and returns null for a code it does not hold. The result points to a
// string literal, so it stays valid and must not be freed.
const char* ExceptionText(uint32_t code)
{
    for (const auto& entry : kExceptionTexts)
        if (entry.code == code) return entry.text;
    return nullptr;
}

// The flags in the context say which register groups it holds. A group whose test gives zero is
// left out, so stale or unset values are not printed as if they were real.
void AppendRegisters(char* destination, int size, const tMachineContext& c)
{
    if (c.flags & CONTEXT_SEGMENTS)
        AppendFormat(destination, size, "SegGs=0x%x SegFs=0x%x SegEs=0x%x SegDs=0x%x\n", c.segGs, c.segFs,
                     c.segEs, c.segDs);
    if (c.flags & CONTEXT_INTEGER)
        AppendFormat(destination, size,
                     "Rdi=0x%lx Rsi=0x%lx Rbx=0x%lx\nRdx=0x%lx Rcx=0x%lx Rax=0x%lx\n"
                     "R8=0x%lx R9=0x%lx R10=0x%lx\nR11=0x%lx R12=0x%lx R13=0x%lx\nR14=0x%lx R15=0x%lx\n",
                     c.rdi, c.rsi, c.rbx, c.rdx, c.rcx, c.rax, c.r8, c.r9, c.r10, c.r11, c.r12, c.r13, c.r14,
                     c.r15);
    if (c.flags & CONTEXT_CONTROL)
        AppendFormat(destination, size, "Rbp=0x%lx Rip=0x%lx SegCs=0x%x\nEFlags=0x%x Rsp=0x%lx SegSs=0x%x\n",
                     c.rbp, c.rip, c.segCs, c.eflags, c.rsp, c.segSs);
    if (c.flags & CONTEXT_DEBUG_REGISTERS)
        AppendFormat(destination, size, "Dr0=0x%lx Dr1=0x%lx Dr2=0x%lx\nDr3=0x%lx Dr6=0x%lx Dr7=0x%lx\n",
                     c.dr0, c.dr1, c.dr2, c.dr3, c.dr6, c.dr7);
}
} // namespace

int cDebugSystem::GetExceptionDescription(char* destination, int size, const tExceptionPointers* pointers)
{
    // Bad arguments leave the buffer untouched. Past this point it holds a valid string, even when
    // the result is 0.
    if (!destination || size < 1 || !pointers || !pointers->context) return 0;
    // The text is built by appending, so the buffer has to start as an empty string.
    destination[0] = '\0';
    const uint32_t code = ExceptionCode(*pointers);
    const tMachineContext machine = MachineContextOf(*pointers->context);
    // Kept out of the table because its text depends on the kind of access and names two
    // addresses: the one accessed and the instruction that did it.
    if (code == EXCEPTION_ACCESS_VIOLATION)
    {
        AppendFormat(destination, size, "Access violation while '%s' address 0x%lx at address 0x%lx\n",
                     AccessWasWrite(*pointers) ? "writting to" : "reading from", AccessedAddress(*pointers),
                     machine.rip);
        AppendRegisters(destination, size, machine);
        return 1;
    }
    const char* text = ExceptionText(code);
    if (!text) return 0;
    // A division by zero at 0x401a2c gives the table text followed by that address, with no line
    // break at the end.
    AppendFormat(destination, size, "%s at adress 0x%lx", text, machine.rip);
    return 1;
}
