// SaveFields: writing an entity's members through its field table, and listing the entities
// and callbacks a save refers to.
#include "entity_field_sizes.h"
#include "entity_save_state.h"

#include "quorblet/byte_stream.h"
#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/entity_physics.h"
#include "quorblet/log_channels.h"
#include "quorblet/model.h"
#include "quorblet/obj_entity.h"
#include "quorblet/script_fnc_handle.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

#include <algorithm>
#include <cstring>

namespace
{
// Writes an object's members to a byte stream as its field table describes them, and gathers the
// entities and callbacks such a write refers to by position. SaveFields walks the table, and
// SaveElements picks a form by field type: plain bytes, a text, a presence mark followed by
// contents, or an index. Indices of safe pointers and callbacks come from lists in the shared save
// state, which EnumEntitiesA helps to fill, so those lists must be complete before the first field
// is written. A zero from a writing helper means failure and ends the whole table.
int WriteText(cByteStream& stream, const char* text)
{
    // Null becomes length 0 and an empty text length 1, since the terminator is counted, so the
    // two stay distinct. "abc" gives 4 and then four bytes.
    if (!text) return stream.WriteInt32(0);
    const int32_t length = int32_t(std::strlen(text) + 1);
    return stream.WriteInt32(length) && stream.Write(text, length);
}

int WritePresence(cByteStream& stream, const void* pointer)
{
    return stream.WriteInt32(pointer ? kFieldPresent : kFieldAbsent);
}

int SaveModel(cByteStream& stream, cModel* model)
{
    if (!WritePresence(stream, model)) return 0;
    if (!model) return 1;
    // A present model without a name is written as the mark and an empty text; its own state
    // follows only after a real name.
    const char* name = model->GetName() ? model->GetName() : "";
    if (!WriteText(stream, name)) return 0;
    return *name ? model->GameSave(stream) : 1;
}

int SaveOwnedEntity(cByteStream& stream, cObjEntity* entity)
{
    // The type name goes before the record, so a reader knows what to create before it reads the
    // contents. A null pointer leaves only the absent mark.
    return WritePresence(stream, entity) &&
           (!entity || (stream.WriteString(entity->GetEntityType(), 0) && entity->Save(stream)));
}

int CallbackPosition(tPhysCallBack callback)
{
    const std::vector<const void*>& list = GetCallbackList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == reinterpret_cast<const void*>(callback)) return int(i);
    return -1;
}

int SaveBody(cByteStream& stream, cPhysicsObject* body, const char* className, const char* field)
{
    if (!WritePresence(stream, body)) return 0;
    if (!body) return 1;
    cEntityPhysics* physics = GetEntityPhysics();
    if (!physics)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_RUNTIME,
                                "SaveFields: '%s' field '%s': a body but no object physics\n", className,
                                field);
        return 0;
    }
    // A body that has a manager is written as its index and the byte 1. One without gets the byte
    // 0 and then its own state.
    const bool managed = physics->GetManager(*body) != nullptr;
    int parameter = 0;
    const tPhysCallBack callback = physics->GetCallBack(*body, parameter);
    // No callback and a callback that is not in the list both come out as -1; the parameter is
    // written in either case.
    return stream.WriteInt32(physics->GetIndex(*body)) && stream.WriteByte(managed ? 1 : 0) &&
           (managed || physics->SaveBody(stream, *body)) &&
           stream.WriteInt32(callback ? CallbackPosition(callback) : -1) && stream.WriteInt32(parameter);
}

int JointIndex(cObjEntity* owner, const cJoint* joint)
{
    cObjManager* manager = owner->GetObjMgr();
    cPhysManager* physManager = manager ? manager->GetPhysManager() : nullptr;
    cEntityPhysics* physics = GetEntityPhysics();
    // The result is -1 for a null joint, and also when the owner has no manager, the manager has
    // no physics manager or no object physics is installed.
    return joint && physManager && physics ? physics->GetJointIndex(*physManager, joint) : -1;
}

const char* ShaderName(int index)
{
    const cShader* shader = index >= 0 && shaderManager ? shaderManager->GetShader(index) : nullptr;
    return shader ? shader->GetName() : nullptr;
}

int ScriptObjectIndex(cBaseClass* object)
{
    if (!object || !g_pClassManager) return -1;
    for (int i = 0; i < g_pClassManager->GetObjectCount(); ++i)
    {
        cObjRecord* record = g_pClassManager->GetObjectA(i);
        // Objects are compared through their records, and the first match gives the index.
        if (record && g_pClassManager->TakeObject(record) == object) return i;
    }
    return -1;
}

int SaveFunctionHandle(cByteStream& stream, const cFncHandle* handle)
{
    return WritePresence(stream, handle) &&
           (!handle || (stream.WriteString(handle->name ? handle->name : "", 0) &&
                        stream.WriteInt32(handle->classIndex)));
}

