// cClassManager: the object table and the container list: creation, lookup and removal of script
// objects, names, auto-update and record handles.
#include "quorblet/class_manager.h"

#include "quorblet/scr_container.h"
#include "quorblet/script_class.h"
#include "quorblet/script_machine.h"
#include "quorblet/script_state.h"
#include "quorblet/str_hash.h"
#include "script/script_constants.h"

#include <algorithm>

// Keeps script and engine objects in one indexed table and ties each record to its name, update
// entry and container. CreateManaged prepares a record, gives it a slot, runs the construction
// code and then the script constructors. Removal unlinks the record with DetachRecord while it is
// still in its slot, disposes of it, and lets EmptySlot raise the generation so that old handles
// fail. m_slots runs parallel to m_objects, and containers have a second table with its own free
// list.
cClassManager* g_pClassManager = nullptr;

namespace
{
constexpr int kWordsWithoutExport = 10;
constexpr int kCreatableFlag = 1;

// Words 0 .. 2 of every object: engine object, function table word, object index.
constexpr int kObjectHeaderWords = 3;

void SetWord(cObjRecord* record, int i, uint32_t value)
{
    if (uint32_t* word = record->ObjectWord(i)) *word = value;
}
} // namespace

cClassManager::cClassManager()
    : m_objects(script::kObjectTableCapacity, script::kObjectTableGrow),
      m_containers(script::kObjectTableCapacity, script::kObjectTableGrow),
      m_freeContainers(script::kFreeSlotsCapacity, script::kFreeSlotsGrow),
      m_freeObjects(script::kFreeSlotsCapacity, script::kFreeSlotsGrow),
      m_names(cStrHash::Create(script::kObjectNameBuckets))
{
}

cClassManager::~cClassManager()
{
    delete m_globals;
    m_globals = nullptr;
    // Containers go before objects because RemoveContainerAt works on the object table too. The
    // update list and name table are freed last, since DetachRecord still uses them.
    RemoveAllContainers();
    RemoveAllObjects(1);
    delete m_autoUpdate;
    cStrHash::Destroy(m_names);
}

// Takes ownership of the container: the one held before is deleted here, the last one by the
// destructor.
void cClassManager::SetGlobals(cScrContainer* globals)
{
    delete m_globals;
    m_globals = globals;
}

// Gives the length of the table, emptied slots included, so it bounds the indices but can exceed
// the number of live objects.
int cClassManager::GetObjectCount() const
{
    return m_objects.Count();
}

cObjRecord* cClassManager::GetObjectA(const char* name) const
{
    const cHNod* node = m_names->Get(name);
    return node ? GetObjectA(node->value) : nullptr;
}

tScrRecordHandle cClassManager::GetRecordHandle(int index) const
{
    if (!GetObjectA(index)) return 0;
    // Slot 5 in generation 2 gives 0x0000000200000005. Generations start at 1, so the handle of a
    // record is never 0.
    return static_cast<tScrRecordHandle>(m_slots[index].generation) << 32 | static_cast<uint32_t>(index);
}

// Finds the record only while its slot still has the handle's generation: after a removal raised
// slot 5 from 2 to 3, a handle made with 2 gives null, even if a new record sits there.
cObjRecord* cClassManager::GetObjectByHandle(tScrRecordHandle handle) const
{
    const uint32_t index = static_cast<uint32_t>(handle);
    const uint32_t generation = static_cast<uint32_t>(handle >> 32);
    cObjRecord* record = index <= INT32_MAX ? GetObjectA(static_cast<int>(index)) : nullptr;
    return record && generation != 0 && m_slots[index].generation == generation ? record : nullptr;
}

// Resolves the cached handle first and otherwise reads word 0, where construction code puts the
// engine object, then caches what it found. Null means that neither leads to an engine object.
cBaseClass* cClassManager::TakeObject(cObjRecord* record)
{
    if (cBaseClass* object = cBaseClass::FromHandle(record->m_object)) return object;
    const uint32_t* word = record->ObjectWord(0);
    cBaseClass* object = word ? cBaseClass::FromHandle(*word) : nullptr;
    if (!object) return nullptr;
    record->m_object = *word;
    // An object without an id takes the index InsertObject wrote to word 2; an id already set is
    // left alone.
    if (object->GetObjID() < 0)
    {
        if (const uint32_t* index = record->ObjectWord(2)) object->SetObjID(static_cast<int>(*index));
    }
    return object;
}

