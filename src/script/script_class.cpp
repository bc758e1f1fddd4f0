// Class, state, function and variable records of loaded script classes, each from its own pool.
#include "quorblet/script_class.h"

#include "quorblet/debug_system.h"
#include "quorblet/str_hash.h"
#include "script/script_constants.h"
#include "script/script_memory.h"

#include <cstring>

namespace
{
// Builds, searches and frees the records that describe a loaded script class. A class owns lists
// of variables, functions and states, and a state owns its own function list, name hash and two
// entry tables. Functions carry a reference count, so one record can sit in several lists and is
// freed when the last list lets go. Creation makes the lists and tables empty, the Add methods
// fill them, and Destroy takes down the elements before the list that holds them. Name pointers
// are stored as passed, so the text must outlive the records.
constexpr int kPoolAlignment = 4;
// A function's packed word holds its reference count in bits 0 to 15, the latent flag in bit 16
// and the parameter count from bit 17 up.
constexpr uint32_t kLatentBit = 1u << 16;
constexpr int kParamShift = 17;
// A state's hash pointer with this value was written over by someone else.
constexpr intptr_t kOverwrittenHash = 0x7FFFFFFF;

// A list must go back through PoolDelete to the same pool that PoolNew took it from, so each list
// type keeps to its own allocator.
QB_POOL_INIT_PRIORITY cMemFreeListAllocator g_varListPool("cList<cVarClass *>", sizeof(cList<cVarClass*>),
                                                          256, kPoolAlignment);
QB_POOL_INIT_PRIORITY cMemFreeListAllocator g_fncListPool("cList<cFncClass *>", sizeof(cList<cFncClass*>),
                                                          256, kPoolAlignment);
QB_POOL_INIT_PRIORITY cMemFreeListAllocator g_staListPool("cList<cStaClass *>", sizeof(cList<cStaClass*>), 64,
                                                          kPoolAlignment);

cStrHash* CreateNameHash()
{
    cStrHash* hash = cStrHash::Create(script::kRecordHashBuckets);
    hash->SetNoDelete(1);
    return hash;
}

// Drops one reference per function and then frees the list itself. A function also held by another
// list survives. The caller's pointer is nulled, so a second call returns at once.
void ReleaseFunctions(cList<cFncClass*>*& functions)
{
    if (!functions) return;
    for (int i = 0; i < functions->Count(); ++i)
        cFncClass::Release((*functions)[i]);
    PoolDelete(g_fncListPool, functions);
    functions = nullptr;
}
} // namespace

QB_DEFINE_CLASS_POOL(cVarClass, 256, 4);
QB_DEFINE_CLASS_POOL(cFncClass, 512, 4);
QB_DEFINE_CLASS_POOL(cStaClass, 128, 4);
QB_DEFINE_CLASS_POOL(cScrClass, 64, 4);

// A count of zero or less gives a null table, which the lookups and DestroyScrEntryTable both
// accept.
tScrEntry* CreateScrEntryTable(int count)
{
    if (count <= 0) return nullptr;
    auto* table =
        static_cast<tScrEntry*>(cDebugSystem::SafeMalloc(count * static_cast<int>(sizeof(tScrEntry))));
    // Frame code takes a start below zero to mean that the script has no such function and runs
    // the engine's own, so fresh entries must not be left at zero.
    for (int i = 0; i < count; ++i)
        table[i] = tScrEntry{-1, 0, 0};
    return table;
}

void DestroyScrEntryTable(tScrEntry*& table)
{
    FreeIfSet(table);
    table = nullptr;
}

cVarClass* cVarClass::Create(const char* name, int type, int offset, int flags)
{
    return new cVarClass{name, type, offset, flags};
}

void cVarClass::Destroy(cVarClass*& variable)
{
    delete variable;
    variable = nullptr;
}

// The new record starts with one reference, which belongs to the caller. Parameters are copied, so
// the caller's array may go away afterwards.
cFncClass* cFncClass::Create(const char* name, int returnType, int latent, int paramCount, int word,
                             int frameSize, const uint32_t* params)
{
    uint32_t* copy = nullptr;
    if (paramCount > 0)
    {
        copy = static_cast<uint32_t*>(cDebugSystem::SafeMalloc(paramCount * 4));
        std::memcpy(copy, params, static_cast<size_t>(paramCount) * 4);
    }
    // A latent function with 3 parameters packs to 1 + 0x10000 + 0x60000 = 0x70001.
    const uint32_t packed =
        1u | (latent ? kLatentBit : 0u) | static_cast<uint32_t>(paramCount) << kParamShift;
    return new cFncClass{name, returnType, packed, word, frameSize, copy};
}

// Gives up one reference and nulls the caller's pointer whether or not the record was freed.
void cFncClass::Release(cFncClass*& function)
{
    if (!function) return;
    // The decrement touches the whole word and the mask looks at the count alone: 0x70002 becomes
    // 0x70001 and the record stays, 0x70001 becomes 0x70000 and it is freed. Releasing at a count
    // of zero would borrow from the latent bit.
    if (--function->packed & 0xFFFF)
    {
        function = nullptr;
        return;
    }
    FreeIfSet(function->params);
    delete function;
    function = nullptr;
}

