// cBodyStateMachine: registrations, commands taken and evaluated, states switched by name and the
// plain machine's (empty) game record.
#include "quorblet/body_state_machine.h"

#include "quorblet/body_command.h"
#include "quorblet/body_state.h"
#include "quorblet/byte_stream.h"
#include "quorblet/model_part.h"
#include "quorblet/random.h"

#include <cstring>

// Takes body commands, decides whether each one is news and passes it to the current state.
// SetCommand stores the command and calls Evaluate, which runs the state at most once per stored
// command; m_bEvaluated carries that between the two. States arrive through AddState, belong to
// the machine from then on and become current by name through GotoState. SetPart must reach the
// states too, since each holds its own parent pointer.
QB_REGISTER_MODEL_CLASS(cBodyStateMachine, "BodyStateMachine", nullptr, 32, 8);

// The size recorded here is the plain machine's own; a derived class needs a replicator of its
// own, as the scripted machine has.
cClassReplicator cBodyStateMachine::m_replicator = {
    "cBodyStateMachine", sizeof(cBodyStateMachine), "cBodyStateMachine", -1, 0, nullptr, nullptr, nullptr};

namespace
{
cClassRegistration g_bodyStateMachineRegistration(cBodyStateMachine::m_replicator, &cBaseClass::m_replicator,
                                                  &cBodyStateMachine::CreateScriptObject);
} // namespace

cBodyStateMachine::cBodyStateMachine() = default;

cBodyStateMachine::~cBodyStateMachine()
{
    // The machine owns its states, so a state given to AddState must come from new and be added
    // only once.
    for (int i = 0; i < m_states.Count(); ++i)
        delete m_states[i];
}

void cBodyStateMachine::SetPart(cModelPart* part)
{
    m_pPart = part;
    for (int i = 0; i < m_states.Count(); ++i)
        m_states[i]->SetParent(part);
}

int cBodyStateMachine::Create(const char*)
{
    // The plain machine has no script object to make, so it ignores the class name and reports 0.
    return 0;
}

int cBodyStateMachine::SetCommand(tBodyCommand& command)
{
    // The caller's command is changed too: bits outside the input mask are dropped and the
    // machine's state flags put in their place before the comparison below.
    command.m_nCommand = (command.m_nCommand & BODYCMD_INPUT_MASK) | m_nStateFlags;
    const tVect3& turn = command.m_vRotation;
    const float turnSq = turn.x * turn.x + turn.y * turn.y + turn.z * turn.z;
    // A repeat is dropped only once the last command was evaluated. Until then the same command is
    // taken again, which gives a pending Evaluate another try. A turn under the limit is not added
    // to m_vRotation when its command is dropped.
    if (m_bEvaluated && command.m_nCommand == m_nCommand && command.m_nExtCommand == m_nExtCommand &&
        turnSq < BODY_COMMAND_MIN_ROTATION_SQ)
        return 0;
    m_nPrevCommand = m_nCommand;
    m_nPrevExtCommand = m_nExtCommand;
    m_vPrevRotation = m_vRotation;
    m_bEvaluated = 0;
    m_nCommand = command.m_nCommand;
    m_nExtCommand = command.m_nExtCommand;
    // Turns add up over the commands taken, while the command words are replaced.
    m_vRotation += turn;
    // A part that follows another model's part takes its clips from there.
    if (!m_pPart || !m_pPart->IsSyncChild()) Evaluate();
    return 1;
}

void cBodyStateMachine::Evaluate()
{
    if (m_bEvaluated) return;
    m_bEvaluated = 1;
    // A turn alone gets past SetCommand but does not reach the state: one of the command words
    // must differ from the one before.
    if (m_pState && (m_nCommand != m_nPrevCommand || m_nExtCommand != m_nPrevExtCommand))
        m_pState->Evaluate();
}

void cBodyStateMachine::ClearCommand()
{
    m_nCommand = 0;
    m_vRotation = nullVect;
}

void cBodyStateMachine::AddState(cBodyState* state)
{
    if (!state) return;
    m_states.Add(state);
    // The state takes the part known now; SetPart passes on a later one.
    state->SetParent(m_pPart);
}

int cBodyStateMachine::GotoState(const char* name)
{
    if (!name) return 0;
    for (int i = 0; i < m_states.Count(); ++i)
    {
        cBodyState* state = m_states[i];
        if (std::strcmp(state->GetName(), name) != 0) continue;
        // The old state ends while it is still current. Naming the current state again ends and
        // begins it anew, and an unknown name changes nothing and returns 0.
        if (m_pState) m_pState->End();
        m_pPrevState = m_pState;
        m_pState = state;
        m_pState->Begin();
        return 1;
    }
    return 0;
}

const char* cBodyStateMachine::GetCurrentState() const
{
    return m_pState ? m_pState->GetName() : "";
}

void cBodyStateMachine::Begin()
{
    if (m_pState) m_pState->Begin();
}

int cBodyStateMachine::GameSave(cByteStream&)
{
    return 1;
}

int cBodyStateMachine::GameLoad(cByteStream&)
{
    // Nothing is read, matching GameSave, which writes nothing.
    m_bLoaded = 1;
    return 1;
}

float cBodyStateMachine::Random()
{
    // A Rand() of 32767 gives exactly 1.0, so the upper end is included if Rand() reaches it.
    return static_cast<float>(Rand()) / 32767.0f;
}
