// States of script objects: names and ids, switching with End and Begin, class ancestry.
#include "quorblet/class_manager.h"

#include "quorblet/script_class.h"
#include "quorblet/script_machine.h"
#include "quorblet/script_object.h"
#include "quorblet/str_hash.h"

namespace
{
// Answers which state a script object is in and moves it to another. A state is an index into the
// states of the object's script class; a negative index in the record stands for the default
// state. Switching by name looks the index up in the class's state hash and hands it to the switch
// by index, which does the work. Lookups that find no object, class or name give kNoState, a null
// name or 0.
constexpr int kNoState = -2;
} // namespace

// The script class is asked first through the machine; if that gives no match, the engine object
// answers for its own ancestry. Without either the result is 0.
int cClassManager::IsBasedOn(int index, const char* className)
{
    cObjRecord* record = GetObjectA(index);
    if (!record) return 0;
    cBaseClass* object = TakeObject(record);
    int engineBase = -1;
    if (record->m_scrClass && m_vm && m_vm->IsBasedOn(record->m_classIdx, className, engineBase)) return 1;
    return object ? object->IsBasedOn(className) : 0;
}

int cClassManager::GetCurrentState(int index)
{
    const cObjRecord* record = GetObjectA(index);
    return record ? record->m_stateIdx : kNoState;
}

const char* cClassManager::GetCurrentStateName(int index)
{
    const cObjRecord* record = GetObjectA(index);
    if (!record) return nullptr;
    // The default state has no entry in the class's state list, so its name is supplied here.
    if (record->m_stateIdx < 0) return "Default State";
    return GetStateName(record->m_stateIdx, record->m_classIdx);
}

const char* cClassManager::GetStateName(int state, int classIndex)
{
    const cScrClass* scrClass =
        m_vm && classIndex >= 0 && classIndex < m_vm->GetClassCount() ? m_vm->GetClass(classIndex) : nullptr;
    if (!scrClass || state < 0 || state >= scrClass->GetStateCount()) return nullptr;
    return (*scrClass->states)[state]->name;
}

int cClassManager::GetStateID(const char* name, int classIndex)
{
    const cScrClass* scrClass = m_vm && classIndex >= 0 ? m_vm->GetClass(classIndex) : nullptr;
    const cHNod* node = scrClass && scrClass->stateHash ? scrClass->stateHash->Get(name) : nullptr;
    return node ? node->value : kNoState;
}

int cClassManager::GetStateID(int objectIndex, const char* name)
{
    const cObjRecord* record = GetObjectA(objectIndex);
    return record && record->m_scrClass ? GetStateID(name, record->m_classIdx) : kNoState;
}

int cClassManager::SetState(int objectIndex, const char* name)
{
    cObjRecord* record = GetObjectA(objectIndex);
    if (!record) return 0;
    const cBaseClass* object = TakeObject(record);
    if (!object || object->IsLatent() || !record->m_scrClass) return 0;
    const int state = GetStateID(name, record->m_classIdx);
    // An unknown name stops here, before anything of the old state has ended.
    return state == kNoState ? 0 : SetState(objectIndex, state);
}

int cClassManager::SetState(int objectIndex, int stateIndex)
{
    cObjRecord* record = GetObjectA(objectIndex);
    if (!record) return 0;
    // Asking for the current state succeeds without running End or Begin again, and before the
    // checks below.
    if (record->m_stateIdx == stateIndex) return 1;
    const cBaseClass* object = TakeObject(record);
    // A class with three states accepts 0 to 2. Negative indexes are refused, so an object that
    // has left the default state cannot return to it this way.
    if (!object || object->IsLatent() || !record->m_scrClass || stateIndex < 0 ||
        stateIndex >= record->m_scrClass->GetStateCount())
        return 0;
    // EndOne must run while the record still holds the old state. The index and the function table
    // word then change together, so BeginOne starts with both already new.
    EndOne(record);
    record->m_stateIdx = stateIndex;
    if (uint32_t* tableWord = record->ObjectWord(1))
        *tableWord = ScrFncTableWord(record->m_classIdx, stateIndex);
    BeginOne(record);
    return 1;
}
