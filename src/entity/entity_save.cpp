// Saving and loading a manager's entities: the slot list, the records, and the load into a
// fresh table that replaces the manager's only when all of it read.
#include "quorblet/entity_save.h"

#include "entity_field_reader.h"
#include "entity_save_state.h"

#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"
#include "quorblet/entity_physics.h"
#include "quorblet/log_channels.h"
#include "quorblet/obj_entity.h"
#include "quorblet/shader_manager.h"

#include <string>

namespace
{
// Writes a manager's entities as a slot list of type names followed by their records, and reads
// them back in the same two passes. LoadEntities creates the slots' entities in a table of its own
// and lists them before reading records, so they hold the first reference numbers when owned
// entities come in. Commit swaps a fully checked table into the manager, while Discard releases a
// failed one. Body links, pending pointers and loaded shaders pass between the steps through the
// shared save state, whose lists are emptied at the end.
constexpr int kTypeNameBytes = 128;

int LoadFailed(int slot, const char* why)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_RUNTIME, "LoadEntities: entity %d: %s; nothing was loaded\n", slot,
                            why);
    return 0;
}

// Throws away what a failed load made; the entities must not reach the manager's live table.
void Discard(cEntityTable& table)
{
    // The manager's bodies stay the manager's: no discarded entity takes one down with it.
    for (const tEntitySaveState::tBodyLink& link : EntitySaveState().bodyLinks)
        if (*link.member == link.body) *link.member = nullptr;
    for (int i = 0; i < table.Count(); ++i)
        if (cObjEntity* entity = table.Slot(i))
        {
            table.Slot(i) = nullptr;
            // The entity loses its slot and its manager before the release, so its cleanup finds
            // neither.
            entity->SetObjMgr(nullptr);
            entity->Release();
        }
    table.SetCount(0);
    if (shaderManager)
        for (int shader : EntitySaveState().loadedShaders)
            shaderManager->DeleteShader(shader);
}

int CreateSlots(cByteStream& stream, cObjManager& manager, cEntityTable& table)
{
    cFieldReader in(stream, "entity table");
    in.SetField("slot list");
    int32_t count = 0;
    if (!in.Int(count)) return 0;
    // The count comes from the stream, so it is checked before the table takes it; 0 and the full
    // capacity are both accepted.
    if (count < 0 || count > cEntityTable::Capacity())
        return LoadFailed(-1, "a table size beyond 1024 slots");
    table.SetCount(count);
    for (int slot = 0; slot < count; ++slot)
    {
        bool present = false;
        std::string type;
        if (!in.Presence(present) || (present && !in.Name(type, kTypeNameBytes)))
            return LoadFailed(slot, "a damaged slot list");
        if (!present) continue;
        cObjEntity* entity = cObjManager::CreateEntity(type.c_str(), 0);
        if (!entity) return LoadFailed(slot, "an unknown entity type");
        // The entity goes into the table at once, so that a failure in a later slot leaves it
        // where Discard finds it.
        table.Slot(slot) = entity;
        entity->GetState().m_nIdx = int16_t(slot);
        entity->SetObjMgr(&manager);
    }
    return 1;
}

bool ChildListed(const cObjEntity& parent, int child)
{
    for (int i = 0; i < ENTITY_MAX_CHILDREN; ++i)
        if (parent.GetChildId(i) == child) return true;
    return false;
}

// Parents and children name each other, every slot at most once, and no chain loops.
const char* CheckAttachments(const cEntityTable& table, int slot)
{
    const cObjEntity& entity = *table.Get(slot);
    const int parent = entity.GetParentIdx();
    // A parent of -1 means none. Otherwise the link must hold from both ends, as a link known to
    // one side only could not be undone properly.
    if (parent != -1 && (!table.Get(parent) || !ChildListed(*table.Get(parent), slot)))
        return "a parent that does not list the entity";
    int children = 0;
    for (int i = 0; i < ENTITY_MAX_CHILDREN; ++i)
    {
        const int child = entity.GetChildId(i);
        if (child == -1) continue;
        const cObjEntity* attached = table.Get(child);
        if (!attached || attached->GetParentIdx() != slot) return "a child that does not name the entity";
        for (int j = 0; j < i; ++j)
            if (entity.GetChildId(j) == child) return "a child listed twice";
        ++children;
    }
    if (children != entity.GetChildCount()) return "a child count that differs from the child list";
    const cObjEntity* up = &entity;
    // A chain without a loop runs out within as many steps as there are slots. With 3 slots, the
    // chain 0, 1, 2 reaches null on the third step, while a loop still holds an entity after the
    // fourth. This relies on Get(-1) giving null.
    for (int depth = 0; up && depth <= table.Count(); ++depth)
        up = table.Get(up->GetParentIdx());
    return up ? "an attachment loop" : nullptr;
}

