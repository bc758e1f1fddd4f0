// cVMachine: the call of an exported engine function and the suspension of a script whose object
// started a wait. Inline, so that the run loop's waits, which call the engine every frame of every
// waiting object, make no call of their own besides the engine's (vm_engine.cpp has the rest).
#pragma once

#include "quorblet/script_export.h"
#include "quorblet/script_object.h"
#include "quorblet/script_state.h"
#include "quorblet/script_vm.h"
#include "script/vm/vm_fast_path.h"

VM_HOT_INLINE inline void cVMachine::InvokeKey(cExportKey* key, cBaseClass* object, bool member, bool fits,
                                               uint32_t* buffer)
{
    uint32_t result[3] = {};
    const int produced = fits && (object || !member) ? key->m_call.Invoke(object, buffer + 1, result) : -1;
    if ((produced < 0 && fits) || !key) [[unlikely]]
    {
        ReportInvalidCall();
        if (!key) return;
    }
    // Waits, the most frequent calls, return nothing.
    if (key->m_type != SCR_TYPE_VOID) PushCallResult(key->m_type, result);
    m_lastReturnType = key->m_type;
}

VM_HOT_INLINE inline void cVMachine::Suspend(cState* state, bool onOwnObject)
{
    state->m_savedObjectPos = state->m_objectPos;
    state->m_savedFramePos = state->m_framePos;
    state->m_resume = state->m_ip + 1;
    // At rest a context is on its object, the data stack's first word.
    if (!onOwnObject) state->m_objectPos = state->FirstDataWord();
    state->m_ip = kScrStopIp;
}

VM_HOT_INLINE inline bool cVMachine::SuspendForWait(cBaseClass* object, cState* owner)
{
    // Mostly a wait of the running script's own object, in a run that may wait.
    const bool ownObject = !m_waitRefusal && owner;
    if (!ownObject) [[unlikely]]
        owner = WaitingContext(object);
    if (!owner) return false;
    Suspend(owner, ownObject);
    m_suspendedRun = true;
    return true;
}

VM_HOT_INLINE inline void cVMachine::CallOnSelf(cExportKey* key, const uint32_t* self, bool fits,
                                                uint32_t* buffer, cState* owner)
{
    cBaseClass* object = self ? cBaseClass::FromHandle(*self) : nullptr;
    cState* state = m_current;
    const uint32_t ip = state->m_ip;
    const cVMStackAcc objectPos = state->m_objectPos;
    InvokeKey(key, object, true, fits, buffer);
    state->m_ip = ip;
    state->m_objectPos = objectPos;
    // A suspended run switches back to the machine's own position.
    if (object && object->IsLatent() && SuspendForWait(object, owner)) return;
    m_objectPos = objectPos;
}
