// A game entity class whose field table holds one member of every field code after the base
// entity's, registered as "field_entity" for as long as a test needs it.
#pragma once

#include "quorblet/debug_system.h"
#include "quorblet/entity_fields.h"
#include "quorblet/obj_entity.h"
#include "quorblet/physics_object.h"
#include "quorblet/script_fnc_handle.h"
#include "quorblet/script_object.h"

#include <cstdint>

namespace test
{
// Gives the save tests an entity class with a member for each kind of field. Save and Load run the
// base class first and then walk s_fields, so both meet the fields in the same order; EnumEntities
// uses the same table to list entities. A cFieldEntityClass has to be alive while such entities
// are loaded, since it registers the class. FieldCallback does nothing: only its address matters,
// to be saved and compared.
inline void FieldCallback(void*, void*) {}

class cFieldEntity : public cObjEntity
{
public:
    cFieldEntity() = default;
    ~cFieldEntity() override
    {
        // Released, not deleted, as others may hold references to it.
        if (owned16) owned16->Release();
        // Deletes whatever body the field holds, so a body owned by another entity must be taken
        // out of it first.
        delete body20;
        if (string14) cDebugSystem::SafeFree(string14);
        if (struct23) cDebugSystem::SafeFree(struct23);
    }
    cFieldEntity(const cFieldEntity&) = delete;
    cFieldEntity& operator=(const cFieldEntity&) = delete;

    const cEntityReplicator* GetReplicator() const override { return &s_record; }
    int Save(cByteStream& stream) override
    {
        // If the base part fails, && skips the fields and the result is 0.
        return cObjEntity::Save(stream) && SaveFields(stream, "cFieldEntity", this, s_fields, kFields);
    }
    int Load(cByteStream& stream) override
    {
        return cObjEntity::Load(stream) && LoadFields(stream, "cFieldEntity", this, s_fields, kFields);
    }
    void EnumEntities(tEntityList& list) override
    {
        cObjEntity::EnumEntities(list);
        EnumEntitiesA(list, this, s_fields, kFields);
    }
    static cObjEntity* Create() { return new cFieldEntity; }

    uint8_t byte0 = 0;
    int8_t char1 = 0;
    uint16_t word2 = 0;
    uint32_t dword3 = 0;
    uint8_t bool4 = 0;
    int16_t short5 = 0;
    int32_t int6 = 0;
    float float7 = 0;
    int64_t int64_8 = 0;
    int32_t bool9 = 0;
    double double10 = 0;
    tVect3 vect11 = nullVect;
    m3x3 m3x3_12 = i3x3;
    m4x4 m4x4_13 = i4x4;
    char* string14 = nullptr;
    cModel* model15 = nullptr;
    cObjEntity* owned16 = nullptr;
    cSafePtr ref17[2];
    tSafePtrArray refs18;
    cPhysicsObject* body20 = nullptr;
    cJoint* joint21 = nullptr;
    struct tPair
    {
        int32_t a, b;
    } struct22[2] = {};
    void* struct23 = nullptr;
    int shader24[2] = {-1, -1};
    int32_t script25[2] = {0, 0};
    cBaseClass* script26 = nullptr;
    cFncHandle* function27 = nullptr;

    // Must equal the number of records in the table, one for each field code.
    static constexpr int kFields = 28;
    static const tEntityVar s_fields[kFields];
    // Not const, because registering the class writes classId.
    static inline cEntityReplicator s_record = {
        "cFieldEntity",       sizeof(cObjEntity), "field_entity", -1, 0x7E59, &cObjEntity::m_classcObjEntity,
        &cFieldEntity::Create};
};

// Registers the class for as long as it lives.
class cFieldEntityClass
{
public:
    cFieldEntityClass()
    {
        cFieldEntity::s_record.classId = cObjManager::AddReplicator(&cFieldEntity::s_record);
    }
    ~cFieldEntityClass() { cObjManager::RemoveInstanceReplicators(cFieldEntity::s_record.moduleId); }
    cFieldEntityClass(const cFieldEntityClass&) = delete;
    cFieldEntityClass& operator=(const cFieldEntityClass&) = delete;
};
} // namespace test
