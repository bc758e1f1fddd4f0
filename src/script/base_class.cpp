// cBaseClass: construction and handles, latent waits, lookups of exported and script members.
#include "quorblet/script_object.h"

#include "quorblet/byte_stream.h"
#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_address.h"
#include "quorblet/script_class.h"
#include "quorblet/script_machine.h"
#include "quorblet/script_state.h"

#include <cstddef>
#include <cstring>

namespace
{
// Gives script objects their identity, their waits and their lookups by name. Construction
// registers an object for a handle and destruction removes it. Pause and WaitForTarget set a wait,
// which LatentCare tests, for pauses against the life time that CoreUpdate advances. Lookups try
// the object's script class first, then the export tables from its own class record up through the
// bases. The link to the script side is m_objID, which leads through the class manager to the
// object's record.
constexpr float kMillisecondsToSeconds = 0.001f;

// Null when there is no class manager, so callers test the result before using it.
cObjRecord* RecordAt(int index)
{
    return g_pClassManager ? g_pClassManager->GetObjectA(index) : nullptr;
}
} // namespace

cClassReplicator cBaseClass::m_replicator = {
    "cBaseClass", sizeof(cBaseClass), "base_class", -1, 0, nullptr, nullptr, nullptr};
int cBaseClass::m_maxID = -1;

namespace
{
// cBaseClass is never added to the registry; it only takes the library's module id.
struct tBaseClassModule
{
    // Runs during static initialisation; m_replicator is defined earlier in this file and so is
    // ready by then.
    tBaseClassModule() { cBaseClass::m_replicator.moduleID = cDebugSystem::GetModuleId(); }
} g_baseClassModule;
} // namespace

cBaseClass* ScrResolveObject(tScrHandle handle)
{
    return cBaseClass::FromHandle(handle);
}

tScrHandle ScrObjectHandle(const cBaseClass* object)
{
    return object ? object->GetHandle() : kNullHandle;
}

cBaseClass::cBaseClass()
    : m_lifeTime(0), m_pauseLength(0), m_pauseStart(0), m_objID(-1), m_classID(-1), m_latent(0),
      m_latentKind(0), m_module(0), m_target(kNullHandle), m_handle(Register(this))
{
}

// The copy registers for a handle of its own, and operator= leaves m_handle out. With a shared
// handle, destroying one of the two objects would unregister the other as well.
cBaseClass::cBaseClass(const cBaseClass& other) : cClass(other), m_handle(Register(this))
{
    *this = other;
}

cBaseClass& cBaseClass::operator=(const cBaseClass& other)
{
    m_lifeTime = other.m_lifeTime;
    m_pauseLength = other.m_pauseLength;
    m_pauseStart = other.m_pauseStart;
    m_objID = other.m_objID;
    m_classID = other.m_classID;
    m_latent = other.m_latent;
    m_latentKind = other.m_latentKind;
    m_module = other.m_module;
    m_target = other.m_target;
    return *this;
}

cBaseClass::~cBaseClass()
{
    cClassManager::GetEngineObjects().Remove(m_handle);
}

// s_liveObjects is set on each construction, so it points to the registry as soon as one object
// exists.
tScrHandle cBaseClass::Register(cBaseClass* object)
{
    s_liveObjects = &cClassManager::GetEngineObjects();
    return s_liveObjects->Add(object);
}

// Single inheritance without virtual bases: the members' offsets are the same in every object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const tScriptVar cBaseClass::m_saveData[kSaveFieldCount] = {
    {SCR_FIELD_FLOAT, offsetof(cBaseClass, m_lifeTime), 1, 0, 0},
    {SCR_FIELD_FLOAT, offsetof(cBaseClass, m_pauseLength), 1, 0, 0},
    {SCR_FIELD_FLOAT, offsetof(cBaseClass, m_pauseStart), 1, 0, 0},
    {SCR_FIELD_INT, offsetof(cBaseClass, m_latent), 1, 0, 0},
    {SCR_FIELD_DWORD, offsetof(cBaseClass, m_module), 1, 0, 0},
    {SCR_FIELD_BYTE, offsetof(cBaseClass, m_latentKind), 1, 0, 0},
    {SCR_FIELD_OBJECT, offsetof(cBaseClass, m_target), 1, 0, 0},
};
#pragma GCC diagnostic pop

std::vector<tScrFieldLink> cBaseClass::m_loader;

// Load and Save use the same field table, so a change to its entries affects both. The ids and the
// handle are not in it.
int cBaseClass::Load(cByteStream& stream)
{
    return ScrLoadFields(stream, "cBaseClass", this, m_saveData, kSaveFieldCount);
}

