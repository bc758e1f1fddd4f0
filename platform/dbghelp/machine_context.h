// The registers of one x86-64 thread in the form of the AMD64 CONTEXT record that minidumps and
// the engine's register report use.
#pragma once

#include <cstdint>
#include <ucontext.h>

// Register groups present in a context record.
enum : uint32_t
{
    CONTEXT_AMD64 = 0x00100000,
    CONTEXT_CONTROL = 0x1,         // SegCs, SegSs, Rsp, Rip, EFlags
    CONTEXT_INTEGER = 0x2,         // Rax ... R15, Rbp
    CONTEXT_SEGMENTS = 0x4,        // SegDs, SegEs, SegFs, SegGs
    CONTEXT_FLOATING_POINT = 0x8,  // MxCsr and the FXSAVE image
    CONTEXT_DEBUG_REGISTERS = 0x10 // Dr0 ... Dr7: not readable by a process on this system
};

struct tMachineContext
{
    uint32_t flags;
    uint32_t mxcsr;
    uint16_t segCs, segDs, segEs, segFs, segGs, segSs;
    uint32_t eflags;
    uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
    uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip;
    uint8_t floatingPoint[512]; // FXSAVE layout
};

// The registers held in a signal context (or one taken with getcontext). Segment selectors are
// the calling thread's own, which in 64-bit user mode are those of every thread.
tMachineContext MachineContextOf(const ucontext_t& context);
