// cState: construction, scope release and the resets of a script context.
#include "quorblet/script_state.h"

#include "quorblet/script_address.h"
#include "quorblet/script_object.h"
#include "quorblet/script_strings.h"
#include "quorblet/script_types.h"

#include <new>

// Sets up, resets and tears down one script context: a data stack, a call stack and a scope list
// of strings and objects still to be released. ReleaseScope works that list off from its newest
// end, and the destructor runs it before the stacks go, because some entries name words of the
// data stack. Both instruction positions start at kScrStopIp, and Abandon puts them back there.
QB_DEFINE_CLASS_POOL(cState, 128, 4);

cState::cState(int tag, int dataSize, int callSize, int scopeCapacity, int scopeGrow)
    : m_ip(kScrStopIp), m_resume(kScrStopIp), m_tag(tag)
{
    if (dataSize > 0) m_data = cVMStack::Create(0, dataSize, this);
    if (callSize > 0) m_call = cVMStack::Create(1, callSize, this);
    m_scope = new cList<tScopeEntry>(scopeCapacity, scopeGrow > 0 ? scopeGrow : 1);
    m_framePos = m_objectPos = FirstDataWord();
}

cState::~cState()
{
    ScrForgetAddressOwner(this);
    ReleaseScope(0);
    cVMStack::Destroy(m_data);
    cVMStack::Destroy(m_call);
    delete m_scope;
}

cState* cState::Create(int tag, int dataSize, int callSize, int scopeCapacity, int scopeGrow)
{
    return new cState(tag, dataSize, callSize, scopeCapacity, scopeGrow);
}

void cState::Destroy(cState*& state)
{
    if (!state) return;
    delete state;
    state = nullptr;
}

// Entries below the mark stay: with five entries and a mark of 3, entries 4 and 3 are released. A
// negative mark counts as 0.
void cState::ReleaseScope(int mark)
{
    for (int i = m_scope->Count() - 1; i >= (mark < 0 ? 0 : mark); --i)
    {
        const tScopeEntry entry = (*m_scope)[i];
        // The entry leaves the list before its release, so code run by DestroyClass cannot meet it
        // again.
        m_scope->RemoveFast(i);
        switch (entry.kind)
        {
        case SCOPE_STRING_VAR:
            // This kind stores the variable's place, so the handle released is the one the word
            // holds now. Zeroing the word keeps a dead handle off the stack.
            if (uint32_t* word = m_data && entry.index >= 0 ? m_data->GetBase(entry.index) : nullptr)
            {
                cScrStrings::Release(*word);
                *word = 0;
            }
            break;
        case SCOPE_STRING:
            cScrStrings::Release(entry.word);
            break;
        case SCOPE_OBJECT:
            if (cBaseClass* object = cBaseClass::FromHandle(entry.word)) object->DestroyClass();
            break;
        default:
            break;
        }
    }
}

cVMStackAcc cState::FirstDataWordMadeRoom() const
{
    return cVMStackAcc::AtIndex(m_data, 0);
}

uint32_t cState::GetFramePosWord()
{
    return m_framePos.IsNull() ? kNullAddress : ScrStackAddress(this, m_framePos.AbsoluteIndex());
}

void cState::SetFramePosWord(uint32_t word)
{
    cVMStackAcc position;
    // A position word of the context's own data stack; anything else leaves the frame unset.
    const bool found = IsAddressWord(word) && AddressKind(word) == SCR_ADDR_STACK &&
                       ScrAddressPosition(word, position) == SCR_ADDR_OK;
    m_framePos = found && position.stack == m_data ? position : cVMStackAcc{};
}

void cState::Abandon(int baseWords)
{
    m_objectPos = m_framePos = m_savedObjectPos = m_savedFramePos = FirstDataWord();
    // Words 0 to baseWords - 1 stay; 0 gives a top of -1, an empty stack. Scope entries are not
    // released here.
    if (m_data) m_data->SetTop(baseWords - 1);
    if (m_call) m_call->Empty();
    m_ip = m_resume = kScrStopIp;
}
