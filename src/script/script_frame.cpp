// The class manager's frame operations: updates and draws of every object in index order, the
// polling of latent waits, resumption of suspended scripts and calls of script core functions.
#include "quorblet/class_manager.h"

#include "quorblet/script_class.h"
#include "quorblet/script_machine.h"
#include "quorblet/script_object.h"
#include "quorblet/script_state.h"
#include "quorblet/script_types.h"

#include <bit>

int cClassManager::StartScript(cState* state, const tScrEntry& entry, const uint32_t* args, int count)
{
    state->m_call->Push(state->GetFramePosWord());
    state->m_call->Push(static_cast<uint32_t>(state->m_scope->Count()));
    state->m_call->Push(static_cast<uint32_t>(state->m_data->GetTop()));
    for (int i = 0; i < count; ++i)
        state->m_data->Push(args[i]);
    return m_vm->ExecuteDirect(entry.start, entry.frameWords, state, 0, 0);
}

int cClassManager::CallScript(cObjRecord* record, const tScrEntry& entry, const uint32_t* args, int count)
{
    cState* state = record->m_state;
    const int top = state->m_data->GetTop(), mark = state->m_scope->Count();
    const int ran = StartScript(state, entry, args, count);
    // A result left on the object's stack would pile up there, frame after frame.
    if (ran != 1) return ran;
    state->ReleaseScope(mark);
    if (state->m_data->GetTop() > top) state->m_data->SetTop(top);
    return ran;
}

// The script's own entry for a core function in the current state, or null to use the engine's.
static const tScrEntry* ScriptCoreEntry(const cVMInterface* machine, const cObjRecord* record, int coreId)
{
    if (!machine || !record->m_scrClass) return nullptr;
    const tScrEntry* entry = record->m_scrClass->GetCoreEntry(record->m_stateIdx, coreId);
    return entry && entry->start >= 0 ? entry : nullptr;
}

void cVMInterface::ResumeWait(cState* state, uint32_t ip)
{
    const int file = static_cast<int>(ip >> kScrIpFileShift);
    if ((ip & kScrIpIndexMask) < static_cast<uint32_t>(GetCodeLen(file)))
        ExecuteDirect(static_cast<int>(ip), 0, state, 1, 0);
}

bool cClassManager::ResumeAfterWait(cObjRecord* record)
{
    cState* state = record->m_state;
    // Only a script that the machine suspended has positions to return to.
    if (state->m_savedObjectPos.IsNull()) return false;
    state->m_objectPos = state->m_savedObjectPos;
    state->m_framePos = state->m_savedFramePos;
    state->m_ip = state->m_resume;
    if (static_cast<int>(state->m_resume) <= 0) return false;
    if (m_vm) m_vm->ResumeWait(state, state->m_resume);
    return true;
}

void cClassManager::UpdateObject(cObjRecord* record, cBaseClass* object, float frameTime)
{
    object->CoreUpdate(frameTime);
    if (object->IsLatent())
    {
        if (!object->LatentCare() || ResumeAfterWait(record)) return;
    }
    if (const tScrEntry* entry = ScriptCoreEntry(m_vm, record, CORE_UPDATE))
    {
        const uint32_t argument = std::bit_cast<uint32_t>(frameTime);
        CallScript(record, *entry, &argument, 1);
    }
    else
        object->Update(frameTime);
}

void cClassManager::UpdateRecord(cObjRecord* record, float frameTime)
{
    // A record whose engine object cannot be found yet is left out of this frame only.
    if (cBaseClass* object = TakeObject(record)) UpdateObject(record, object, frameTime);
}

void cClassManager::UpdateAll(float frameTime)
{
    for (int i = 0; i < m_objects.Count(); ++i)
    {
        if (m_objects[i]) UpdateRecord(m_objects[i], frameTime);
    }
}

void cClassManager::UpdateOne(int index, float frameTime)
{
    if (cObjRecord* record = GetObjectA(index)) UpdateRecord(record, frameTime);
}

void cClassManager::DrawRecord(cObjRecord* record)
{
    // Waits are not consulted: a script Draw also runs while the script is suspended.
    if (const tScrEntry* entry = ScriptCoreEntry(m_vm, record, CORE_DRAW))
        CallScript(record, *entry, nullptr, 0);
    else if (cBaseClass* object = TakeObject(record))
        object->Draw();
}

void cClassManager::DrawAll()
{
    for (int i = 0; i < m_objects.Count(); ++i)
    {
        if (m_objects[i]) DrawRecord(m_objects[i]);
    }
}

void cClassManager::DrawOne(int index)
{
    if (cObjRecord* record = GetObjectA(index)) DrawRecord(record);
}

void cClassManager::RunCore(cObjRecord* record, int coreId, void (cBaseClass::*engine)())
{
    if (const tScrEntry* entry = ScriptCoreEntry(m_vm, record, coreId))
        CallScript(record, *entry, nullptr, 0);
    else if (cBaseClass* object = TakeObject(record))
        (object->*engine)();
}

void cClassManager::BeginOne(cObjRecord* record)
{
    RunCore(record, CORE_BEGIN, &cBaseClass::Begin);
}

void cClassManager::EndOne(cObjRecord* record)
{
    RunCore(record, CORE_END, &cBaseClass::End);
}