// Compares name, return type, frame size and parameters; a null name equals an empty one. The
// reference count and latent flag share the packed word, so that word is not compared directly.
bool cFncClass::IsSame(const cFncClass& other) const
{
    const int count = GetParamCount();
    if (std::strcmp(name ? name : "", other.name ? other.name : "") != 0 || count != other.GetParamCount() ||
        frameSize != other.frameSize || returnType != other.returnType)
        return false;
    // Without parameters both pointers are null, so memcmp is not reached.
    return count == 0 || std::memcmp(params, other.params, static_cast<size_t>(count) * 4) == 0;
}

// The initialisers are positional and must follow the member order of the record. Each count has
// to match the table made from it, because GetCoreEntry checks its bounds against the count.
cStaClass* cStaClass::Create(const char* name, const char* baseName, int fncEntryCount, int coreEntryCount)
{
    return new cStaClass{
        name,
        baseName,
        {0, 0, 0},
        fncEntryCount,
        coreEntryCount,
        PoolNew<cList<cFncClass*>>(g_fncListPool, script::kRecordListCapacity, script::kRecordListGrow),
        CreateNameHash(),
        CreateScrEntryTable(fncEntryCount),
        CreateScrEntryTable(coreEntryCount)};
}

// The state takes over the caller's reference, as no count is raised here. What AddIndex returns
// is stored in the hash under the function's name.
void cStaClass::AddFunction(cFncClass* function)
{
    fncHash->Insert(const_cast<char*>(function->name), functions->AddIndex(function));
}

void cStaClass::Destroy(cStaClass*& state)
{
    if (!state) return;
    // Only the hash is skipped when its pointer was overwritten; the functions and tables are
    // still released.
    if (reinterpret_cast<intptr_t>(state->fncHash) == kOverwrittenHash)
        cDebugSystem::SendToLog(0, "SOMEONE IS WRITING OVER SCRIPTER \n");
    else
        cStrHash::Destroy(state->fncHash);
    ReleaseFunctions(state->functions);
    DestroyScrEntryTable(state->fncEntryTable);
    DestroyScrEntryTable(state->coreTable);
    delete state;
    state = nullptr;
}

cScrClass* cScrClass::Create(const char* name, const char* baseName, int fncEntryCount, int coreEntryCount)
{
    auto* scrClass = new cScrClass{};
    scrClass->name = name;
    scrClass->baseName = baseName;
    scrClass->engineBase = -1;
    scrClass->fncEntryCount = fncEntryCount;
    scrClass->coreEntryCount = coreEntryCount;
    scrClass->coreTable = CreateScrEntryTable(coreEntryCount);
    scrClass->fncEntryTable = CreateScrEntryTable(fncEntryCount);
    scrClass->variables =
        PoolNew<cList<cVarClass*>>(g_varListPool, script::kRecordListCapacity, script::kRecordListGrow);
    scrClass->functions =
        PoolNew<cList<cFncClass*>>(g_fncListPool, script::kRecordListCapacity, script::kRecordListGrow);
    scrClass->states =
        PoolNew<cList<cStaClass*>>(g_staListPool, script::kRecordListCapacity, script::kRecordListGrow);
    scrClass->stateHash = CreateNameHash();
    return scrClass;
}

// The variable and state lists must exist, as Create makes them; the function list may be null.
void cScrClass::Destroy(cScrClass*& scrClass)
{
    if (!scrClass) return;
    for (int i = 0; i < scrClass->variables->Count(); ++i)
        cVarClass::Destroy((*scrClass->variables)[i]);
    PoolDelete(g_varListPool, scrClass->variables);
    ReleaseFunctions(scrClass->functions);
    for (int i = 0; i < scrClass->states->Count(); ++i)
        cStaClass::Destroy((*scrClass->states)[i]);
    PoolDelete(g_staListPool, scrClass->states);
    DestroyScrEntryTable(scrClass->coreTable);
    DestroyScrEntryTable(scrClass->fncEntryTable);
    cStrHash::Destroy(scrClass->stateHash);
    delete scrClass;
    scrClass = nullptr;
}

void cScrClass::AddState(cStaClass* state)
{
    stateHash->Insert(const_cast<char*>(state->name), states->AddIndex(state));
}

int cScrClass::GetStateCount() const
{
    return states ? states->Count() : 0;
}

// Index -1 selects the class's own table, used when no state is active. Other indexes outside the
// state list give null.
const tScrEntry* cScrClass::GetCoreTable(int stateIndex) const
{
    if (stateIndex == -1) return coreTable;
    return stateIndex >= 0 && stateIndex < GetStateCount() ? (*states)[stateIndex]->coreTable : nullptr;
}

const tScrEntry* cScrClass::GetCoreEntry(int stateIndex, int coreId) const
{
    const tScrEntry* table = GetCoreTable(stateIndex);
    if (!table || coreId < 0) return nullptr;
    // A non-null table already proves that stateIndex is -1 or within the list, so the state can
    // be read without another check.
    const int count = stateIndex == -1 ? coreEntryCount : (*states)[stateIndex]->coreEntryCount;
    return coreId < count ? &table[coreId] : nullptr;
}

// Searches the class's own functions in list order, not those of its states, and returns the first
// match or -1.
int cScrClass::FindFunction(const char* functionName) const
{
    if (!functionName || !functions) return -1;
    for (int i = 0; i < functions->Count(); ++i)
    {
        const char* candidate = (*functions)[i]->name;
        if (candidate && std::strcmp(candidate, functionName) == 0) return i;
    }
    return -1;
}