int SaveElements(cByteStream& stream, const char* className, cObjEntity* owner, const tEntityVar& var,
                 void* member)
{
    const int count = int(var.count);
    switch (var.type)
    {
    case EV_STRING:
        return WriteText(stream, *static_cast<char**>(member));
    case EV_MODEL:
        for (int i = 0; i < count; ++i)
            if (!SaveModel(stream, static_cast<cModel**>(member)[i])) return 0;
        return 1;
    case EV_OWNED_ENTITY:
        for (int i = 0; i < count; ++i)
            if (!SaveOwnedEntity(stream, static_cast<cObjEntity**>(member)[i])) return 0;
        return 1;
    case EV_SAFE_PTR:
        // The position in the reference list is written, or -1 when the pointer is empty or its
        // entity is not listed.
        for (int i = 0; i < count; ++i)
            if (!stream.WriteInt32(FindEntityReference(&static_cast<cSafePtr*>(member)[i]))) return 0;
        return 1;
    case EV_SAFE_PTR_ARRAY:
    {
        const tSafePtrArray& array = *static_cast<tSafePtrArray*>(member);
        // The array's length is not in the table, so it goes ahead of the references.
        if (!stream.WriteInt32(int32_t(array.size()))) return 0;
        for (const cSafePtr& pointer : array)
            if (!stream.WriteInt32(FindEntityReference(&pointer))) return 0;
        return 1;
    }
    case EV_CALLBACK:
        // Nothing is written for a callback entry; it exists for EnumEntitiesA, which puts its
        // function in the callback list.
        return 1;
    case EV_PHYSICS:
        return SaveBody(stream, *static_cast<cPhysicsObject**>(member), className, var.name);
    case EV_JOINT:
        return stream.WriteInt32(JointIndex(owner, *static_cast<cJoint**>(member)));
    case EV_STRUCT_PTR:
    {
        const void* block = *static_cast<void**>(member);
        return WritePresence(stream, block) && (!block || stream.Write(block, var.ElementSize()));
    }
    case EV_SHADER:
        for (int i = 0; i < count; ++i)
            if (!WriteText(stream, ShaderName(static_cast<int*>(member)[i]))) return 0;
        return 1;
    case EV_SCRIPT_OBJECT:
        return stream.WriteInt32(ScriptObjectIndex(*static_cast<cBaseClass**>(member)));
    case EV_SCRIPT_FUNCTION:
        return SaveFunctionHandle(stream, *static_cast<cFncHandle**>(member));
    default:
        // The remaining types are copied as they lie in memory: three elements of 4 bytes give 12
        // bytes.
        return stream.Write(member, PlainFieldSize(var) * count);
    }
}
} // namespace

tEntityVar EntityVarCallback(tPhysCallBack callback, const char* name)
{
    // The function's address stands where other entries have an offset, and EV_ABSOLUTE marks it
    // so that FieldAddress can return it whatever the object is.
    return {EV_CALLBACK, reinterpret_cast<uintptr_t>(callback), 1, EV_ABSOLUTE, name};
}

int SaveFields(cByteStream& stream, const char* className, void* object, const tEntityVar* table, int count)
{
    cObjEntity* owner = static_cast<cObjEntity*>(object);
    // The first field that fails ends the save; what was written before it stays in the stream.
    for (int i = 0; i < count; ++i)
        if (!SaveElements(stream, className, owner, table[i], FieldAddress(object, table[i])))
        {
            cDebugSystem::SendToLog(LOG_CHANNEL_RUNTIME, "SaveFields: '%s' field '%s' could not be written\n",
                                    className, table[i].name);
            return 0;
        }
    return 1;
}

void EnumEntitiesA(tEntityList& list, cObjEntity* object, const tEntityVar* table, int count)
{
    // BuildReferenceList has already listed the slots' entities, and an owner lists its owned ones
    // before calling them, so this check keeps either from being added again here.
    if (std::find(list.begin(), list.end(), object) == list.end()) list.push_back(object);
    std::vector<const void*>& callbacks = EntitySaveState().callbacks;
    for (int i = 0; i < count; ++i)
    {
        const tEntityVar& var = table[i];
        void* member = FieldAddress(object, var);
        if (var.type == EV_CALLBACK &&
            std::find(callbacks.begin(), callbacks.end(), member) == callbacks.end())
            callbacks.push_back(member);
        if (var.type != EV_OWNED_ENTITY) continue;
        for (uint32_t e = 0; e < var.count; ++e)
            if (cObjEntity* owned = static_cast<cObjEntity**>(member)[e])
            {
                // Numbered once for each time it is written, as the load will number it.
                list.push_back(owned);
                // The walk goes depth first, as the records nest. If A owns B and C, and B owns D,
                // the order is A, B, D, C.
                owned->EnumEntities(list);
            }
    }
}
