// What model parts use of the game entity that owns their model: the entity's model, its object
// manager (server or network client), its property bits and its reference count, and the entity
// references of a game save, by which links between parts of different models are written and
// restored once every entity is loaded.
#pragma once

#include <cstdint>

class cModel;

// The object manager of an entity.
class cObjManager
{
public:
    virtual ~cObjManager() = default;
    // 0 on a network client.
    virtual int IsServer() const = 0;
};

class cObjEntity
{
public:
    virtual ~cObjEntity() = default;
    // Null when the entity has no model.
    virtual cModel* GetModel() const = 0;
    // Null when the entity belongs to no manager.
    virtual cObjManager* GetObjMgr() const = 0;
    // 1 when all the bits are set.
    virtual int TestProps(uint32_t bits) const = 0;
    virtual void InternalAddRef() = 0;
    virtual void InternalRelease() = 0;
};

// Entity property: client-side parts run a plain body state machine.
constexpr uint32_t ENTITY_PROP_CLIENT_BODY = 0x2000;

// A counted reference to an entity. While a game save is read it may hold the entity's reference
// number instead, until the save's loader relinks it.
class cSafePtr
{
public:
    cSafePtr() = default;
    explicit cSafePtr(cObjEntity* entity) { Set(entity); }
    cSafePtr(const cSafePtr& other) : m_nReference(other.m_nReference) { Set(other.m_pEntity); }
    cSafePtr& operator=(const cSafePtr& other)
    {
        if (this != &other)
        {
            Set(other.m_pEntity);
            m_nReference = other.m_nReference;
        }
        return *this;
    }
    ~cSafePtr() { Set(nullptr); }

    void Set(cObjEntity* entity)
    {
        if (entity) entity->InternalAddRef();
        if (m_pEntity) m_pEntity->InternalRelease();
        m_pEntity = entity;
        m_nReference = -1;
    }
    cObjEntity* Get() const { return m_pEntity; }
    // A reference number waiting for its entity (the entity reference is dropped).
    void SetReference(int reference)
    {
        Set(nullptr);
        m_nReference = reference;
    }
    int GetReference() const { return m_nReference; }

private:
    cObjEntity* m_pEntity = nullptr;
    int m_nReference = -1;
};

// The entity references of the game save being written or read.
class cEntityReferences
{
public:
    virtual ~cEntityReferences() = default;
    // The number under which the entity is written in the save being built.
    virtual int FindEntityReference(const cSafePtr* pointer) = 0;
    // A pointer holding a reference number, to be given its entity once every entity is loaded.
    virtual void AddEntityPtr4Relink(cSafePtr* pointer) = 0;
};

// The save system installs its references for the time of a save or load (null: none).
void SetEntityReferences(cEntityReferences* references);
// -1 without references installed.
int FindEntityReference(const cSafePtr* pointer);
// Nothing without references installed.
void AddEntityPtr4Relink(cSafePtr* pointer);
