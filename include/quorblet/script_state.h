// cState: the script context of one object: its data and call stacks, the values its scopes must
// release, and the positions and instruction pointers of its running or suspended script.
#pragma once

#include "quorblet/list.h"
#include "quorblet/mem_pool.h"
#include "quorblet/script_address.h"
#include "quorblet/script_handle.h"
#include "quorblet/script_stack.h"

#include <cstdint>

// Kinds of values a scope releases when it ends.
enum
{
    SCOPE_STRING_VAR = 1, // the string handle in data word `index` is released and the word cleared
    SCOPE_STRING = 2,     // the string handle `word` is released
    SCOPE_OBJECT = 3,     // the engine object with handle `word` is destroyed
    SCOPE_OBJECT_LINK = 4 // an object reference at data word `index`; nothing to free
};

// The tag of an object record's context, whose data stack begins with the object's own words (the
// machine's own context has another).
constexpr int kScrRecordTag = 0;

struct tScopeEntry
{
    uint32_t word;
    int index; // absolute data-stack word index
    int kind;
};

// Fields are the machine's working registers and are used directly by it.
class cState
{
    QB_POOLED_CLASS()

    // Stacks are made for positive sizes only; the positions start at the first data word.
    static cState* Create(int tag, int dataSize, int callSize, int scopeCapacity, int scopeGrow);
    // Releases every scope entry, then the stacks.
    static void Destroy(cState*& state);

    // Releases and removes the scope entries from mark (negative: 0) to the end.
    void ReleaseScope(int mark);
    // The data stack's first word as a position (every suspension takes it: the first block, once
    // the stack has room beyond it).
    cVMStackAcc FirstDataWord() const
    {
        if (m_data && m_data->GetCapacity() > 1) return cVMStackAcc{m_data->GetFirstBlock(), 0, m_data};
        return FirstDataWordMadeRoom();
    }
    // The frame position as a call-stack word (an address word of the data stack, null when not
    // set), and back; a word that names no attached word of this context unsets it.
    uint32_t GetFramePosWord();
    void SetFramePosWord(uint32_t word);
    // Forgets the running and the suspended script: data stack cut to baseWords, call stack
    // emptied, every position on the first data word, nothing to run or resume.
    void Abandon(int baseWords);

    cVMStack* m_data = nullptr;
    cVMStack* m_call = nullptr;
    cList<tScopeEntry>* m_scope = nullptr;
    cVMStackAcc m_framePos;
    cVMStackAcc m_objectPos;
    uint32_t m_ip;
    uint32_t m_resume;
    cVMStackAcc m_savedObjectPos;
    cVMStackAcc m_savedFramePos;
    int m_tag;
    tScrStackRange m_addressRange; // address words of the data stack; null until one is made

private:
    // The first word once the stack has made room for it (null when it has no data stack).
    cVMStackAcc FirstDataWordMadeRoom() const;
    cState(int tag, int dataSize, int callSize, int scopeCapacity, int scopeGrow);
    ~cState();
};