void cClassManager::InsertObject(cObjRecord* record, const char* name)
{
    int slot = -1;
    if (m_freeObjects.Pop(&slot) && slot < m_objects.Count())
        m_objects[slot] = record;
    else
        slot = m_objects.AddIndex(record);
    if (static_cast<int>(m_slots.size()) <= slot)
        m_slots.resize(static_cast<size_t>(slot) + 1, tSlotInfo{1, false});
    m_slots[slot].freeListed = false;
    record->m_index = slot;
    SetWord(record, 2, static_cast<uint32_t>(slot));
    if (name && *name)
    {
        m_names->Add(name, slot);
        record->m_nameKey = m_names->Key(name);
    }
}

// --- creation ---

int cClassManager::CreateInstance(const char* className, const char* objectName, int saved, cObjRecord** out)
{
    if (!className || !*className) return -1;
    const int scriptClass = m_vm ? m_vm->GetClassID(className) : -1;
    if (scriptClass >= 0) return CreateInstance(scriptClass, objectName, 1, saved, out);
    const cHNod* node = m_repHash ? m_repHash->Get(className) : nullptr;
    return node ? CreateInstance(node->value, objectName, 0, saved, out) : -1;
}

int cClassManager::CreateInstance(int index, const char* objectName, int isScript, int saved,
                                  cObjRecord** out)
{
    cObjRecord* record = CreateManaged(index, objectName, isScript, saved, nullptr);
    if (out) *out = record;
    return record ? record->m_index : -1;
}

// A record for a script class, its words reserved and its function table word set; null when
// the class is unknown or not creatable.
static cObjRecord* PrepareScriptRecord(cVMInterface* machine, int classIndex, cObjRecord* reuse)
{
    cScrClass* scrClass = machine && classIndex >= 0 ? machine->GetClass(classIndex) : nullptr;
    if (!scrClass || !scrClass->IsCreatable()) return nullptr;
    const int words = std::max(scrClass->GetVarWords(), kObjectHeaderWords);
    cObjRecord* record = reuse ? reuse : cObjRecord::Create(words);
    // An object its stack cannot hold (the overflow is logged) is not created.
    if (record->m_state->m_data->GetCapacity() < words)
    {
        // A record passed in for reuse stays with the caller; only one created here is released.
        if (!reuse) cObjRecord::Release(record);
        return nullptr;
    }
    record->m_baseTop = words;
    record->m_classIdx = classIndex;
    record->m_scrClass = scrClass;
    record->m_basePos = record->m_state->FirstDataWord();
    // The top is the index of the last word in use, so 5 words give 4.
    record->m_state->m_data->SetTop(words - 1);
    SetWord(record, 1, ScrFncTableWord(classIndex, -1));
    return record;
}

// Runs the class's construction code, which creates the engine object in word 0. 0 on failure.
static int RunConstruction(cVMInterface* machine, cObjRecord* record)
{
    record->m_state->m_call->Push(0);
    const cScrClass* scrClass = record->m_scrClass;
    // Entry 0 holds the construction code. Having none counts as success, and the record then gets
    // no engine object from here.
    if (scrClass->fncEntryCount <= 0 || scrClass->fncEntryTable[0].start < 0) return 1;
    return machine->ConstructClass(scrClass->fncEntryTable[0].start, record->m_state);
}

// Creates the engine object first and wraps it in a record of only the header words. Index -1
// stands for cBaseClass itself, which needs neither export information nor the creatable flag.
cObjRecord* cClassManager::CreateEngineRecord(int index, cObjRecord* reuse)
{
    const cClassReplicator* replicator = index == -1 ? &cBaseClass::m_replicator : GetReplicator(index);
    if (!replicator) return nullptr;
    const cExportInf* information = replicator->exportInf;
    if (index != -1 && !(information && (information->m_flags & kCreatableFlag))) return nullptr;
    cBaseClass* object = CreateClass(index);
    if (!object) return nullptr;
    cObjRecord* record = reuse ? reuse : cObjRecord::Create(kObjectHeaderWords);
    record->m_object = object->GetHandle();
    record->m_baseTop = information ? information->m_objectSize / 4 : kWordsWithoutExport;
    record->m_state->m_data->SetTop(kObjectHeaderWords - 1);
    SetWord(record, 0, object->GetHandle());
    return record;
}

