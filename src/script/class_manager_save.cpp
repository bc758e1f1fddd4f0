// cClassManager: the script world in a saved game: the loaded project names, every object flagged
// "saved" with its script words, and the index map that turns saved object indices into new ones.
//
// A save is player data. The loader re-creates each object from its class and then takes from the
// save only what cannot steer execution: words of the object's declared value variables, its
// string variables (by text), its object links (translated to the new objects) and its state
// index (checked against the class). Header words, call stacks, resume points and positions are
// never taken from the state block itself; the object's tail (class_manager_tail.cpp) brings its
// name, its place in the container tree, its engine part and, for a script that waits, the
// routine it waits in, checked before anything of it is used. An object
// of an engine class only reads its own fields (ScrLoadFields); the references among them are
// given their re-created objects once the whole world exists.
#include "quorblet/class_manager.h"

#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_class.h"
#include "quorblet/script_object.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "quorblet/script_vm.h"
#include "script/save_tail.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kHeaderWords = 3;
constexpr int kMaxNameBytes = 512;
constexpr int kMaxClassName = 251;
// Most objects a save may hold: the object table never grows beyond this in a game.
constexpr int kMaxSavedSlots = 1 << 20;
constexpr int kStopIp = static_cast<int>(0xFFC00000u);
// Length of a string variable's scope record when the variable holds no string at all.
constexpr int kNullStringLength = -1;

bool ReadI32(cByteStream& stream, int& value)
{
    int32_t word = 0;
    if (!stream.Read(&word, 4)) return false;
    value = word;
    return true;
}

// Word i of the object's own words (0 .. its base top), or null when it has none.
uint32_t* BaseWord(const cObjRecord* record, int i)
{
    return !record->m_basePos.IsNull() && i >= 0 && i < record->m_baseTop ? record->m_basePos.WordAt(i)
                                                                          : nullptr;
}

bool Refuse(const char* reason)
{
    cDebugSystem::SendToLog(kScriptChannel, "Script save refused: %s\n", reason);
    return false;
}

// Words of a class's variables that hold plain values (numbers and vectors): the only words a
// load restores directly. Script bases contribute their variables too.
std::vector<bool> ValueWords(cVMInterface* machine, const cScrClass* scrClass, int words)
{
    std::vector<bool> mask(static_cast<size_t>(words), false);
    for (int steps = 0; scrClass && steps <= machine->GetClassCount(); ++steps)
    {
        for (int i = 0; i < scrClass->variables->Count(); ++i)
        {
            const cVarClass* variable = (*scrClass->variables)[i];
            const int size = ScrTypeWords(variable->type);
            if (variable->type == SCR_TYPE_STRING || variable->type == SCR_TYPE_OBJECT || size <= 0) continue;
            for (int k = variable->offset / 4; k < variable->offset / 4 + size && k < words; ++k)
                if (k >= kHeaderWords) mask[static_cast<size_t>(k)] = true;
        }
        if (scrClass->engineBase >= 0 || scrClass->extendsEngine || !scrClass->baseName) break;
        scrClass = machine->GetClass(machine->GetClassID(scrClass->baseName));
    }
    return mask;
}

// The live scope entry of a kind at a data word, or null.
tScopeEntry* ScopeAt(cState* state, int index, int kind)
{
    for (int i = 0; i < state->m_scope->Count(); ++i)
    {
        tScopeEntry& entry = (*state->m_scope)[i];
        if (entry.index == index && entry.kind == kind) return &entry;
    }
    return nullptr;
}

// A link's three words hold nothing else: relinking them would overwrite a number, lose a
// string's handle or tear another reference apart.
bool LinkFits(cState* state, int index, const std::vector<bool>& values)
{
    for (int k = index - 2; k <= index; ++k)
        if (values[static_cast<size_t>(k)] || ScopeAt(state, k, SCOPE_STRING_VAR)) return false;
    for (int k = index - 2; k <= index + 2; ++k)
        if (k != index && ScopeAt(state, k, SCOPE_OBJECT_LINK)) return false;
    return true;
}

