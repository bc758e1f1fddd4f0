// The registry of script-visible engine classes: registration at library load, creation of
// engine objects by class index, the in-memory export and the release of it all at the end.
#include "quorblet/class_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/script_address.h"
#include "quorblet/script_object.h"
#include "quorblet/str_hash.h"
#include "script/export_lists.h"
#include "script/module_ids.h"
#include "script/script_constants.h"
#include "script/script_words.h"

#include <cstring>
#include <vector>

namespace
{
constexpr int kRootClassFlag = 2;

// Adapter of the exported "GetInstance": the reference is given by its address word and written
// through the address scheme, word by word, since its three words may straddle two stack blocks.
void GetInstanceFromScript(int index, tScrAnyClass reference)
{
    uint32_t words[3];
    cClassManager::GetInstance(index, words, reference.classFilter);
    const eScrAddressFault fault = ScrAddressWrite(reference.address, words, sizeof words);
    if (fault != SCR_ADDR_OK) ScrReportAddressFault(reference.address, fault);
}

void ExportClassOf(cClassReplicator* record, int index)
{
    cBaseClass* object = cClassManager::CreateClass(index);
    if (!object) return;
    record->exportInf = object->ScrExport();
    if (record->exportInf->m_baseName && std::strcmp(record->exportInf->m_baseName, "none") == 0)
        record->exportInf->m_flags |= kRootClassFlag;
    object->DestroyClass();
}
// The source file of each registered record, by registry slot (null when unknown).
std::vector<const char*>& RegistrationSources()
{
    static std::vector<const char*> sources;
    return sources;
}
} // namespace

std::vector<int> cClassManager::m_coreC;
std::vector<int> cClassManager::m_coreF;
std::vector<int> cClassManager::m_coreV;
uint32_t cClassManager::m_importsGeneration = 1;
cList<cClassReplicator*>* cClassManager::m_replicators = nullptr;
cEmptyHeap* cClassManager::m_repSpace = nullptr;
cStrHash* cClassManager::m_repHash = nullptr;
cList<cExportKey*>* cClassManager::m_stVar = nullptr;
cList<cExportKey*>* cClassManager::m_stFnc = nullptr;
int cClassManager::m_exported = 0;

cClassRegistration::cClassRegistration(cClassReplicator& record, cClassReplicator* base,
                                       cBaseClass* (*factory)(), const char* source)
{
    // The registering module is the one whose image holds this static registration object (not
    // the record: a program that names an exported record may hold a copy of it).
    record.moduleID = ScrModuleIdOf(this);
    record.base = base;
    record.factory = factory;
    record.index = cClassManager::AddReplicator(&record, source);
}

cHandleTable<cBaseClass>& cClassManager::GetEngineObjects()
{
    // Constructed on first use, so that it outlives every object made after it.
    static cHandleTable<cBaseClass> table(ScrVisitScriptWords);
    return table;
}

void cClassManager::InitLists()
{
    if (!m_replicators)
        m_replicators = new cList<cClassReplicator*>(script::kRegistryCapacity, script::kRegistryGrow);
}

int cClassManager::AddReplicator(cClassReplicator* record, const char* source)
{
    InitLists();
    std::vector<const char*>& sources = RegistrationSources();
    sources.resize(size_t(m_replicators->Count()), nullptr);
    int slot = -1;
    if (m_repSpace && m_repSpace->Pop(&slot))
    {
        (*m_replicators)[slot] = record;
        sources[size_t(slot)] = source;
        return slot;
    }
    // A batched build links a module's objects in no fixed order: the record goes before the
    // module's records from later source files, which move up one.
    int at = m_replicators->Count();
    while (source && at > 0 && (*m_replicators)[at - 1] &&
           (*m_replicators)[at - 1]->moduleID == record->moduleID && sources[size_t(at - 1)] &&
           std::strcmp(sources[size_t(at - 1)], source) > 0)
        --at;
    m_replicators->Insert(at, record);
    sources.insert(sources.begin() + at, source);
    for (int i = at + 1; i < m_replicators->Count(); ++i)
        if (cClassReplicator* moved = (*m_replicators)[i]) moved->index = i;
    return at;
}

