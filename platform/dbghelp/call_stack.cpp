// Call-stack texts: the frames of the calling thread from a given program counter outward, one
// "name  :  source" line each, with the reporting functions themselves left out by name.
#include "dbghelp/bounded_text.h"
#include "dbghelp/dbghelp_constants.h"
#include "dbghelp/symbol_handler.h"
#include "quorblet/debug_system.h"

#include <cstring>
#include <unwind.h>

namespace
{
constexpr char kHeader[] = "\nCallStack:\n";
constexpr char kWalkEnded[] = "done.\n";
constexpr const char* kSkippedFrames[] = {"DhForceDumpCallStack", "cDebugSystem::AssertHelper"};

bool IsSkipped(const char* name)
{
    for (const char* skipped : kSkippedFrames)
        if (std::strcmp(name, skipped) == 0) return true;
    return false;
}

// Header, then the handler; false when there is nothing more to write.
bool StartCallStack(char* destination, int size)
{
    if (!destination || size < 2) return false;
    CopyText(destination, size, kHeader);
    DhInit();
    return SymbolsReady();
}

// One frame of a walk: the code address it executes, and whether that address is exact (the
// faulting instruction below a signal frame) or a return address just after a call.
struct tFrame
{
    unsigned long ip;
    bool exact;
};

struct tWalk
{
    tFrame frames[kMaxCapturedFrames];
    int count = 0;
};

_Unwind_Reason_Code RecordFrame(_Unwind_Context* context, void* walkState)
{
    auto* walk = static_cast<tWalk*>(walkState);
    if (walk->count == kMaxCapturedFrames) return _URC_END_OF_STACK;
    int beforeInstruction = 0;
    const unsigned long ip = _Unwind_GetIPInfo(context, &beforeInstruction);
    // A zero return address ends the stack; a zero program counter is a call through null.
    if (ip == 0 && !beforeInstruction) return _URC_END_OF_STACK;
    walk->frames[walk->count++] = {ip, beforeInstruction != 0};
    return _URC_NO_REASON;
}

// The frames of the calling thread from the caller of this function outward.
__attribute__((noinline)) int CaptureCallerFrames(tWalk& walk)
{
    walk.count = 0;
    _Unwind_Backtrace(RecordFrame, &walk);
    const int own = walk.count > 0 ? 1 : 0;
    std::memmove(walk.frames, walk.frames + own, sizeof(tFrame) * static_cast<size_t>(walk.count - own));
    walk.count -= own;
    return walk.count;
}

// Writes the frames from the first one on. A return address is looked up one byte back, inside
// the call it returns from.
void AppendFrames(const tFrame* frames, int count, char* destination, int size)
{
    for (int i = 0; i < kMaxCallStackFrames; ++i)
    {
        if (i >= count)
        {
            AppendText(destination, size, kWalkEnded);
            return;
        }
        const unsigned long address = frames[i].ip - (frames[i].exact ? 0 : 1);
        char name[kSymbolNameLength + 1];
        DhSymbolFromAddress(address, name, sizeof name);
        if (IsSkipped(name)) continue;
        char source[kSourceTextSize];
        DhSourceFromAddress(address, source, sizeof source);
        AppendText(destination, size, name);
        AppendText(destination, size, "  :  ");
        AppendText(destination, size, source);
        AppendText(destination, size, "\n");
    }
}

int FindFrame(const tFrame* frames, int count, unsigned long pc)
{
    for (int i = 0; i < count; ++i)
        if (frames[i].ip == pc) return i;
    return count;
}
} // namespace

// The walk unwinds the calling thread (through a signal frame when called from a crash handler)
// and starts at the frame executing pc; unwind tables make the stack and frame pointers unneeded.
void DhDumpCallStack(unsigned long pc, unsigned long, unsigned long, char* destination, int size)
{
    if (!StartCallStack(destination, size)) return;
    tWalk walk;
    const int count = CaptureCallerFrames(walk);
    const int start = FindFrame(walk.frames, count, pc);
    AppendFrames(walk.frames + start, count - start, destination, size);
}

// The first frame is this function's own, which the text leaves out.
void DhForceDumpCallStack(char* destination, int size)
{
    if (!StartCallStack(destination, size)) return;
    tWalk walk;
    const int count = CaptureCallerFrames(walk);
    AppendFrames(walk.frames, count, destination, size);
}