cObjRecord* cClassManager::CreateManaged(int index, const char* objectName, int isScript, int saved,
                                         cObjRecord* reuse)
{
    if (!m_replicators) return nullptr;
    cObjRecord* record =
        isScript ? PrepareScriptRecord(m_vm, index, reuse) : CreateEngineRecord(index, reuse);
    if (!record) return nullptr;
    if (saved) record->m_flags |= OBJ_SAVED;
    // The record must have its slot before construction runs, so that the code run there finds a
    // valid index in word 2.
    InsertObject(record, objectName);
    if (isScript && !RunConstruction(m_vm, record))
    {
        // Also destroys a record that came in through reuse, whereas a failed preparation leaves
        // that one untouched.
        RemoveObject(record->m_index);
        return nullptr;
    }
    if (cBaseClass* object = TakeObject(record))
    {
        object->SetObjID(record->m_index);
        if (isScript) object->SetClassID(index);
    }
    ConstructObj(record);
    return record;
}

void cClassManager::ConstructObj(cObjRecord* record)
{
    if (record && record->m_scrClass) ConstructObjRec(record, record->m_scrClass);
}

// Runs constructors from the base down, following base names until a class that extends an engine
// class. For a script class Door based on Mover, the constructor of Mover runs before that of
// Door.
void cClassManager::ConstructObjRec(cObjRecord* record, cScrClass* scrClass)
{
    if (!scrClass->extendsEngine && m_vm)
    {
        const int base = m_vm->GetClassID(scrClass->baseName);
        if (cScrClass* baseClass = base >= 0 ? m_vm->GetClass(base) : nullptr)
            ConstructObjRec(record, baseClass);
    }
    const int position = scrClass->FindFunction(scrClass->name);
    // Entry 0 is the construction code, so function 0 has entry 1; a negative start means there is
    // nothing to run.
    if (position >= 0 && position + 1 < scrClass->fncEntryCount &&
        scrClass->fncEntryTable[position + 1].start >= 0)
        CallScript(record, scrClass->fncEntryTable[position + 1], nullptr, 0);
}

// Makes a named container from a script class or, if no script class has that name, from an engine
// class; the result is null when the class does not yield a cScrContainer. Only the script variant
// is put in the object table here.
cScrContainer* cClassManager::CreateContainer(const char* className, const char* name)
{
    if (!className || !*className || !name || !*name) return nullptr;
    cScrContainer* container = nullptr;
    const int scriptClass = m_vm ? m_vm->GetClassID(className) : -1;
    if (scriptClass >= 0)
    {
        cObjRecord* record = PrepareScriptRecord(m_vm, scriptClass, nullptr);
        if (!record) return nullptr;
        record->m_flags |= OBJ_SAVED;
        const uint32_t* word = RunConstruction(m_vm, record) ? record->ObjectWord(0) : nullptr;
        container = word ? dynamic_cast<cScrContainer*>(cBaseClass::FromHandle(*word)) : nullptr;
        if (!container)
        {
            cObjRecord::Destroy(record);
            return nullptr;
        }
        // A script-class container is an object like any other: named in the object table,
        // updated by the frame pass and saved with the game.
        InsertObject(record, name);
        container->SetObjID(record->m_index);
        container->SetClassID(scriptClass);
        container->SetScr(record);
        record->m_object = container->GetHandle();
    }
    else
    {
        const cHNod* node = m_repHash ? m_repHash->Get(className) : nullptr;
        cBaseClass* object = node ? CreateClass(node->value) : nullptr;
        container = dynamic_cast<cScrContainer*>(object);
        if (!container)
        {
            if (object) object->DestroyClass();
            return nullptr;
        }
    }
    container->SetName(name);
    TakeContainerSlot(container);
    // Script constructors run last, when the container has its name and slot; without a record
    // ConstructObj does nothing.
    ConstructObj(container->GetScr());
    return container;
}

