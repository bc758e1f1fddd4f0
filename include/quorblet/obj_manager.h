// cObjManager: owns the entities of a game in a table of 1024 slots (and a second table of
// temporary entities), each entity knowing its slot and its manager; holds the object physics
// manager that entities link their bodies to. The static registry of entity classes
// (cEntityReplicator, at most 256) lets level files, saved games and the network create entities
// by class id or entity type name ("base_entity" for cObjEntity), and drives the class-key
// export for the level editor.
#pragma once

#include "quorblet/class.h"

#include <cstdint>

class cObjEntity;
class cObjManager;
class cPhysManager;

struct cEntityReplicator
{
    const char* className;
    int objectSize;
    const char* entityType;
    int classId;
    uint32_t moduleId;
    const cEntityReplicator* base;
    cObjEntity* (*factory)();
};

constexpr int OBJMGR_MAX_REPLICATORS = 256;
constexpr int OBJMGR_TABLE_SIZE = 1024;

// One table of entity slots; the count is the highest used slot + 1.
class cEntityTable
{
public:
    cEntityTable();
    ~cEntityTable();
    cEntityTable(const cEntityTable&) = delete;
    cEntityTable& operator=(const cEntityTable&) = delete;

    int Count() const { return m_nCount; }
    void SetCount(int count) { m_nCount = count; }
    static constexpr int Capacity() { return OBJMGR_TABLE_SIZE; }
    // Below the count, else null.
    cObjEntity* Get(int index) const { return index >= 0 && index < m_nCount ? m_pSlots[index] : nullptr; }
    cObjEntity*& Slot(int index) { return m_pSlots[index]; }
    cObjEntity* const* Slots() const { return m_pSlots; }
    // The slot an entity goes to: the count while below the capacity, then the first gap; -1.
    int FreeSlot() const;
    void Swap(cEntityTable& other);

private:
    cObjEntity** m_pSlots;
    int m_nCount = 0;
};

class cObjManager : public cClass
{
public:
    cObjManager() = default;
    ~cObjManager() override;
    cObjManager(const cObjManager&) = delete;
    cObjManager& operator=(const cObjManager&) = delete;

    virtual void DeleteAllObjects();
    virtual int AddEntity(const char* type, int flag);
    virtual int AddEntity(int classId, int flag);
    // The slot the entity took, or -1 (null, or a full table without a gap).
    virtual int AddEntity(cObjEntity* entity);
    virtual int AddTempEntity(cObjEntity* entity);
    // The plain manager runs both sides; a network client is no server, a server no client.
    virtual int IsServer() const { return 1; }
    virtual int IsClient() const { return 1; }
    virtual int RemoveEntity(cObjEntity* entity, int release);
    virtual int RemoveEntity(int index, int release);
    // Always releases the entity, whatever the flag.
    virtual int RemoveTempEntity(cObjEntity* entity, int release);
    virtual int RemoveTempEntity(int index, int release);
    virtual void PrecacheModel(const char*) {}
    virtual uint16_t GetModelIndex(const char*) { return 2047; }
    virtual const char* GetModelName(int) { return nullptr; }
    virtual void PrecacheSound(const char*, int) {}
    virtual int16_t GetSoundIndex(const char*, int) { return -1; }

    int AddTempEntity(int classId);
    int AddTempEntity(const char* type);
    // Releases a present entity first; the count grows to cover the slot.
    void Set(int index, cObjEntity* entity);
    cObjEntity* Get(int index) const { return m_entities.Get(index); }
    cObjEntity* operator[](int index) const { return m_entities.Get(index); }
    cObjEntity* Get2(int index) const { return m_entities.Slots()[index]; }
    cObjEntity* GetTemp(int index) const { return m_temps.Get(index); }
    cObjEntity* GetTemp2(int index) const { return m_temps.Slots()[index]; }
    int GetEntityCount() const { return m_entities.Count(); }
    int GetTempEntityCount() const { return m_temps.Count(); }
    int GetEntityCapacity() const { return cEntityTable::Capacity(); }
    void DumpEntities() const {}
    void DumpTempEntities() const {}

    cPhysManager* GetPhysManager() const { return m_pPhysManager; }
    void SetPhysManager(cPhysManager* manager) { m_pPhysManager = manager; }

    // Takes over a table of loaded entities (already in their slots) and gives the old ones
    // to the caller in the same table.
    void SwapEntities(cEntityTable& table);

    // --- the class registry ---
    static int AddReplicator(cEntityReplicator* record);
    static void RemoveInstanceReplicators(uint32_t moduleId);
    static int GetClassIdByName(const char* entityType);
    static const cEntityReplicator* GetReplicatorByClassId(int classId);
    static int IsEntityTypeValid(const char* entityType) { return GetClassIdByName(entityType) >= 0; }
    static cObjEntity* CreateEntity(int classId, int flag);
    static cObjEntity* CreateEntity(int classId, int flag, int extra);
    static cObjEntity* CreateEntity(const char* entityType, int flag);
    static cObjEntity* CreateTempEntity(int classId) { return CreateEntity(classId, 1); }
    static cObjEntity* CreateTempEntity(const char* entityType) { return CreateEntity(entityType, 1); }
    static int GetDriverType() { return m_nDriverType; }
    static void SetDriverType(int type) { m_nDriverType = type; }
    static int GetReplicatorCount() { return m_nRepCount; }
    static void DumpClasses() {}
    // The class-key export for the level editor; 0 when the file cannot be opened.
    static int DumpClassesKeys(const char* fileName);

    static int m_nCurClassId;

private:
    static int PlaceEntity(cEntityTable& table, cObjManager* manager, cObjEntity* entity);
    static int RemoveFromTable(cEntityTable& table, int index, int release);

    cEntityTable m_entities;
    int m_nUnused = 0;
    cEntityTable m_temps;
    cPhysManager* m_pPhysManager = nullptr;

    static cEntityReplicator* m_pReplicators[OBJMGR_MAX_REPLICATORS];
    static int m_nRepCount;
    static int m_nDriverType;
};
