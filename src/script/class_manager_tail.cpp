// cClassManager: the saved object's tail (save_tail.h): its name, its place in the container tree,
// its engine part and the routine its script waits in.
//
// A load takes a suspended routine only where a script can suspend: its resume point must follow
// a latent engine call of loaded code, its object must be waiting, and every position must lie
// inside the words it brings. Addresses of the object's own stack are given their new words and
// any other address becomes 0; the routine's string variables come back by their text. Other
// words are taken as saved (a word naming something of this run is checked where it is used,
// like any word a script computes).
#include "quorblet/byte_stream.h"
#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/scr_container.h"
#include "quorblet/script_address.h"
#include "quorblet/script_class.h"
#include "quorblet/script_machine.h"
#include "quorblet/script_object.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "quorblet/str_hash.h"
#include "script/save_tail.h"

namespace
{
int RefuseTail(const char* reason)
{
    cDebugSystem::SendToLog(kScriptChannel, "Script save refused: %s\n", reason);
    return 0;
}

tScrTailWord TailWord(cState* state, uint32_t word)
{
    if (!IsAddressWord(word)) return {TAIL_VALUE, word};
    cVMStackAcc position;
    if (AddressKind(word) == SCR_ADDR_STACK && ScrAddressPosition(word, position) == SCR_ADDR_OK &&
        position.stack == state->m_data)
        return {TAIL_OWN_ADDRESS, static_cast<uint32_t>(position.AbsoluteIndex())};
    return {TAIL_FOREIGN_ADDRESS, 0};
}

// The word a tail word becomes in the loaded state; top: the last word the state will hold.
uint32_t LiveWord(cState* state, const tScrTailWord& word, int top)
{
    if (word.kind == TAIL_VALUE && !IsAddressWord(word.value)) return word.value;
    if (word.kind != TAIL_OWN_ADDRESS || word.value > static_cast<uint32_t>(top)) return 0;
    return ScrStackAddress(state, static_cast<int>(word.value));
}

bool IsListed(const cList<cScrContainer*>& containers, const cScrContainer* container)
{
    for (int i = 0; i < containers.Count(); ++i)
        if (containers[i] == container) return true;
    return false;
}

const tScopeEntry* ScopeEntryAt(const cState* state, int index)
{
    for (int i = 0; i < state->m_scope->Count(); ++i)
        if ((*state->m_scope)[i].index == index) return &(*state->m_scope)[i];
    return nullptr;
}
} // namespace

tScrSaveTail cClassManager::MakeSaveTail(cObjRecord* record, const std::vector<int>& sequences)
{
    tScrSaveTail tail;
    if (const cHNod* node =
            record->m_nameKey >= 0 ? m_names->Get(record->m_nameKey, record->m_index) : nullptr)
    {
        tail.named = true;
        tail.name = node->name;
    }
    cBaseClass* object = TakeObject(record);
    if (auto* container = dynamic_cast<cScrContainer*>(object))
    {
        tail.container = IsListed(m_containers, container);
        // An owner that is not saved leaves the container outside the tree after a load.
        const cScrContainer* owner = container->GetOwner();
        const int ownerIndex = owner ? owner->GetObjID() : -1;
        if (owner && owner == m_globals)
            tail.parent = tScrSaveTail::kGlobals;
        else if (ownerIndex >= 0 && ownerIndex < static_cast<int>(sequences.size()) &&
                 sequences[static_cast<size_t>(ownerIndex)] >= 0)
            tail.parent = sequences[static_cast<size_t>(ownerIndex)];
    }
    // An object of an engine class only saves its engine part in its record already.
    if (object && record->m_scrClass)
    {
        cByteStream engine;
        if (object->Save(engine)) tail.engine.assign(engine.GetBuf(), engine.GetBuf() + engine.GetSize());
        SuspendedRoutine(record, tail);
    }
    return tail;
}

bool cClassManager::SuspendedRoutine(cObjRecord* record, tScrSaveTail& tail)
{
    cState* state = record->m_state;
    const cBaseClass* object = TakeObject(record);
    if (!object || !object->IsLatent() || state->m_savedObjectPos.IsNull() || state->m_resume == 0 ||
        state->m_resume >= kScrStopIp)
        return false;
    tail.suspended = true;
    tail.resume = state->m_resume;
    tail.objectPos = state->m_savedObjectPos.AbsoluteIndex();
    tail.framePos = state->m_savedFramePos.AbsoluteIndex();
    for (int i = record->m_baseTop; i <= state->m_data->GetTop(); ++i)
    {
        const tScopeEntry* entry = ScopeEntryAt(state, i);
        const uint32_t word = *state->m_data->GetBase(i);
        if (entry && entry->kind == SCOPE_STRING_VAR)
        {
            const char* text = cScrStrings::Get(word);
            if (text) tail.strings.push_back({i, text});
            tail.data.push_back({TAIL_VALUE, 0});
        }
        else
            tail.data.push_back(entry ? tScrTailWord{TAIL_FOREIGN_ADDRESS, 0} : TailWord(state, word));
    }
    for (int i = 0; i <= state->m_call->GetTop(); ++i)
        tail.call.push_back(TailWord(state, *state->m_call->GetBase(i)));
    return true;
}

