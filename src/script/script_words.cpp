// ScrVisitScriptWords: every word of script memory, read for the sweeps.
#include "script/script_words.h"

#include "quorblet/class_manager.h"
#include "quorblet/script_stack.h"
#include "quorblet/script_state.h"

#include <cstring>

namespace
{
// Feeds the words held by script memory to a callback, for sweeps that must know which handles or
// addresses are still named somewhere. Four walkers cover the stacks with their scope lists, the
// static variables, the exported variables of engine objects and the object records. Words are
// passed on raw, whatever their type, so the callback has to cope with values that are not
// handles.
void VisitStacks(const std::function<void(uint32_t)>& visit)
{
    for (const cVMStack* stack = cVMStack::FirstLive(); stack; stack = stack->NextLive())
    {
        stack->VisitWords(visit);
        const cState* owner = stack->GetOwner();
        // A context's call stack has the same owner, so scope values are read only at its data
        // stack, once per context. The list can still be null while a context is being built,
        // since its stacks are made first.
        if (!owner || owner->m_data != stack || !owner->m_scope) continue;
        for (int i = 0; i < owner->m_scope->Count(); ++i)
            visit((*owner->m_scope)[i].word);
    }
}

// Whole words of a run of bytes (a short variable is read as the word it lies in).
void VisitBytes(const unsigned char* bytes, int count, const std::function<void(uint32_t)>& visit)
{
    for (int done = 0; done < count; done += 4)
    {
        uint32_t word = 0;
        // A short tail is copied into a zeroed word: 6 bytes give one full word and one with 2
        // bytes filled.
        std::memcpy(&word, bytes + done, static_cast<size_t>(count - done < 4 ? count - done : 4));
        visit(word);
    }
}

void VisitStatics(const std::function<void(uint32_t)>& visit)
{
    const cList<cExportKey*>* statics = cClassManager::m_stVar;
    for (int i = 0; statics && i < statics->Count(); ++i)
    {
        const cExportKey* key = (*statics)[i];
        if (key && key->m_address)
            VisitBytes(static_cast<const unsigned char*>(key->m_address), ScrVariableExtent(key), visit);
    }
}

void VisitEngineObjects(const std::function<void(uint32_t)>& visit)
{
    for (const tScrHandle handle : cClassManager::GetEngineObjects().GetLiveHandles())
    {
        const cBaseClass* object = cBaseClass::FromHandle(handle);
        const auto* bytes = reinterpret_cast<const unsigned char*>(object);
        const auto size = static_cast<uint32_t>(object->GetManager()->objectSize);
        ScrVisitExportedVariables(object,
                                  [&](uint32_t offset, int extent)
                                  {
                                      // Subtracting avoids overflow in offset + extent. With a
                                      // size of 100, offset 96 and extent 8 are skipped because 8
                                      // exceeds 4; an offset above 100 fails first, before the
                                      // subtraction could wrap.
                                      if (offset <= size && static_cast<uint32_t>(extent) <= size - offset)
                                          VisitBytes(bytes + offset, extent, visit);
                                      // Returning true would end the walk at this variable.
                                      return false;
                                  });
    }
}
// The engine object handle each script object record keeps.
void VisitRecords(const std::function<void(uint32_t)>& visit)
{
    for (int i = 0; g_pClassManager && i < g_pClassManager->GetObjectCount(); ++i)
        if (const cObjRecord* record = g_pClassManager->GetObjectA(i)) visit(record->m_object);
}
} // namespace

// A new place that stores script words needs a walker here, or a sweep could hand out a slot that
// such a word still names.
void ScrVisitScriptWords(const std::function<void(uint32_t)>& visit)
{
    VisitStacks(visit);
    VisitStatics(visit);
    VisitEngineObjects(visit);
    VisitRecords(visit);
}