int LoadRecords(cByteStream& stream, cEntityTable& table)
{
    for (int slot = 0; slot < table.Count(); ++slot)
    {
        cObjEntity* entity = table.Slot(slot);
        // SaveEntities writes no record for an empty slot, so none is read.
        if (!entity) continue;
        if (!entity->Load(stream)) return LoadFailed(slot, "a damaged record");
        // The slot is where it lives now, whatever the record says.
        entity->GetState().m_nIdx = int16_t(slot);
    }
    // Attachments are checked in a second pass because a parent or child may sit in a later slot,
    // whose record must be read first.
    for (int slot = 0; slot < table.Count(); ++slot)
        if (table.Slot(slot))
            if (const char* why = CheckAttachments(table, slot)) return LoadFailed(slot, why);
    const std::vector<tEntitySaveState::tBodyLink>& links = EntitySaveState().bodyLinks;
    for (size_t i = 0; i < links.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (links[j].body == links[i].body)
                return LoadFailed(links[i].entity->GetObjIdx(), "a body claimed twice");
    return 1;
}

// The loaded entities take over the bodies of the physics manager they name.
void TakeOverBodies(cObjManager& manager)
{
    cEntityPhysics* physics = GetEntityPhysics();
    cPhysManager* physManager = manager.GetPhysManager();
    for (const tEntitySaveState::tBodyLink& link : EntitySaveState().bodyLinks)
    {
        // The manager still holds its old entities here, as the swap comes later. Whichever of
        // them has the body lets go of it before the new owner is set.
        for (int i = 0; i < manager.GetEntityCount(); ++i)
            if (cObjEntity* old = manager.Get(i); old && old->GetPhysicsObject() == link.body)
                old->ReleasePhysicsObject();
        physics->SetObjEntity(*physManager, link.index, link.entity);
        if (link.callback) physics->SetCallBack(*link.body, link.callback, link.entity, link.parameter);
        // Only the entity's main physics object is adopted; a body held in some other field gets
        // just its owner and callback.
        if (link.entity->GetPhysicsObject() == link.body) link.entity->AdoptPhysicsObject(link.body);
    }
}

void Commit(cObjManager& manager, cEntityTable& table)
{
    RelinkEntityReferences();
    TakeOverBodies(manager);
    // From here on the manager has the loaded entities and the table has the old ones.
    manager.SwapEntities(table);
    // The old entities leave the manager before they go, so that detaching touches none of the new.
    for (int i = 0; i < table.Count(); ++i)
        if (cObjEntity* old = table.Slot(i))
        {
            old->GetState().m_nIdx = -1;
            old->SetObjMgr(nullptr);
        }
    // Releasing waits for a second loop, so that no old entity goes while another still has its
    // manager.
    for (int i = 0; i < table.Count(); ++i)
        if (cObjEntity* old = table.Slot(i))
        {
            table.Slot(i) = nullptr;
            old->Release();
        }
    table.SetCount(0);
    // Linking comes last, when the new entities are in their slots and the old ones are gone.
    for (int i = 0; i < manager.GetEntityCount(); ++i)
        if (cObjEntity* entity = manager.Get(i)) entity->LinkToLevel();
}
} // namespace

int SaveEntities(cByteStream& stream, cObjManager& manager)
{
    const int count = manager.GetEntityCount();
    if (!stream.WriteInt32(count)) return 0;
    for (int slot = 0; slot < count; ++slot)
    {
        const cObjEntity* entity = manager.Get(slot);
        if (!stream.WriteInt32(entity ? 1 : 0) || (entity && !stream.WriteString(entity->GetEntityType(), 0)))
            return 0;
    }
    // BuildReferenceList takes the manager from the save state, so it must be set first. The list
    // in turn must be ready before any record, since references are written as positions in it.
    SetLoadSaveObjManager(&manager);
    BuildReferenceList();
    int written = 1;
    for (int slot = 0; slot < count && written; ++slot)
        if (cObjEntity* entity = manager.Get(slot)) written = entity->Save(stream);
    ClearReferenceList();
    return written;
}

int LoadEntities(cByteStream& stream, cObjManager& manager)
{
    cEntityTable table;
    SetLoadSaveObjManager(&manager);
    int loaded = CreateSlots(stream, manager, table);
    if (loaded)
    {
        // Only the slots' entities are listed here; those they own do not exist until their
        // records are read.
        BuildReferenceList(table.Slots(), table.Count(), 0);
        loaded = LoadRecords(stream, table);
    }
    if (loaded)
        Commit(manager, table);
    else
        Discard(table);
    // Both outcomes end here, and only after Commit or Discard, which still need the body links
    // and shaders.
    ClearReferenceList();
    return loaded;
}