int cClassManager::TakeContainerSlot(cScrContainer* container)
{
    int slot = -1;
    if (m_freeContainers.Pop(&slot) && slot < m_containers.Count())
    {
        m_containers[slot] = container;
        return slot;
    }
    return m_containers.AddIndex(container);
}

// Fills out with the three header words of an object, or 0, -1, -1 when there is no match. A
// positive filter is compared with the script class index; otherwise its negation is compared with
// the engine object's class id, so -7 matches id 7.
void cClassManager::GetInstance(int index, uint32_t* out, int filter)
{
    out[0] = 0;
    out[1] = static_cast<uint32_t>(-1);
    out[2] = static_cast<uint32_t>(-1);
    cObjRecord* record = g_pClassManager ? g_pClassManager->GetObjectA(index) : nullptr;
    if (!record) return;
    cBaseClass* object = g_pClassManager->TakeObject(record);
    const bool matches =
        filter > 0 ? filter == record->m_classIdx : object && -filter == object->GetClassID();
    if (!matches) return;
    const uint32_t* tableWord = record->ObjectWord(1);
    out[0] = ScrObjectHandle(object);
    out[1] = tableWord ? *tableWord : 0;
    out[2] = static_cast<uint32_t>(index);
}

// --- removal ---

void cClassManager::EmptySlot(int index, bool free)
{
    m_objects[index] = nullptr;
    tSlotInfo& slot = m_slots[index];
    // A slot whose generations are spent is retired (never handed out again), so that an old
    // record handle can never name a later record.
    if (slot.generation == UINT32_MAX)
    {
        // Marked but not pushed: InsertObject can never pop the slot, and RemoveObject treats it
        // as already removed.
        slot.freeListed = true;
        return;
    }
    ++slot.generation;
    if (free && !slot.freeListed)
    {
        m_freeObjects.Push(&index);
        slot.freeListed = true;
    }
}

// Needs a live record at index and leaves it in the slot, since RemAutoUpdate looks it up there.
// The caller then disposes of it and empties the slot.
cObjRecord* cClassManager::DetachRecord(int index)
{
    cObjRecord* record = m_objects[index];
    if (record->m_nameKey >= 0) m_names->Delete(m_names->Get(record->m_nameKey, index));
    RemAutoUpdate(index);
    EliminateContainer(record);
    return record;
}

int cClassManager::RemoveObject(int index)
{
    if (index < 0 || index >= m_objects.Count()) return 0;
    // A slot already waiting for reuse must not be handed out twice.
    if (!m_objects[index] && m_slots[index].freeListed) return 0;
    if (cObjRecord* record = m_objects[index] ? DetachRecord(index) : nullptr) cObjRecord::Destroy(record);
    // Also reached for an empty slot that an earlier bulk removal did not free, which now joins
    // the free list.
    EmptySlot(index, true);
    return 1;
}

void cClassManager::RemoveVolatile()
{
    // Indices are collected first, so destroying one object cannot disturb the scan for the
    // others.
    std::vector<int> volatileObjects;
    for (int i = 0; i < m_objects.Count(); ++i)
    {
        if (m_objects[i] && (m_objects[i]->m_flags & OBJ_AUTO_REMOVE)) volatileObjects.push_back(i);
    }
    for (int index : volatileObjects)
        RemoveObject(index);
}

void cClassManager::RemoveModuleObjects(int module)
{
    for (int i = 0; i < m_objects.Count(); ++i)
    {
        const cBaseClass* object = m_objects[i] ? m_objects[i]->GetObject() : nullptr;
        if (object && object->GetModule() == module)
        {
            cObjRecord* record = DetachRecord(i);
            cObjRecord::Destroy(record);
            EmptySlot(i, true);
        }
    }
}

