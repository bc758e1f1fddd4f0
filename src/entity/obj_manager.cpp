// cObjManager: the entity tables.
#include "quorblet/obj_manager.h"

#include "quorblet/entity_particles.h"
#include "quorblet/fx_manager.h"
#include "quorblet/obj_entity.h"

// Keeps entities in two slot tables, one for lasting and one for temporary ones, and tells each
// placed entity its slot and its manager. Adding by type name or class id creates the entity
// first, and the add calls end in PlaceEntity. Removals end in RemoveFromTable, which empties the
// slot and then releases or detaches the entity. A table's count is an upper limit for walking it,
// not a number of entities, since slots below it may be empty. Destruction releases whatever both
// tables still hold.
cObjManager::~cObjManager()
{
    DeleteAllObjects();
}

// Each entity is removed through the index it reports itself, so that index has to match its slot.
// The counts are set to 0 only after each walk, because the loops read them.
void cObjManager::DeleteAllObjects()
{
    cObjEntity::ResetReleasedCount();
    for (int i = 0; i < m_entities.Count(); ++i)
        if (cObjEntity* entity = m_entities.Slot(i)) RemoveEntity(entity, 1);
    m_entities.SetCount(0);
    for (int i = 0; i < m_temps.Count(); ++i)
        if (cObjEntity* entity = m_temps.Slot(i)) RemoveTempEntity(entity, 1);
    m_temps.SetCount(0);
}

// Returns the slot, or -1 for a null entity or a full table; the entity is then left untouched.
int cObjManager::PlaceEntity(cEntityTable& table, cObjManager* manager, cObjEntity* entity)
{
    if (!entity) return -1;
    const int slot = table.FreeSlot();
    if (slot < 0) return -1;
    table.Slot(slot) = entity;
    // Filling a hole leaves the count alone: with a count of 5, slot 2 keeps it at 5 and slot 5
    // makes it 6.
    if (slot == table.Count()) table.SetCount(slot + 1);
    entity->GetState().m_nIdx = int16_t(slot);
    entity->SetObjMgr(manager);
    // The effects ask the entity side which entities stop their particles.
    if (fxManager) fxManager->SetEntityStopsParticles(EntityStopsParticles);
    return slot;
}

int cObjManager::AddEntity(const char* type, int flag)
{
    return AddEntity(CreateEntity(type, flag));
}

int cObjManager::AddEntity(int classId, int flag)
{
    return AddEntity(CreateEntity(classId, flag));
}

int cObjManager::AddEntity(cObjEntity* entity)
{
    return PlaceEntity(m_entities, this, entity);
}

int cObjManager::AddTempEntity(cObjEntity* entity)
{
    return PlaceEntity(m_temps, this, entity);
}

int cObjManager::AddTempEntity(int classId)
{
    return AddTempEntity(CreateEntity(classId, 1));
}

int cObjManager::AddTempEntity(const char* type)
{
    return AddTempEntity(CreateEntity(type, 1));
}

int cObjManager::RemoveFromTable(cEntityTable& table, int index, int release)
{
    if (index < 0 || index >= cEntityTable::Capacity()) return 0;
    cObjEntity* entity = table.Slot(index);
    if (!entity) return 0;
    // The slot is emptied before the release, so code run by the release no longer finds the
    // entity here.
    table.Slot(index) = nullptr;
    if (release)
        entity->Release();
    else
    {
        // An entity that is not released lives on with the caller, so it must forget its slot and
        // manager.
        entity->GetState().m_nIdx = -1;
        entity->SetObjMgr(nullptr);
    }
    return 1;
}

int cObjManager::RemoveEntity(cObjEntity* entity, int release)
{
    return entity ? RemoveEntity(entity->GetObjIdx(), release) : 0;
}

int cObjManager::RemoveEntity(int index, int release)
{
    return RemoveFromTable(m_entities, index, release);
}

int cObjManager::RemoveTempEntity(cObjEntity* entity, int)
{
    return entity ? RemoveTempEntity(entity->GetObjIdx(), 1) : 0;
}

int cObjManager::RemoveTempEntity(int index, int release)
{
    if (index >= m_temps.Count()) return 0;
    if (!RemoveFromTable(m_temps, index, release)) return 0;
    // Only the last slot lowers the count, and only by one: with slots 0 to 4 filled, removing 3
    // and then 4 leaves a count of 4.
    if (index == m_temps.Count() - 1) m_temps.SetCount(index);
    return 1;
}

// Puts an entity in a chosen slot and releases the one already there. A null entity empties the
// slot, though the count may still grow to cover it.
void cObjManager::Set(int index, cObjEntity* entity)
{
    if (index < 0 || index >= cEntityTable::Capacity()) return;
    if (m_entities.Slot(index)) RemoveEntity(index, 1);
    if (m_entities.Count() <= index) m_entities.SetCount(index + 1);
    m_entities.Slot(index) = entity;
    if (!entity) return;
    entity->GetState().m_nIdx = int16_t(index);
    entity->SetObjMgr(this);
}

void cObjManager::SwapEntities(cEntityTable& table)
{
    // Index and manager pointer of the swapped entities are not rewritten here.
    m_entities.Swap(table);
}
