// cClassManager: engine calls into scripts. A function of the handle's name in the object's current
// state wins; otherwise the handle decides between its script function and its engine function.
// Script results go to the machine's return words; a run that suspended leaves none.
#include "quorblet/class_manager.h"

#include "quorblet/script_address.h"
#include "quorblet/script_call.h"
#include "quorblet/script_class.h"
#include "quorblet/script_export.h"
#include "quorblet/script_fnc_handle.h"
#include "quorblet/script_machine.h"
#include "quorblet/script_object.h"
#include "quorblet/script_state.h"
#include "quorblet/script_vm.h"
#include "quorblet/str_hash.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kMaxArgumentWords = 10;

// What runs for a call: a script entry with its frame and result type.
struct tScriptTarget
{
    int start = -1;
    int frameWords = 0;
    int returnType = SCR_TYPE_VOID;
};

// The function of that name in the record's current state; false when the state has none.
bool StateFunction(const cObjRecord* record, const cFncHandle& handle, tScriptTarget& target)
{
    const cScrClass* scrClass = record->m_scrClass;
    if (!scrClass || !handle.name || record->m_stateIdx < 0 ||
        record->m_stateIdx >= scrClass->GetStateCount())
        return false;
    const cStaClass* state = (*scrClass->states)[record->m_stateIdx];
    const cHNod* node = state->fncHash ? state->fncHash->Get(handle.name, handle.bucket) : nullptr;
    const int index = node ? node->value : -1;
    if (index < 0 || index >= state->functions->Count() || index + 1 >= state->fncEntryCount) return false;
    const cFncClass* function = (*state->functions)[index];
    target =
        tScriptTarget{state->fncEntryTable[index + 1].start, function->frameSize >> 2, function->returnType};
    return true;
}

// cBaseClass's exported function of a core id, or null outside 0 .. m_maxID.
const cExportKey* CoreKey(int coreId)
{
    const cExportInf* global = cBaseClass::m_replicator.exportInf;
    if (coreId < 0 || coreId > cBaseClass::m_maxID || !global || !global->m_functions ||
        coreId >= global->m_functions->Count())
        return nullptr;
    return (*global->m_functions)[coreId];
}

// Calls an engine function with argument words (at most the adapter's own); its result goes to
// the machine's return words. 1 when it was called.
int CallEngine(const cExportKey* key, cBaseClass* object, const uint32_t* args, int count)
{
    if (!key || !object) return 0;
    uint32_t words[kMaxArgumentWords] = {};
    std::copy_n(args, std::min(count, kMaxArgumentWords), words);
    uint32_t result[tScrCall::kMaxResultWords] = {};
    const int produced = key->m_call.Invoke(object, words, result);
    if (produced < 0) return 0;
    if (g_pVM) g_pVM->SetResults(result, produced, key->m_type);
    return 1;
}
} // namespace

int cClassManager::RunScript(cObjRecord* record, int start, int frameWords, int returnType,
                             const uint32_t* args, int count)
{
    if (!m_vm || start < 0 || count > kMaxArgumentWords) return 0;
    cState* state = record->m_state;
    cVMStack* data = state->m_data;
    const int before = data->GetTop(), mark = state->m_scope->Count();
    const int ran = StartScript(state, tScrEntry{start, frameWords, 0}, args, count);
    if (ran == kScrRunFaulted) return 0;
    if (!ran) return 1;
    // Only the words the function left above the caller's top are its result.
    const int words = std::clamp(ScrTypeWords(returnType), 0, std::max(data->GetTop() - before, 0));
    uint32_t result[tScrCall::kMaxResultWords] = {};
    for (int i = std::min(words, tScrCall::kMaxResultWords) - 1; i >= 0; --i)
        result[i] = data->Pop();
    if (data->GetTop() > before) data->SetTop(before);
    if (!g_pVM)
    {
        state->ReleaseScope(mark);
        return 1;
    }
    g_pVM->SetResults(result, words, returnType);
    // The strings the result holds live on in the return area for the engine code reading it.
    if (state->m_scope->Count() > mark) g_pVM->KeepResultStrings(*state, mark);
    return 1;
}

cFncHandle* cClassManager::GetFunctionHandle(int objectIndex, const char* name)
{
    cObjRecord* record = GetObjectA(objectIndex);
    if (!record || !record->m_scrClass) return nullptr;
    TakeObject(record);
    return GetFunctionHandle(name, record->m_classIdx);
}

cFncHandle* cClassManager::GetFunctionHandle(const char* name, int classIndex)
{
    return g_pVM ? g_pVM->GetFncHandle(classIndex, name, nullptr) : nullptr;
}