// Generations rise for empty slots as well, so older handles fail; only keep == 0 offers the slots
// for reuse.
void cClassManager::RemoveAllObjects(int keep)
{
    for (int i = 0; i < m_objects.Count(); ++i)
    {
        if (cObjRecord* record = m_objects[i] ? DetachRecord(i) : nullptr) cObjRecord::Destroy(record);
        EmptySlot(i, keep == 0);
    }
}

void cClassManager::RemoveContainerAt(int slot, bool freeSlot)
{
    cScrContainer* container = m_containers[slot];
    // Cleared before DetachRecord runs, or EliminateContainer would find the container here and
    // push the slot too, and with freeSlot set it would be handed out twice.
    m_containers[slot] = nullptr;
    cObjRecord* scriptRecord = container->GetScr();
    const int index = container->GetObjID();
    if (index >= 0 && index < m_objects.Count())
    {
        // The container goes below; another record in its slot goes without it.
        if (cObjRecord* record = m_objects[index] ? DetachRecord(index) : nullptr;
            record && record != scriptRecord)
            cObjRecord::Release(record);
        EmptySlot(index, false);
    }
    // Destroying the record takes the container with it, so DestroyClass is called only when there
    // is no record.
    if (scriptRecord)
    {
        container->SetScr(nullptr);
        cObjRecord::Destroy(scriptRecord);
    }
    else
        container->DestroyClass();
    if (freeSlot) m_freeContainers.Push(&slot);
}

void cClassManager::RemoveModuleContainers(int module)
{
    for (int i = 0; i < m_containers.Count(); ++i)
    {
        if (m_containers[i] && m_containers[i]->GetModule() == module) RemoveContainerAt(i, true);
    }
}

void cClassManager::RemoveAllContainers()
{
    for (int i = 0; i < m_containers.Count(); ++i)
    {
        if (m_containers[i]) RemoveContainerAt(i, false);
    }
}

// Drops only the table entry of the container tied to this record; destroying either is left to
// the caller.
void cClassManager::EliminateContainer(cObjRecord* record)
{
    if (!record) return;
    for (int i = 0; i < m_containers.Count(); ++i)
    {
        if (m_containers[i] && m_containers[i]->GetScr() == record)
        {
            m_containers[i] = nullptr;
            m_freeContainers.Push(&i);
            return;
        }
    }
}

void cClassManager::ForgetContainer(cScrContainer* container)
{
    for (int i = 0; i < m_containers.Count(); ++i)
    {
        if (m_containers[i] == container)
        {
            m_containers[i] = nullptr;
            m_freeContainers.Push(&i);
            return;
        }
    }
}

// --- auto-update ---

void cClassManager::AddAutoUpdate(int index)
{
    cObjRecord* record = GetObjectA(index);
    if (!record) return;
    if (!m_autoUpdate)
        m_autoUpdate = new cList<cObjRecord*>(script::kAutoUpdateCapacity, script::kAutoUpdateGrow);
    for (int i = 0; i < m_autoUpdate->Count(); ++i)
    {
        if ((*m_autoUpdate)[i] == record) return;
    }
    m_autoUpdate->Add(record);
}

void cClassManager::RemAutoUpdate(int index)
{
    const cObjRecord* record = GetObjectA(index);
    if (!record || !m_autoUpdate) return;
    for (int i = 0; i < m_autoUpdate->Count(); ++i)
    {
        // Stepping back rechecks the position just removed, which may now hold another record.
        if ((*m_autoUpdate)[i] == record) m_autoUpdate->RemoveFast(i--);
    }
}

void cClassManager::Update(float frameTime)
{
    // List and count are read afresh at each step because an update may change them.
    for (int i = 0; m_autoUpdate && i < m_autoUpdate->Count(); ++i)
        UpdateOne((*m_autoUpdate)[i]->m_index, frameTime);
}

void cClassManager::ForceReturn(int index)
{
    cObjRecord* record = GetObjectA(index);
    if (!record) return;
    record->m_state->Abandon(record->m_baseTop);
    // Without a state, StateFunction finds nothing and calls use the handle's own function; word 1
    // is rewritten below to match.
    record->m_stateIdx = -1;
    if (record->m_scrClass) SetWord(record, 1, ScrFncTableWord(record->m_classIdx, -1));
}