int cBaseClass::Save(cByteStream& stream)
{
    return ScrSaveFields(stream, "cBaseClass", this, m_saveData, kSaveFieldCount);
}

cClassReplicator* cBaseClass::GetManager() const
{
    return &m_replicator;
}

void cBaseClass::DestroyClass()
{
    // The object must have come from new, and the caller must not touch it afterwards.
    delete this;
}

void cBaseClass::Update(float) {}
void cBaseClass::Draw() {}
void cBaseClass::Begin() {}
void cBaseClass::End() {}
void cBaseClass::Precache() {}
void cBaseClass::Spawn() {}
void cBaseClass::Init() {}

void cBaseClass::Pause(float seconds)
{
    // Length and start are measured in the object's own life time: a pause of 2 set at 10 is over
    // once m_lifeTime reaches 12. If CoreUpdate is not called, the pause doesn't advance.
    m_pauseLength = seconds;
    m_pauseStart = m_lifeTime;
    SetLatent(LATENT_PAUSE);
}

void cBaseClass::PauseFix(int milliseconds)
{
    Pause(static_cast<float>(milliseconds) * kMillisecondsToSeconds);
}

void cBaseClass::WaitForTarget(int objectIndex)
{
    if (cObjRecord* record = RecordAt(objectIndex))
        m_target = ScrObjectHandle(g_pClassManager->TakeObject(record));
    SetLatent(LATENT_TARGET);
}

void cBaseClass::CoreUpdate(float frameTime)
{
    m_lifeTime += frameTime;
}

void cBaseClass::SetAutoUpdate(int on)
{
    if (!g_pClassManager) return;
    // Only the value 1 switches on; other values switch off.
    if (on == 1)
        g_pClassManager->AddAutoUpdate(m_objID);
    else
        g_pClassManager->RemAutoUpdate(m_objID);
}

void cBaseClass::SetAutoRemove(int on)
{
    cObjRecord* record = RecordAt(m_objID);
    if (!record) return;
    if (on == 1)
        record->m_flags |= OBJ_AUTO_REMOVE;
    else
        record->m_flags &= ~OBJ_AUTO_REMOVE;
}

// Walks from the object's own class record to the root and compares names with case, so a class
// counts as based on itself.
int cBaseClass::IsBasedOn(const char* className)
{
    if (!className) return 0;
    for (const cClassReplicator* record = GetManager(); record; record = record->base)
    {
        if (std::strcmp(record->className, className) == 0) return 1;
    }
    return 0;
}

int cBaseClass::IsBasedOnFull(const char* className)
{
    return IsBasedOn(className);
}

// Compares records by address, so a different record with an equal name does not match.
int cBaseClass::IsBasedOn(const cClassReplicator& target) const
{
    for (const cClassReplicator* record = GetManager(); record; record = record->base)
    {
        if (record == &target) return 1;
    }
    return 0;
}

const char* cBaseClass::GetClassType() const
{
    return GetManager()->className;
}

const char* cBaseClass::GetEntityType() const
{
    return GetManager()->scriptName;
}

void cBaseClass::SetLatent(char kind)
{
    m_latentKind = kind;
    m_latent = 1;
}

void cBaseClass::UnSetLatent(char kind)
{
    // A kind other than the current one is ignored, so ending an old sort of wait can't cancel one
    // set since.
    if (kind == m_latentKind) m_latent = 0;
}

// Returns 1 on the call that ends the wait and 0 while it goes on. It looks at the kind and not at
// m_latent, so it is meant for an object that has a wait set.
int cBaseClass::LatentCare()
{
    switch (m_latentKind)
    {
    case LATENT_PAUSE:
        // A negative length never runs out here; such a pause lasts until UnSetLatent, LatentKill
        // or a new wait changes it.
        if (m_lifeTime - m_pauseStart < m_pauseLength || m_pauseLength < 0) return 0;
        break;
    case LATENT_TARGET:
        // A destroyed target reads as null and so ends the wait.
        if (const cBaseClass* target = GetTarget(); target && target->m_latent) return 0;
        break;
    default:
        // Other kinds have no condition to test here, so LatentCare does not end them.
        return 0;
    }
    m_latent = 0;
    return 1;
}

// Breaks a wait off instead of completing it: the record's state is told to abandon with
// m_baseTop. Without a wait nothing is touched.
void cBaseClass::LatentKill()
{
    if (!m_latent) return;
    m_latent = 0;
    if (cObjRecord* record = RecordAt(m_objID)) record->m_state->Abandon(record->m_baseTop);
}