int cClassManager::ApplySaveTail(cObjRecord* record, const tScrSaveTail& tail)
{
    cBaseClass* object = TakeObject(record);
    if (!tail.engine.empty())
    {
        std::vector<uint8_t> bytes = tail.engine;
        cByteStream stream;
        stream.SetBuf(bytes.data(), static_cast<int>(bytes.size()), 0);
        if (!object || !record->m_scrClass || !object->Load(stream))
            return RefuseTail("engine part of a script object");
    }
    if (tail.named && !tail.name.empty())
    {
        // A managed object re-created by its owner's construction already has its variable's name.
        if (record->m_nameKey >= 0) m_names->Delete(m_names->Get(record->m_nameKey, record->m_index));
        m_names->Add(tail.name.c_str(), record->m_index);
        record->m_nameKey = m_names->Key(tail.name.c_str());
    }
    auto* container = dynamic_cast<cScrContainer*>(object);
    if (tail.container)
    {
        if (!container) return RefuseTail("container of another class");
        if (record->m_scrClass) container->SetScr(record);
        if (tail.named) container->SetName(tail.name.c_str());
        if (!IsListed(m_containers, container)) TakeContainerSlot(container);
    }
    if (tail.parent != tScrSaveTail::kNoParent)
    {
        if (!container) return RefuseTail("tree place of an object that is no container");
        m_loadedParents.push_back({record->m_index, tail.parent});
    }
    return tail.suspended ? ApplySuspendedRoutine(record, tail) : 1;
}

int cClassManager::ApplySuspendedRoutine(cObjRecord* record, const tScrSaveTail& tail)
{
    cState* state = record->m_state;
    const cBaseClass* object = TakeObject(record);
    const int64_t top = int64_t{record->m_baseTop} + static_cast<int64_t>(tail.data.size()) - 1;
    const auto inside = [top](int index) { return index >= 0 && index <= top; };
    if (!object || !object->IsLatent() || !m_vm || !m_vm->IsResumePoint(tail.resume) ||
        top >= kVMStackMaxWords || !inside(tail.objectPos) || !inside(tail.framePos))
        return RefuseTail("suspended routine");
    for (const tScrTailString& string : tail.strings)
        if (string.index < record->m_baseTop || !inside(string.index)) return RefuseTail("suspended string");
    state->m_data->SetTop(static_cast<int>(top));
    for (size_t i = 0; i < tail.data.size(); ++i)
        *state->m_data->GetBase(record->m_baseTop + static_cast<int>(i)) =
            LiveWord(state, tail.data[i], static_cast<int>(top));
    for (const tScrTailString& string : tail.strings)
    {
        uint32_t* word = state->m_data->GetBase(string.index);
        *word = cScrStrings::Assign(*word, string.text.c_str());
        state->m_scope->AddIndex(tScopeEntry{0, string.index, SCOPE_STRING_VAR});
    }
    state->m_call->Empty();
    for (const tScrTailWord& word : tail.call)
        state->m_call->Push(LiveWord(state, word, static_cast<int>(top)));
    state->m_resume = tail.resume;
    state->m_savedObjectPos = cVMStackAcc::AtIndex(state->m_data, tail.objectPos);
    state->m_savedFramePos = cVMStackAcc::AtIndex(state->m_data, tail.framePos);
    state->m_objectPos = state->FirstDataWord();
    state->m_ip = kScrStopIp;
    return 1;
}

int cClassManager::LinkLoadedContainers()
{
    for (const auto& [index, parent] : m_loadedParents)
    {
        cObjRecord* childRecord = GetObjectA(index);
        auto* child = dynamic_cast<cScrContainer*>(childRecord ? TakeObject(childRecord) : nullptr);
        cObjRecord* parentRecord = parent >= 0 ? GetObjectA(parent) : nullptr;
        auto* owner = parent == tScrSaveTail::kGlobals
                          ? m_globals
                          : dynamic_cast<cScrContainer*>(parentRecord ? TakeObject(parentRecord) : nullptr);
        if (!child || !owner) return RefuseTail("container tree");
        // The owner chain must not lead back to the child: a tree has no cycles.
        for (const cScrContainer* above = owner; above; above = above->GetOwner())
            if (above == child) return RefuseTail("container tree with a cycle");
        if (child->GetOwner()) child->GetOwner()->RemElement(child);
        owner->AddElement(child);
    }
    return 1;
}
