// cObjEntity in a game save: its field table, Save, Load and the entities it refers to.
#include "quorblet/byte_stream.h"
#include "quorblet/entity_fields.h"
#include "quorblet/model_mesh.h"
#include "quorblet/obj_entity.h"

// Entities are not standard-layout; their members still sit at fixed offsets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const tEntityVar cObjEntity::m_saveData[] = {
    EntityVar(EV_STRUCT, offsetof(cObjEntity, m_state), 1, "m_state", sizeof(tEntityStateDescriptor)),
    EntityVar(EV_DWORD, offsetof(cObjEntity, m_nFlags), 1, "m_nFlags"),
    EntityVar(EV_WORD, offsetof(cObjEntity, m_nProps), 1, "m_nProps"),
    EntityVar(EV_STRUCT, offsetof(cObjEntity, m_bound), 1, "m_bound", sizeof(tAABB)),
    EntityVar(EV_BOOL32, offsetof(cObjEntity, m_bAABBUpdated), 1, "m_bAABBUpdated"),
    EntityVar(EV_STRING, offsetof(cObjEntity, m_szModelName), 1, "m_szModelName"),
    EntityVar(EV_MODEL, offsetof(cObjEntity, m_pModel), 1, "m_pModel"),
    EntityVar(EV_VECT3, offsetof(cObjEntity, m_vPos), 1, "m_vPos"),
    EntityVar(EV_VECT3, offsetof(cObjEntity, m_vAngle), 1, "m_vAngle"),
    EntityVar(EV_PHYSICS, offsetof(cObjEntity, m_pPhysics), 1, "m_pPhysics"),
    EntityVar(EV_INT, offsetof(cObjEntity, m_leafLinks.words[0]), 1, "m_leafLinks.words[0]"),
    EntityVar(EV_INT, offsetof(cObjEntity, m_leafLinks.words[4]), 1, "m_leafLinks.words[4]"),
    EntityVar(EV_STRUCT, offsetof(cObjEntity, m_leafLinks.linkBound), 1, "m_leafLinks.linkBound",
              sizeof(tAABB)),
    EntityVar(EV_STRUCT, offsetof(cObjEntity, m_leafLinks.lastBound), 1, "m_leafLinks.lastBound",
              6 * sizeof(float)),
    EntityVar(EV_INT, offsetof(cObjEntity, m_leafLinks.state[0]), 1, "m_leafLinks.state[0]"),
    EntityVar(EV_BOOL32, offsetof(cObjEntity, m_leafLinks.state[1]), 1, "m_leafLinks.state[1]"),
    EntityVar(EV_SHORT, offsetof(cObjEntity, m_nChildIds), ENTITY_MAX_CHILDREN, "m_nChildIds"),
    EntityVar(EV_INT, offsetof(cObjEntity, m_nChildCount), 1, "m_nChildCount"),
};
#pragma GCC diagnostic pop
const int cObjEntity::m_nSaveData = int(sizeof(m_saveData) / sizeof(m_saveData[0]));
// Save, Load and EnumEntities all walk this one table, so a row added or dropped changes all three
// at once. The count of 18 stops the build until whoever edits the table confirms the new size
// here.
static_assert(sizeof(cObjEntity::m_saveData) / sizeof(tEntityVar) == 18);

// Writes the table's fields, then one byte with the number of lights. That byte is written even
// when there are none, because Load reads it every time. Returns 0 as soon as the fields fail,
// otherwise the result of the byte write.
int cObjEntity::Save(cByteStream& stream)
{
    if (!SaveFields(stream, GetClassType(), this, m_saveData, m_nSaveData)) return 0;
    // The light handles themselves are not saved, only how many the model has. Without handles,
    // without a model, or with a model that is not a cModelMesh, the pointer is null and the count
    // is 0.
    const cModelMesh* mesh = m_pLightHandles ? dynamic_cast<const cModelMesh*>(m_pModel) : nullptr;
    return stream.WriteByte(uint8_t(mesh ? mesh->GetLightCount() : 0));
}

// Reads in the order Save wrote. A return of 0 can leave the entity partly loaded, since the
// fields are written straight into it before the light byte is read.
int cObjEntity::Load(cByteStream& stream)
{
    if (!LoadFields(stream, GetClassType(), this, m_saveData, m_nSaveData)) return 0;
    // The handles held until now belong to the state before the load, so they go before the new
    // ones are allocated. A failed field load returns above this and does not reach them.
    FreeLightHandles();
    uint8_t lights = 0;
    if (!stream.Read(&lights, 1)) return 0;
    AllocLightHandles(lights);
    return 1;
}

void cObjEntity::EnumEntities(tEntityList& list)
{
    EnumEntitiesA(list, this, m_saveData, m_nSaveData);
}