// The object's own words and the scope entries inside them, in the layout of a state block: a
// header {data top, call top, scope count, resume point, object position, frame position}, the
// data words, the object's tail in place of call words (save_tail.h), then the scope records.
int SaveState(cByteStream& stream, const cObjRecord* record, const std::vector<uint32_t>& tail)
{
    cState* state = record->m_state;
    const int words = record->m_baseTop;
    std::vector<const tScopeEntry*> entries;
    for (int i = 0; i < state->m_scope->Count(); ++i)
    {
        const tScopeEntry& entry = (*state->m_scope)[i];
        if ((entry.kind == SCOPE_STRING_VAR || entry.kind == SCOPE_OBJECT_LINK) && entry.index >= 0 &&
            entry.index < words)
            entries.push_back(&entry);
    }
    int ok = stream.WriteInt(words - 1) && stream.WriteInt(static_cast<int>(tail.size()) - 1) &&
             stream.WriteInt(static_cast<int>(entries.size())) && stream.WriteInt(kStopIp) &&
             stream.WriteInt(0) && stream.WriteInt(-1);
    for (int i = 0; ok && i < words; ++i)
    {
        const uint32_t* word = BaseWord(record, i);
        ok = stream.WriteDWord(word ? *word : 0);
    }
    for (size_t i = 0; ok && i < tail.size(); ++i)
        ok = stream.WriteDWord(tail[i]);
    for (const tScopeEntry* entry : entries)
    {
        const uint32_t* word = BaseWord(record, entry->index);
        const char* text = entry->kind == SCOPE_STRING_VAR && word ? cScrStrings::Get(*word) : nullptr;
        // A null string is told from an empty one by its length.
        const int length = text                              ? static_cast<int>(std::strlen(text))
                           : entry->kind == SCOPE_STRING_VAR ? kNullStringLength
                                                             : 0;
        ok = ok && stream.WriteInt(entry->kind) && stream.WriteInt(length) && stream.WriteInt(entry->index) &&
             (length <= 0 || stream.Write(text, length));
    }
    return ok;
}
} // namespace

int cClassManager::SaveProjects(cByteStream& stream)
{
    const cVMachine* machine = m_vm ? g_pVM : nullptr;
    if (!machine)
    {
        stream.WriteInt(0);
        return 0;
    }
    const std::vector<std::string>& names = machine->GetProjectNames();
    int ok = stream.WriteInt(static_cast<int>(names.size()));
    for (const std::string& name : names)
        ok = ok && stream.WriteString(name.c_str(), 0);
    return ok;
}

int cClassManager::LoadProjects(cByteStream& stream)
{
    int count = 0;
    if (!ReadI32(stream, count) || count < 0) return 0;
    for (int i = 0; i < count; ++i)
    {
        char name[kMaxNameBytes];
        if (!stream.ReadString(name, kMaxNameBytes) || std::strlen(name) >= kMaxNameBytes - 1) return 0;
        if (g_pVM) g_pVM->SmartLoadPrj(name, cVMachine::kLoadFlags);
    }
    return 1;
}

int cClassManager::Save(cByteStream& stream)
{
    if (!SaveProjects(stream)) return 0;
    int saved = 0;
    for (int i = 0; i < m_objects.Count(); ++i)
        saved += m_objects[i] && (m_objects[i]->m_flags & OBJ_SAVED) ? 1 : 0;
    if (!stream.WriteInt(saved) || !stream.WriteInt(m_objects.Count())) return 0;
    std::vector<int> map(static_cast<size_t>(m_objects.Count()), -1);
    int sequence = 0;
    for (int i = 0; i < m_objects.Count(); ++i)
        if (m_objects[i] && (m_objects[i]->m_flags & OBJ_SAVED)) map[static_cast<size_t>(i)] = sequence++;
    for (int i = 0; i < m_objects.Count(); ++i)
        if (map[static_cast<size_t>(i)] >= 0 && !SaveRecord(stream, m_objects[i], map)) return 0;
    for (int index : map)
        if (!stream.WriteInt(index)) return 0;
    return 1;
}

int cClassManager::SaveRecord(cByteStream& stream, cObjRecord* record, const std::vector<int>& sequences)
{
    if (record->m_classIdx >= 0 && !record->m_scrClass)
    {
        cDebugSystem::SendToLog(kScriptChannel,
                                "SAVE problem: script class ID valid, but invalid definition\n");
        return 0;
    }
    cBaseClass* object = TakeObject(record);
    const cClassReplicator* replicator = object ? object->GetManager() : nullptr;
    const char* className = replicator && replicator->className ? replicator->className : nullptr;
    const int length = className ? static_cast<int>(std::strlen(className)) : -1;
    int ok = stream.WriteInt(length) && stream.WriteInt(record->m_stateIdx) &&
             stream.WriteInt(record->m_index) && stream.WriteInt(record->m_classIdx) &&
             stream.WriteInt(record->m_baseTop);
    if (ok && length > 0) ok = stream.Write(className, length);
    if (ok && !record->m_scrClass) ok = object && object->Save(stream);
    return ok && SaveState(stream, record, ScrEncodeSaveTail(MakeSaveTail(record, sequences)));
}

int cClassManager::GetNewIdx(int savedIndex) const
{
    return savedIndex >= 0 && savedIndex < static_cast<int>(m_indexMap.size())
               ? m_indexMap[static_cast<size_t>(savedIndex)]
               : -1;
}