int cClassManager::ExecuteCore(cObjRecord* record, int coreId, const uint32_t* args, int count)
{
    const cExportKey* key = CoreKey(coreId);
    if (!key || count > kMaxArgumentWords) return 0;
    const tScrEntry* entry =
        record->m_scrClass ? record->m_scrClass->GetCoreEntry(record->m_stateIdx, coreId) : nullptr;
    if (entry && entry->start >= 0)
        return RunScript(record, entry->start, entry->frameWords, key->m_type, args, count);
    cBaseClass* object = TakeObject(record);
    if (!object) return record->m_scrClass ? -1 : 0;
    return CallEngine(key, object, args, count);
}

void cClassManager::ExecuteAll(int coreId, const uint32_t* args, int count)
{
    for (int i = 0; i < m_objects.Count(); ++i)
    {
        // A script object whose engine object is not made yet ends the pass.
        if (m_objects[i] && ExecuteCore(m_objects[i], coreId, args, count) < 0) return;
    }
}

int cClassManager::ExecuteOne(int objectIndex, int coreId, const uint32_t* args, int count)
{
    cObjRecord* record = GetObjectA(objectIndex);
    return record ? std::max(ExecuteCore(record, coreId, args, count), 0) : 0;
}

int cClassManager::ExecuteByObj(const cFncHandle* handle, cObjRecord* record, int coreId,
                                const uint32_t* args, int count)
{
    if (!handle || !record || count > kMaxArgumentWords) return 0;
    tScriptTarget target;
    if (StateFunction(record, *handle, target))
        return RunScript(record, target.start, target.frameWords, target.returnType, args, count);
    if (!handle->engine && record->m_scrClass)
        return RunScript(record, handle->entry, handle->frameSize >> 2, handle->returnType, args, count);
    return CallEngine(CoreKey(coreId), TakeObject(record), args, count);
}

int cClassManager::ExecuteByClass(const cFncHandle* handle, int objectIndex, const uint32_t* args, int count)
{
    cObjRecord* record = GetObjectA(objectIndex);
    if (!handle || !record || !record->m_scrClass || count > kMaxArgumentWords) return 0;
    tScriptTarget target;
    if (StateFunction(record, *handle, target))
        return RunScript(record, target.start, target.frameWords, target.returnType, args, count);
    if (handle->engine) return CallEngine(handle->key, TakeObject(record), args, count);
    return RunScript(record, handle->entry, handle->frameSize >> 2, handle->returnType, args, count);
}

int cClassManager::ExecuteScriptByObj(const cFncHandle* handle, cObjRecord* record, const uint32_t* args,
                                      int count)
{
    if (!handle || !record || count > kMaxArgumentWords) return 0;
    tScriptTarget target;
    if (StateFunction(record, *handle, target))
        return RunScript(record, target.start, target.frameWords, target.returnType, args, count);
    if (handle->engine || !record->m_scrClass) return 0;
    return RunScript(record, handle->entry, handle->frameSize >> 2, handle->returnType, args, count);
}

uint32_t cClassManager::GetValue(int objectIndex, const tVarHandle* handle)
{
    cObjRecord* record = GetObjectA(objectIndex);
    return record && handle ? ValueAddress(record, *handle, 1) : kNullAddress;
}

uint32_t cClassManager::ValueAddress(cObjRecord* record, const tVarHandle& handle, int words)
{
    if (handle.engine || !record->m_scrClass) return ScrEngineAddress(TakeObject(record), handle.offset);
    // A script variable lies among the object's own words, after its three header words.
    const int word = handle.offset / 4;
    if (handle.offset < 12 || word + words > std::max(record->m_scrClass->GetVarWords(), 3))
        return kNullAddress;
    return record->m_state && !record->m_basePos.IsNull() ? ScrStackAddress(record->m_basePos.Advanced(word))
                                                          : kNullAddress;
}

int cClassManager::SetValue(int objectIndex, const tVarHandle* handle, int count, const uint32_t* words)
{
    cObjRecord* record = GetObjectA(objectIndex);
    return record ? SetValue(record, handle, count, words) : 0;
}

int cClassManager::SetValue(cObjRecord* record, const tVarHandle* handle, int count, const uint32_t* words)
{
    if (!record || !handle || count < 0 || count > kMaxArgumentWords) return 0;
    const uint32_t address = ValueAddress(record, *handle, count);
    return address && ScrAddressWrite(address, words, count * 4) == SCR_ADDR_OK ? 1 : 0;
}
