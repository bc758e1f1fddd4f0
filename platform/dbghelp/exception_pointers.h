// The fault context that crash reports and minidumps work from: the signal and the machine state
// of the thread that failed, and the exception codes the engine's reports are written in.
#pragma once

#include "quorblet/debug_system.h"

#include <csignal>
#include <cstdint>
#include <ucontext.h>

struct tExceptionPointers
{
    const siginfo_t* signal;   // null when the state was captured on request, not by a fault
    const ucontext_t* context; // machine state of the failing (or requesting) thread; never null
};

// Exception codes of the engine's reports.
enum : uint32_t
{
    EXCEPTION_NONE = 0,
    EXCEPTION_BREAKPOINT = 0x80000003,
    EXCEPTION_ACCESS_VIOLATION = 0xC0000005,
    EXCEPTION_IN_PAGE_ERROR = 0xC0000006,
    EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D,
    EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008D,
    EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E,
    EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F,
    EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090,
    EXCEPTION_FLT_OVERFLOW = 0xC0000091,
    EXCEPTION_FLT_STACK_CHECK = 0xC0000092,
    EXCEPTION_FLT_UNDERFLOW = 0xC0000093,
    EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094,
    EXCEPTION_INT_OVERFLOW = 0xC0000095,
    EXCEPTION_PRIV_INSTRUCTION = 0xC0000096,
    EXCEPTION_STACK_OVERFLOW = 0xC00000FD,
};

// The report code of a fault: the signal and its cause mapped onto the codes above. A SIGSEGV
// close to the stack pointer is a stack overflow. A state captured on request has no code.
uint32_t ExceptionCode(const tExceptionPointers& pointers);

// For an access violation: whether the faulting access was a write, and the address it touched.
bool AccessWasWrite(const tExceptionPointers& pointers);
uint64_t AccessedAddress(const tExceptionPointers& pointers);