cObjRecord* cBaseClass::GetScr()
{
    return RecordAt(m_objID);
}

cBaseClass* cBaseClass::GetElement(const char*)
{
    return nullptr;
}

// Returns the variable's position in words, or -1 if the object has no record, no script class or
// no such variable. The type is written only on success.
int cBaseClass::ScriptVarWord(const char* name, int& type)
{
    cObjRecord* record = GetScr();
    cVMInterface* machine = g_pClassManager ? g_pClassManager->GetVM() : nullptr;
    if (!record || !record->m_scrClass || !machine) return -1;
    int classIndex = -1;
    const int position = machine->SearchVar(name, record->m_scrClass, classIndex);
    // The position counts within the class reported in classIndex, which need not be the object's
    // own, so the variable must be read from that class.
    const cScrClass* declaring = position >= 0 ? machine->GetClass(classIndex) : nullptr;
    if (!declaring) return -1;
    const cVarClass* variable = (*declaring->variables)[position];
    type = variable->type;
    // Offsets are in bytes and stack words have 4 bytes, so offset 12 is word 3.
    return variable->offset / 4;
}

namespace
{
// Word `word` of the object's own words; a frame's object starts inside the frame's context.
cVMStackAcc OwnWord(const cObjRecord* record, int word)
{
    const cVMStackAcc base =
        record->m_basePos.IsNull() ? record->m_state->FirstDataWord() : record->m_basePos;
    return base.Advanced(word);
}
} // namespace

// A script variable hides an exported one of the same name. The result is null if neither exists.
void* cBaseClass::GetVarAddress(const char* name, int& type)
{
    const int word = ScriptVarWord(name, type);
    // A word of 0 or more proves that the record exists, so GetScr needs no null test here.
    if (word >= 0) return OwnWord(GetScr(), word).Address();
    const int offset = SearchVarOffset(name, type);
    return offset >= 0 ? reinterpret_cast<char*>(this) + offset : nullptr;
}

// Searches in the same order as GetVarAddress, but returns a script address: a stack address for
// script variables, an engine address for exported members.
tScrAddress cBaseClass::GetVarAddressWord(const char* name, int& type)
{
    const int word = ScriptVarWord(name, type);
    if (word >= 0) return ScrStackAddress(OwnWord(GetScr(), word));
    const int offset = SearchVarOffset(name, type);
    return offset >= 0 ? ScrEngineAddress(this, offset) : kNullAddress;
}

cExportKey* cBaseClass::GetFncAddress(const char* name, int& frameSize, int& index, int& paramCount,
                                      int& returnType, int& latent)
{
    cObjRecord* record = GetScr();
    if (record && record->m_scrClass)
    {
        const int position = record->m_scrClass->FindFunction(name);
        if (position >= 0)
        {
            const cFncClass* function = (*record->m_scrClass->functions)[position];
            frameSize = function->frameSize;
            // Counted from 1, so the first function of the class has index 1.
            index = position + 1;
            paramCount = function->GetParamCount();
            returnType = function->returnType;
            latent = function->IsLatent();
            // Null is no failure here: the positive index marks a script function. A name found
            // nowhere also returns null, but with index -1.
            return nullptr;
        }
    }
    cExportKey* key = SearchFncKey(name);
    // An object with a script class gets index -1 for an exported function too. Without one, a key
    // that is found leaves index and paramCount as the caller set them.
    if (!key || (record && record->m_scrClass))
    {
        index = -1;
        paramCount = 0;
    }
    return key;
}

// The nearest class wins, since the walk goes from the given record to its bases; records without
// an export table are passed over.
int cBaseClass::s_SearchVarOffset(const cClassReplicator* record, const char* name, int& type)
{
    for (; record; record = record->base)
    {
        const int position = record->exportInf ? record->exportInf->SearchVar(name) : -1;
        if (position >= 0)
        {
            const cExportKey* key = (*record->exportInf->m_variables)[position];
            type = key->m_type;
            // For a variable this is the byte offset from the start of the object, which
            // GetVarAddress adds to this.
            return key->m_index;
        }
    }
    return -1;
}

// Same walk as for variables. The result points to the key held in the class's table, so callers
// share it.
cExportKey* cBaseClass::s_SearchFncKey(const cClassReplicator* record, const char* name)
{
    for (; record; record = record->base)
    {
        const int position = record->exportInf ? record->exportInf->SearchFnc(name) : -1;
        if (position >= 0) return (*record->exportInf->m_functions)[position];
    }
    return nullptr;
}

void cBaseClass::TraceStacks(const char*) {}
