// The reference list of an entity save or load: entities numbered the same way on both sides,
// pointers relinked once every entity is loaded.
#include "entity_save_state.h"

#include "quorblet/obj_entity.h"

#include <algorithm>

namespace
{
// Answers the model parts' reference questions from the list in progress.
class cFieldReferences : public cEntityReferences
{
public:
    int FindEntityReference(const cSafePtr* pointer) override
    {
        const cObjEntity* entity = pointer ? pointer->Get() : nullptr;
        if (!entity) return -1;
        const tEntityList& list = EntitySaveState().references;
        const auto found = std::find(list.begin(), list.end(), entity);
        return found == list.end() ? -1 : static_cast<int>(found - list.begin());
    }
    void AddEntityPtr4Relink(cSafePtr* pointer) override
    {
        std::vector<cSafePtr*>& relink = EntitySaveState().relink;
        if (std::find(relink.begin(), relink.end(), pointer) == relink.end()) relink.push_back(pointer);
    }
};

cFieldReferences g_references;
} // namespace

tEntitySaveState& EntitySaveState()
{
    static tEntitySaveState state;
    return state;
}

void SetLoadSaveObjManager(cObjManager* manager)
{
    EntitySaveState().manager = manager;
}

void BuildReferenceList(cObjEntity* const* slots, int count, int withOwned)
{
    tEntitySaveState& state = EntitySaveState();
    state.references.clear();
    state.relink.clear();
    state.callbacks.clear();
    SetEntityReferences(&g_references);
    for (int i = 0; i < count; ++i)
        if (slots[i]) state.references.push_back(slots[i]);
    // Owned entities follow the table in the order they are written; a load numbers them as it
    // creates them. The walk also lists the callbacks.
    tEntityList walked = state.references;
    for (int i = 0; i < count; ++i)
        if (slots[i]) slots[i]->EnumEntities(walked);
    if (withOwned) state.references = std::move(walked);
}

void BuildReferenceList()
{
    cObjManager* manager = EntitySaveState().manager;
    if (!manager) return;
    tEntityList slots(size_t(manager->GetEntityCount()));
    for (int i = 0; i < manager->GetEntityCount(); ++i)
        slots[size_t(i)] = manager->Get(i);
    BuildReferenceList(slots.data(), int(slots.size()), 1);
}

void RelinkEntityReferences()
{
    tEntitySaveState& state = EntitySaveState();
    for (cSafePtr* pointer : state.relink)
    {
        const int reference = pointer->GetReference();
        const bool listed = reference >= 0 && size_t(reference) < state.references.size();
        pointer->Set(listed ? state.references[size_t(reference)] : nullptr);
    }
    state.relink.clear();
}

void ClearReferenceList()
{
    tEntitySaveState& state = EntitySaveState();
    state.references.clear();
    state.relink.clear();
    state.callbacks.clear();
    state.bodyLinks.clear();
    state.loadedShaders.clear();
    SetEntityReferences(nullptr);
}

const std::vector<const void*>& GetCallbackList()
{
    return EntitySaveState().callbacks;
}
