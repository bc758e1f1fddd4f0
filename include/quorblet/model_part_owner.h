// What model parts use of the game entities that own models besides the entity itself: counted
// entity pointers and the entity references of a game save, by which links between parts of
// different models are written and restored once every entity is loaded.
#pragma once

#include "quorblet/obj_entity.h"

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
