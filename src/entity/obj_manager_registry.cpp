// The entity class registry: records by class id and entity type name, and the factories.
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/obj_entity.h"
#include "quorblet/obj_manager.h"

#include <cstring>

// Keeps class records in a fixed array where the slot number is the class id, and creates entities
// through them. Creation by type name finds the id first and then goes on to creation by id, which
// calls the record's factory. Records can be dropped together by module id, which leaves empty
// slots for later records to take. The lookups therefore have to cope with null slots anywhere in
// the array.
cEntityReplicator* cObjManager::m_pReplicators[OBJMGR_MAX_REPLICATORS] = {};
int cObjManager::m_nRepCount = 0;
int cObjManager::m_nDriverType = 0;
int cObjManager::m_nCurClassId = 0;

namespace
{
// cObjEntity registers with its keys when the library loads.
const int g_baseEntityClass = []
{
    cEntityReplicator& record = cObjEntity::m_classcObjEntity;
    record.classId = cObjManager::AddReplicator(&record);
    record.moduleId = uint32_t(cDebugSystem::GetModuleId());
    return record.classId;
}();
} // namespace

// Takes the lowest empty slot and returns it as the class id, or -1 when the array is full. A
// record added twice gets two slots.
int cObjManager::AddReplicator(cEntityReplicator* record)
{
    for (int slot = 0; slot < OBJMGR_MAX_REPLICATORS; ++slot)
    {
        if (m_pReplicators[slot]) continue;
        m_pReplicators[slot] = record;
        ++m_nRepCount;
        return slot;
    }
    return -1;
}

void cObjManager::RemoveInstanceReplicators(uint32_t moduleId)
{
    // The loop variable is a reference to the slot, so setting it to null empties the array entry.
    // The other records are not moved up, because that would change their class ids.
    for (cEntityReplicator*& record : m_pReplicators)
        if (record && record->moduleId == moduleId)
        {
            record = nullptr;
            --m_nRepCount;
        }
}

// If two records share a type name, the one in the lower slot is found.
int cObjManager::GetClassIdByName(const char* entityType)
{
    if (!entityType) return -1;
    for (int slot = 0; slot < OBJMGR_MAX_REPLICATORS; ++slot)
        if (m_pReplicators[slot] && std::strcmp(m_pReplicators[slot]->entityType, entityType) == 0)
            return slot;
    return -1;
}

const cEntityReplicator* cObjManager::GetReplicatorByClassId(int classId)
{
    return classId >= 0 && classId < OBJMGR_MAX_REPLICATORS ? m_pReplicators[classId] : nullptr;
}

cObjEntity* cObjManager::CreateEntity(int classId, int)
{
    const cEntityReplicator* record = GetReplicatorByClassId(classId);
    if (!record)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_RUNTIME, "CreateObject: Unknown class id %d\n", classId);
        return nullptr;
    }
    // A record without a factory gives null, with nothing logged.
    return record->factory ? record->factory() : nullptr;
}

cObjEntity* cObjManager::CreateEntity(int classId, int flag, int)
{
    return CreateEntity(classId, flag);
}

cObjEntity* cObjManager::CreateEntity(const char* entityType, int flag)
{
    const int classId = GetClassIdByName(entityType);
    if (classId < 0)
        cDebugSystem::SendToLog(LOG_CHANNEL_RUNTIME, "CreateObject: Unknown entity type '%s'\n",
                                entityType ? entityType : "");
    // An unknown name arrives here as -1, which the lookup by id refuses, so it logs a second
    // message and returns null.
    return CreateEntity(classId, flag);
}
