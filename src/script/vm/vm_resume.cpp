// cVMachine: a script resumed after its wait. The frame pass resumes every waiting object each
// frame, so this keeps to what a resume needs: no call words to note, one check of the resume point
// and the run loop entered at once.
#include "quorblet/script_vm.h"

#include "quorblet/script_state.h"

#include <utility>

void cVMachine::ResumeWait(cState* state, uint32_t ip)
{
    if (!FetchValid(ip)) return;
    if (CanResumeInLoop(state, ip))
        Resume(state, ip);
    else
        ExecuteDirect(static_cast<int>(ip), 0, state, 1, 0);
}

bool cVMachine::CanResumeInLoop(const cState* state, uint32_t ip) const
{
    // A run with a budget, runs nested too deep and stacks in pieces take the general way.
    return m_stepLimit == 0 && m_nestedRuns < kMaxNestedRuns && FetchValid(ip) && state && state->m_data &&
           state->m_call && state->m_data->GetFlatWords() && state->m_call->GetFlatWords();
}

int cVMachine::Resume(cState* state, uint32_t ip)
{
    const size_t depth = m_suspended.size();
    SwitchTo(state);
    const bool outerFaulted = std::exchange(m_faulted, false);
    const char* outerRefusal = std::exchange(m_waitRefusal, nullptr);
    if (m_nestedRuns == 0) m_steps = 0;
    bool stopped;
    {
        const tRunNesting nesting(m_nestedRuns);
        StartRun(ip);
        stopped = RunInFile<false, true>(ip, m_steps) && RunOn() != 0;
    }
    m_waitRefusal = outerRefusal;
    const bool faulted = std::exchange(m_faulted, outerFaulted);
    if (!stopped)
    {
        // Waiting again: the usual end of a resume.
        SwitchBack();
        return 0;
    }
    // A run that ended in a run-time error did not switch back by itself.
    while (m_suspended.size() > depth)
        SwitchBack();
    LeaveFunction(state);
    if (!faulted) return 1;
    // The context's next call must not start on an object the failed run was calling.
    state->m_objectPos = state->FirstDataWord();
    return kScrRunFaulted;
}
