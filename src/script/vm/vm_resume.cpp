// cVMachine: a script resumed after its wait. The frame pass resumes every waiting object each
// frame, so this keeps to what a resume needs: one check of the resume point, the run loop entered
// at once, and after it, when the script waits again, only the switch back.
#include "quorblet/script_vm.h"

#include "quorblet/script_state.h"

namespace
{
// The call word a call begun on a context at rest leaves on top (its caller's frame word, scope
// mark and data top are the call stack's words 0 to 2).
constexpr int kFirstCallTop = 2;
} // namespace

void cVMachine::ResumeWait(cState* state, uint32_t ip)
{
    if (!state || !state->m_data || !state->m_call || !FetchValid(ip)) return;
    // The frame pass resumes here every frame: the loop is entered from this call itself.
    if (CanResumeInLoop())
        ResumeWith(state, nullptr, [&] { return ResumeInLoop(ip); });
    else
        RunResumed(state, ip, nullptr, false);
}

int cVMachine::RunResumed(cState* state, uint32_t ip, const char* waitRefusal, bool inLoop)
{
    return ResumeWith(state, waitRefusal, [&] { return inLoop ? ResumeInLoop(ip) : ExecuteFrom(ip); });
}

template <class Run> int cVMachine::ResumeWith(cState* state, const char* waitRefusal, Run&& run)
{
    const size_t depth = m_suspended.size();
    SwitchTo(state);
    bool faulted = false;
    const bool stopped = RunApart(waitRefusal, faulted, run);
    // Mostly the run waited again: only the switch to undo.
    if (!SwitchBackAfter(stopped, depth)) return 0;
    return FinishResumed(state, faulted);
}

int cVMachine::FinishResumed(cState* state, bool faulted)
{
    // A run that failed stopped inside the calls its wait left, which the frame pass began on the
    // object at rest: the words of the first of them are the call stack's first three.
    if (faulted && state->m_call->GetTop() > kFirstCallTop) state->m_call->SetTop(kFirstCallTop);
    LeaveFunction(state);
    if (!faulted) return 1;
    // The object is its context's own (read now: the run may have rebuilt the stack).
    state->m_objectPos = state->FirstDataWord();
    return kScrRunFaulted;
}

bool cVMachine::CanResumeInLoop() const
{
    // A run with a budget and runs nested too deep take the general way (and stacks in pieces, which
    // the loop refuses on entry).
    return m_stepLimit == 0 && m_nestedRuns < kMaxNestedRuns;
}

int cVMachine::ResumeInLoop(uint32_t ip)
{
    if (m_nestedRuns == 0) m_steps = 0;
    const tRunNesting nesting(m_nestedRuns);
    StartRun(ip);
    return RunInFile<false, true>(ip, m_steps) && RunOn() != 0;
}
