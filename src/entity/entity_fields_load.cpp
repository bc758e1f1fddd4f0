// LoadFields: reading an entity's members back through its field table. A damaged field fails
// the load; what it already read into the object is the object's own to free (the loader works
// on fresh entities and throws them away), and what it would change outside (bodies of the
// physics manager) is only noted, for the loader to apply once every entity has loaded.
#include "entity_field_reader.h"
#include "entity_field_sizes.h"
#include "entity_save_state.h"
#include "entity_text.h"

#include "quorblet/class_manager.h"
#include "quorblet/entity_physics.h"
#include "quorblet/model_manager.h"
#include "quorblet/obj_entity.h"
#include "quorblet/script_fnc_handle.h"
#include "quorblet/shader_manager.h"

namespace
{
// Walks a field table and reads each member from the stream in the format of its type code.
// LoadFields makes one cFieldReader and hands each entry to LoadElements, which picks the reader
// for the type. The stream position is the only guide to where the next field starts, so a reader
// must consume its whole record even when it cannot use the value. Entity references, manager
// bodies and newly loaded shaders are also noted in shared lists for later steps.
constexpr int kOwnedNameBytes = 128;
constexpr int kFunctionNameBytes = 256;

int LoadString(cFieldReader& in, char*& member)
{
    std::string text;
    bool present = false;
    if (!in.Text(text, present)) return 0;
    // The old text is freed after the read has succeeded, so a damaged string leaves the member as
    // it was.
    FreeEntityBlock(member);
    member = present ? CopyEntityText(text.c_str()) : nullptr;
    return 1;
}

int LoadModel(cFieldReader& in, cObjEntity* owner, cModel*& member)
{
    bool present = false;
    if (!in.Presence(present)) return 0;
    member = nullptr;
    if (!present) return 1;
    std::string name;
    bool named = false;
    if (!in.Text(name, named)) return 0;
    if (name.empty()) return 1;
    cModel* model = modelManager ? modelManager->GetModel(name.c_str(), 0) : nullptr;
    // The model's record has no length: a model that cannot be made cannot be skipped.
    if (!model) return in.Fail("a model the model cache cannot make");
    model->SetSavedOwner(owner);
    // Stored before GameLoad, so that after a damaged record the entity still holds the model and
    // can free it.
    member = model;
    if (model->GameLoad(in.Stream())) return 1;
    return in.Fail("a damaged model record");
}

int LoadOwnedEntity(cFieldReader& in, cObjEntity*& member)
{
    bool present = false;
    if (!in.Presence(present)) return 0;
    std::string name;
    if (present && !in.Name(name, kOwnedNameBytes)) return 0;
    if (member) member->Release();
    member = nullptr;
    // An absent entity and an empty name both end here with a null member.
    if (name.empty()) return 1;
    cObjEntity* entity = cObjManager::CreateEntity(name.c_str(), 0);
    if (!entity) return in.Fail("an owned entity of an unknown class");
    // Listed before its own Load, so entities that it loads in turn through this method get later
    // places in the reference list.
    EntitySaveState().references.push_back(entity);
    // Set before Load, so a failure leaves the new entity reachable from its owner.
    member = entity;
    return entity->Load(in.Stream()) ? 1 : in.Fail("a damaged owned entity");
}

int LoadReference(cFieldReader& in, cSafePtr& pointer)
{
    int32_t reference = -1;
    if (!in.Reference(reference)) return 0;
    // The pointer holds just the saved number for now; the relink step turns it into an entity.
    pointer.SetReference(reference);
    AddEntityPtr4Relink(&pointer);
    return 1;
}

int LoadReferenceArray(cFieldReader& in, tSafePtrArray& array)
{
    int32_t count = 0;
    if (!in.Count(count)) return 0;
    // All the numbers are read before the array is touched, so damage halfway leaves the old
    // contents in place.
    std::vector<int32_t> references(size_t(count), -1);
    for (int32_t& reference : references)
        if (!in.Reference(reference)) return 0;
    array.clear();
    array.resize(size_t(count));
    // The addresses of the elements are handed out here, so this must follow the resize, which can
    // move them.
    for (size_t i = 0; i < array.size(); ++i)
    {
        array[i].SetReference(references[i]);
        AddEntityPtr4Relink(&array[i]);
    }
    return 1;
}

cPhysManager* PhysManagerOf(cObjEntity* owner)
{
    cObjManager* manager = owner->GetObjMgr();
    return manager ? manager->GetPhysManager() : nullptr;
}

// A body of the physics manager: the entity takes it over only once the whole load succeeds.
cPhysicsObject* ManagedBody(cFieldReader& in, cObjEntity* owner, int32_t index, cPhysicsObject*& member)
{
    cPhysManager* physManager = PhysManagerOf(owner);
    cPhysicsObject* body = physManager ? GetEntityPhysics()->GetObjectA(*physManager, index) : nullptr;
    if (!body)
    {
        in.Fail("a body index the physics manager does not hold");
        return nullptr;
    }
    // The callback and parameter start empty; LoadBody fills them in once it has read them.
    EntitySaveState().bodyLinks.push_back({owner, index, body, &member, nullptr, 0});
    return body;
}

void PlaceBody(cObjEntity* owner, cPhysicsObject*& member, cPhysicsObject* body, bool managed)
{
    if (!owner->IsPhysicsSlot(&member))
        member = body;
    else if (managed)
        owner->SetPhysicsObject(body);
    else
        owner->AdoptPhysicsObject(body);
}

// Reads a presence word, the index, the managed byte, a body record if the body is not managed,
// then the callback position and parameter. The index matters for managed bodies alone, but it is
// read for both kinds to keep the stream in step.
int LoadBody(cFieldReader& in, cObjEntity* owner, cPhysicsObject*& member)
{
    if (member) owner->DestroyPhysModel();
    member = nullptr;
    bool present = false;
    if (!in.Presence(present)) return 0;
    if (!present) return 1;
    cEntityPhysics* physics = GetEntityPhysics();
    if (!physics) return in.Fail("a body but no object physics to make it");
    int32_t index = -1;
    uint8_t managed = 0;
    if (!in.Int(index) || !in.Byte(managed)) return 0;
    if (managed > 1) return in.Fail("a body kind that is neither 0 nor 1");
    cPhysicsObject* body = managed ? ManagedBody(in, owner, index, member) : physics->LoadBody(in.Stream());
    // ManagedBody has already logged its failure, so that case returns a plain 0.
    if (!body) return managed ? 0 : in.Fail("a damaged body record");
    PlaceBody(owner, member, body, managed);
    if (!managed) physics->SetEntity(*body, owner);
    int32_t position = -1;
    int32_t parameter = 0;
    if (!in.Int(position) || !in.Int(parameter)) return 0;
    const std::vector<const void*>& callbacks = GetCallbackList();
    // A position outside the callback list means no callback, not damage. Both words have been
    // read by now, so the next field starts in the right place.
    if (position < 0 || size_t(position) >= callbacks.size()) return 1;
    const auto callback = reinterpret_cast<tPhysCallBack>(const_cast<void*>(callbacks[size_t(position)]));
    if (!managed)
        physics->SetCallBack(*body, callback, owner, parameter);
    else
    {
        // A body of the manager changes only once the whole load succeeds.
        EntitySaveState().bodyLinks.back().callback = callback;
        // back() is the link that ManagedBody added during this call; adding another link in
        // between would send these values to the wrong body.
        EntitySaveState().bodyLinks.back().parameter = parameter;
    }
    return 1;
}

int LoadJoint(cFieldReader& in, cObjEntity* owner, cJoint*& member)
{
    int32_t index = -1;
    if (!in.Int(index)) return 0;
    member = nullptr;
    cPhysManager* physManager = PhysManagerOf(owner);
    // An index of -1 means no joint. Without a physics manager or object physics the member also
    // stays null and the load goes on.
    if (index == -1 || !physManager || !GetEntityPhysics()) return 1;
    member = GetEntityPhysics()->GetJoint(*physManager, index);
    return member ? 1 : in.Fail("a joint index the physics manager does not hold");
}

int LoadStructPointer(cFieldReader& in, const tEntityVar& var, void*& member)
{
    bool present = false;
    if (!in.Presence(present)) return 0;
    FreeEntityBlock(member);
    if (!present) return 1;
    // The block belongs to the member before it is filled, so the entity can free it if the read
    // fails.
    member = cDebugSystem::SafeMalloc(var.ElementSize());
    return in.Bytes(member, var.ElementSize());
}

int LoadShader(cFieldReader& in, int& member)
{
    std::string name;
    bool present = false;
    if (!in.Text(name, present)) return 0;
    member = -1;
    if (!present || !shaderManager) return 1;
    member = shaderManager->GetShaderIndex(name.c_str());
    // A shader that was already there is used as it is; just those loaded here are noted in
    // loadedShaders.
    if (member != -1) return 1;
    member = shaderManager->LoadShader(name.c_str());
    if (member != -1) EntitySaveState().loadedShaders.push_back(member);
    // A shader that cannot be loaded leaves -1 and does not fail the load: its record is only a
    // name, already read, so nothing is left to skip.
    return 1;
}

// Maps an index from the save to the class manager's current one, or gives -1 when there is no
// class manager.
int NewScriptIndex(int32_t saved)
{
    return g_pClassManager ? g_pClassManager->GetNewIdx(saved) : -1;
}

int LoadScriptObject(cFieldReader& in, cBaseClass*& member)
{
    int32_t saved = -1;
    if (!in.Int(saved)) return 0;
    // A saved -1, a missing class manager or an unknown record gives a null member rather than a
    // failed load.
    cObjRecord* record =
        saved != -1 && g_pClassManager ? g_pClassManager->GetObjectA(NewScriptIndex(saved)) : nullptr;
    member = record ? g_pClassManager->TakeObject(record) : nullptr;
    return 1;
}

int LoadFunctionHandle(cFieldReader& in, cFncHandle*& member)
{
    bool present = false;
    if (!in.Presence(present)) return 0;
    std::string name;
    int32_t index = -1;
    // Name and index are read even without a class manager, since the next field follows them.
    if (present && (!in.Name(name, kFunctionNameBytes) || !in.Int(index))) return 0;
    if (member) cFncHandle::Destroy(member);
    member = present && g_pClassManager ? g_pClassManager->GetFunctionHandle(name.c_str(), index) : nullptr;
    return 1;
}

int LoadScriptIndexes(cFieldReader& in, int count, int32_t* member)
{
    // The saved indexes land in the member first and are then translated in place: a count of 3
    // reads 12 bytes.
    if (!in.Bytes(member, count * 4)) return 0;
    for (int i = 0; i < count; ++i)
        member[i] = NewScriptIndex(member[i]);
    return 1;
}

template <class T, class F> int LoadEach(int count, void* member, F load)
{
    // Stops at the first failure; the elements before it keep their loaded values.
    for (int i = 0; i < count; ++i)
        if (!load(static_cast<T*>(member)[i])) return 0;
    return 1;
}

int LoadElements(cFieldReader& in, cObjEntity* owner, const tEntityVar& var, void* member)
{
    const int count = int(var.count);
    switch (var.type)
    {
    case EV_STRING:
        return LoadString(in, *static_cast<char**>(member));
    case EV_MODEL:
        return LoadEach<cModel*>(count, member, [&](cModel*& model) { return LoadModel(in, owner, model); });
    case EV_OWNED_ENTITY:
        return LoadEach<cObjEntity*>(count, member,
                                     [&](cObjEntity*& entity) { return LoadOwnedEntity(in, entity); });
    case EV_SAFE_PTR:
        return LoadEach<cSafePtr>(count, member,
                                  [&](cSafePtr& pointer) { return LoadReference(in, pointer); });
    case EV_SAFE_PTR_ARRAY:
        return LoadReferenceArray(in, *static_cast<tSafePtrArray*>(member));
    case EV_CALLBACK:
        // Reads nothing for this type, so the save must hold no bytes for it.
        return 1;
    case EV_PHYSICS:
        return LoadBody(in, owner, *static_cast<cPhysicsObject**>(member));
    case EV_JOINT:
        return LoadJoint(in, owner, *static_cast<cJoint**>(member));
    case EV_STRUCT_PTR:
        return LoadStructPointer(in, var, *static_cast<void**>(member));
    case EV_SHADER:
        return LoadEach<int>(count, member, [&](int& shader) { return LoadShader(in, shader); });
    case EV_SCRIPT_INDEX:
        return LoadScriptIndexes(in, count, static_cast<int32_t*>(member));
    case EV_SCRIPT_OBJECT:
        return LoadScriptObject(in, *static_cast<cBaseClass**>(member));
    case EV_SCRIPT_FUNCTION:
        return LoadFunctionHandle(in, *static_cast<cFncHandle**>(member));
    default:
        // Plain values are copied raw as one block: two EV_VECT3 elements are 24 bytes. A code
        // without a known size gives 0 and reads nothing.
        return in.Bytes(member, PlainFieldSize(var) * count);
    }
}
} // namespace

// The table must list the fields in the order in which they were saved, because no field names are
// read to match them. The object must be a cObjEntity, since the model, body and joint readers use
// it as their owner. The first field that fails ends the load with 0, and the fields before it
// stay loaded.
int LoadFields(cByteStream& stream, const char* className, void* object, const tEntityVar* table, int count)
{
    cFieldReader in(stream, className);
    cObjEntity* owner = static_cast<cObjEntity*>(object);
    for (int i = 0; i < count; ++i)
    {
        in.SetField(table[i]);
        if (!LoadElements(in, owner, table[i], FieldAddress(object, table[i]))) return 0;
    }
    return 1;
}