int cClassManager::Load(cByteStream& stream)
{
    // The world as it stands, to go back to when the stream cannot be loaded whole.
    cByteStream before;
    const bool kept = Save(before) != 0;
    if (LoadAndResolve(stream)) return 1;
    if (kept)
    {
        RemoveAllContainers();
        RemoveAllObjects(0);
        before.Rewind();
        if (!LoadAndResolve(before))
            cDebugSystem::SendToLog(kScriptChannel,
                                    "Script world could not be put back after a failed load\n");
    }
    return 0;
}

int cClassManager::LoadAndResolve(cByteStream& stream)
{
    // References of engine objects wait until every object of this load exists.
    cBaseClass::m_loader.clear();
    const int loaded = LoadWorld(stream);
    if (loaded) ResolveFieldLinks();
    cBaseClass::m_loader.clear();
    return loaded;
}

int cClassManager::LoadWorld(cByteStream& stream)
{
    m_indexMap.clear();
    m_loadedParents.clear();
    if (!LoadProjects(stream)) return Refuse("project list");
    int saved = -1, slots = -1;
    if (!ReadI32(stream, saved) || !ReadI32(stream, slots) || saved < 0 || saved > slots ||
        slots > kMaxSavedSlots)
        return Refuse("object counts");
    RemoveAllContainers();
    RemoveAllObjects(0);
    for (int sequence = 0; sequence < saved; ++sequence)
        if (!LoadRecord(stream, sequence)) return 0;
    m_indexMap.resize(static_cast<size_t>(slots));
    for (int& index : m_indexMap)
        if (!ReadI32(stream, index) || index < -1 || index >= saved) return Refuse("index map");
    for (int i = 0; i < m_objects.Count(); ++i)
        if (m_objects[i]) RelinkObjectLinks(m_objects[i]);
    return LinkLoadedContainers();
}

void cClassManager::ResolveFieldLinks()
{
    for (const tScrFieldLink& link : cBaseClass::m_loader)
    {
        tScrHandle* field = ScrFieldLinkTarget(link);
        cObjRecord* record = GetObjectA(GetNewIdx(link.savedIndex));
        const cBaseClass* object = record ? TakeObject(record) : nullptr;
        if (field && object) *field = object->GetHandle();
    }
}

bool cClassManager::IsOfSavedClass(cObjRecord* record, int classIndex, const char* className)
{
    if (classIndex >= 0) return record->m_classIdx == classIndex;
    const cBaseClass* object = record->m_classIdx < 0 ? TakeObject(record) : nullptr;
    const cClassReplicator* replicator = object ? object->GetManager() : nullptr;
    return replicator && replicator->className && std::strcmp(replicator->className, className) == 0;
}

int cClassManager::LoadRecord(cByteStream& stream, int sequence)
{
    int header[5] = {};
    for (int& word : header)
        if (!ReadI32(stream, word)) return Refuse("short object record");
    const int nameLength = header[0], stateIndex = header[1], classIndex = header[3];
    if (nameLength > kMaxClassName) return Refuse("class name too long");
    char className[kMaxClassName + 1] = {};
    if (nameLength > 0 && !stream.Read(className, nameLength)) return Refuse("short class name");
    if (classIndex < 0 && nameLength <= 0) return 1;
    // Objects come back in save order into the slots the removal freed. An earlier object's
    // construction may already have re-created this one (a managed object): it is taken as it is.
    cObjRecord* record = GetObjectA(sequence);
    if (!record)
    {
        const int index = classIndex < 0 ? CreateInstance(className, nullptr, 1, nullptr)
                          : m_vm && classIndex < m_vm->GetClassCount()
                              ? CreateInstance(classIndex, nullptr, 1, 1, nullptr)
                              : -1;
        record = index == sequence ? GetObjectA(index) : nullptr;
    }
    else if (!IsOfSavedClass(record, classIndex, className))
        record = nullptr;
    if (!record) return Refuse("object could not be re-created in its slot");
    if (record->m_scrClass)
    {
        if (stateIndex < -1 || stateIndex >= record->m_scrClass->GetStateCount())
            return Refuse("state index");
        // The object answers with the functions of the state it was saved in.
        record->m_stateIdx = stateIndex;
        if (uint32_t* tableWord = record->ObjectWord(1))
            *tableWord = ScrFncTableWord(record->m_classIdx, stateIndex);
    }
    else if (cBaseClass* object = TakeObject(record); !object || !object->Load(stream))
        return Refuse("engine object data");
    return LoadState(stream, record);
}