int cClassManager::GetReplicatorCount()
{
    return m_replicators ? m_replicators->Count() : 0;
}

cBaseClass* cClassManager::CreateClass(int index)
{
    if (index == -1) return new cBaseClass;
    if (index < 0 || index >= GetReplicatorCount())
    {
        cDebugSystem::SendToLog(kScriptChannel, "Class ID out of range %i\n", index);
        return nullptr;
    }
    const cClassReplicator* record = (*m_replicators)[index];
    cBaseClass* object = record && record->factory ? record->factory() : nullptr;
    if (object)
    {
        object->SetClassID(index);
        object->SetModule(record->moduleID);
    }
    return object;
}

int cClassManager::DumpClasses()
{
    for (int i = 0; i < GetReplicatorCount(); ++i)
    {
        const cClassReplicator* record = (*m_replicators)[i];
        if (!record) continue;
        cDebugSystem::SendToLog(kScriptChannel,
                                record->exportInf ? "Found replicator OK for class : %s\n"
                                                  : "NULL replicator for class : %s\n",
                                record->className);
    }
    return 1;
}

void cClassManager::RemoveModuleReplicators(int module)
{
    if (g_pClassManager)
    {
        g_pClassManager->RemoveModuleContainers(module);
        g_pClassManager->RemoveModuleObjects(module);
    }
    for (int i = 0; i < GetReplicatorCount(); ++i)
    {
        cClassReplicator* record = (*m_replicators)[i];
        if (!record || record->moduleID != module) continue;
        cExportInf::Destroy(record->exportInf);
        if (m_repHash) m_repHash->Delete(m_repHash->Get(record->className));
        (*m_replicators)[i] = nullptr;
        if (size_t(i) < RegistrationSources().size()) RegistrationSources()[size_t(i)] = nullptr;
        if (!m_repSpace) m_repSpace = new cEmptyHeap(script::kFreeSlotsCapacity, script::kFreeSlotsGrow);
        m_repSpace->Push(&i);
    }
}

void cClassManager::FinalRelease()
{
    m_coreC.clear();
    m_coreF.clear();
    m_coreV.clear();
    ++m_importsGeneration;
    DestroyExportKeyList(m_stFnc);
    DestroyExportKeyList(m_stVar);
    cExportInf::Destroy(cBaseClass::m_replicator.exportInf);
    cStrHash::Destroy(m_repHash);
    for (int i = 0; i < GetReplicatorCount(); ++i)
    {
        if (cClassReplicator* record = (*m_replicators)[i]) cExportInf::Destroy(record->exportInf);
    }
    delete m_replicators;
    m_replicators = nullptr;
    delete m_repSpace;
    m_repSpace = nullptr;
    m_exported = 0;
    cExportKey::ReleaseAllocator();
}

int cClassManager::ExportClassesNoSave(const char*)
{
    if (!m_stVar) m_stVar = CreateExportKeyList();
    if (!m_stFnc) m_stFnc = CreateExportKeyList();
    if (!m_exported)
    {
        cBaseClass::s_ExportStaticFunction(
            &GetInstanceFromScript,
            cExportKey::ExportFnc("GetInstance", 0, SCR_TYPE_VOID, -1, SCR_TYPE_INT, SCR_TYPE_ANY_CLASS, -1),
            0);
        m_exported = 1;
        cBaseClass temporary;
        cBaseClass::m_replicator.exportInf = temporary.ScrExport();
    }
    if (!m_repHash) m_repHash = cStrHash::Create(script::kClassNameBuckets);
    for (int i = 0; i < GetReplicatorCount(); ++i)
    {
        cClassReplicator* record = (*m_replicators)[i];
        if (!record) continue;
        if (!m_repHash->Get(record->className)) m_repHash->Add(record->className, i);
        if (!record->exportInf) ExportClassOf(record, i);
    }
    return 1;
}
