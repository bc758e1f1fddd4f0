// cVMachine: a script resumed after its wait. The frame pass resumes every waiting object each
// frame, so this keeps to what a resume needs: one check of the resume point and the run loop
// entered at once.
#include "quorblet/script_vm.h"

#include "quorblet/script_state.h"

void cVMachine::ResumeWait(cState* state, uint32_t ip)
{
    if (FetchValid(ip)) RunDirect(static_cast<int>(ip), 0, state, 1, nullptr);
}

bool cVMachine::CanResumeInLoop(const cState* state, uint32_t ip) const
{
    // A run with a budget, runs nested too deep and stacks in pieces take the general way.
    return m_stepLimit == 0 && m_nestedRuns < kMaxNestedRuns && FetchValid(ip) && state && state->m_data &&
           state->m_call && state->m_data->GetFlatWords() && state->m_call->GetFlatWords();
}

int cVMachine::ResumeInLoop(uint32_t ip)
{
    if (m_nestedRuns == 0) m_steps = 0;
    const tRunNesting nesting(m_nestedRuns);
    StartRun(ip);
    return RunInFile<false, true>(ip, m_steps) && RunOn() != 0;
}