int cClassManager::LoadState(cByteStream& stream, cObjRecord* record)
{
    int header[6] = {};
    for (int& word : header)
        if (!ReadI32(stream, word)) return Refuse("short state header");
    const int words = record->m_baseTop;
    // The class must still have the layout it was saved with; the tops are bounded before use.
    const int dataTop = header[0], callTop = header[1], scopeCount = header[2];
    if (dataTop != words - 1 || callTop < -1 || callTop >= stream.GetReadByteSize() / 4 || scopeCount < 0 ||
        scopeCount > words)
        return Refuse("state does not fit the object");
    std::vector<uint32_t> saved(static_cast<size_t>(words));
    for (uint32_t& word : saved)
        if (!stream.Read(&word, 4)) return Refuse("short data words");
    // Call words are never run: they carry the object's tail, or nothing this loader takes.
    std::vector<uint32_t> callWords(static_cast<size_t>(callTop + 1));
    for (uint32_t& word : callWords)
        if (!stream.Read(&word, 4)) return Refuse("short call words");
    tScrSaveTail tail;
    bool hasTail = false;
    if (!ScrDecodeSaveTail(callWords, tail, hasTail) && hasTail) return Refuse("object tail");
    // An object of an engine class only has no words of its own to restore.
    if (words > 0 && !BaseWord(record, words - 1))
        return scopeCount != 0 ? Refuse("scope records of an object without words")
               : hasTail       ? ApplySaveTail(record, tail)
                               : 1;
    const std::vector<bool> values = ValueWords(m_vm, record->m_scrClass, words);
    for (int i = 0; i < words; ++i)
        if (values[static_cast<size_t>(i)]) *BaseWord(record, i) = saved[static_cast<size_t>(i)];
    for (int i = 0; i < scopeCount; ++i)
        if (!LoadScopeRecord(stream, record, saved, values)) return 0;
    return hasTail ? ApplySaveTail(record, tail) : 1;
}

int cClassManager::LoadScopeRecord(cByteStream& stream, cObjRecord* record,
                                   const std::vector<uint32_t>& saved, const std::vector<bool>& values)
{
    int kind = 0, length = 0, index = 0;
    if (!ReadI32(stream, kind) || !ReadI32(stream, length) || !ReadI32(stream, index))
        return Refuse("short scope record");
    cState* state = record->m_state;
    const int words = record->m_baseTop;
    if (kind == SCOPE_STRING_VAR)
    {
        // Only a declared string variable of the object takes a text.
        tScopeEntry* entry = ScopeAt(state, index, SCOPE_STRING_VAR);
        if (!entry || length < kNullStringLength || index < kHeaderWords || index >= words)
            return Refuse("string variable");
        uint32_t* word = BaseWord(record, index);
        if (length == kNullStringLength)
        {
            *word = cScrStrings::Assign(*word, nullptr);
            return 1;
        }
        // The text must be in the stream before room is made for it.
        if (length > stream.GetReadByteSize()) return Refuse("short string");
        std::string text(static_cast<size_t>(length), '\0');
        if (length > 0 && !stream.Read(text.data(), length)) return Refuse("short string");
        *word = cScrStrings::Assign(*word, text.c_str());
        return 1;
    }
    if (kind == SCOPE_OBJECT_LINK)
    {
        // A link names the three words of an object reference among the object's variables.
        if (length != 0 || index < kHeaderWords + 2 || index >= words || !LinkFits(state, index, values))
            return Refuse("object link");
        if (!ScopeAt(state, index, SCOPE_OBJECT_LINK))
            state->m_scope->AddIndex(tScopeEntry{0, index, SCOPE_OBJECT_LINK});
        *BaseWord(record, index) = saved[static_cast<size_t>(index)];
        return 1;
    }
    return Refuse("scope kind");
}

void cClassManager::RelinkObjectLinks(cObjRecord* record)
{
    cState* state = record->m_state;
    for (int i = 0; state && i < state->m_scope->Count(); ++i)
    {
        const tScopeEntry entry = (*state->m_scope)[i];
        if (entry.kind != SCOPE_OBJECT_LINK) continue;
        if (entry.index <= 1 || entry.index >= record->m_baseTop)
        {
            cDebugSystem::SendToLog(kScriptChannel, "Wrong restore position !\n");
            continue;
        }
        uint32_t* words[3] = {BaseWord(record, entry.index - 2), BaseWord(record, entry.index - 1),
                              BaseWord(record, entry.index)};
        if (!words[0] || !words[1] || !words[2]) continue;
        const cObjRecord* target = GetObjectA(GetNewIdx(static_cast<int>(*words[2])));
        // The words at the target's object position: an object of an engine class only has them too.
        const uint32_t* from[3] = {target ? target->ObjectWord(0) : nullptr,
                                   target ? target->ObjectWord(1) : nullptr,
                                   target ? target->ObjectWord(2) : nullptr};
        if (!target) cDebugSystem::SendToLog(kScriptChannel, "Null link found\n");
        // A link that names no object becomes a null reference: its words never keep saved values.
        for (int k = 0; k < 3; ++k)
            *words[k] = from[k] ? *from[k] : 0;
    }
}
