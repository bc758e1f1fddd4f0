// Entity field saving and loading. Each entity class describes the members it saves in a static
// table of tEntityVar records; SaveFields writes them to a stream in table order and LoadFields
// reads them back. Entity pointers are saved as numbers in a reference list both sides build
// the same way (the manager's table in slot order, then the owned entities in the order they are
// written); bodies, models, shaders and script objects are saved by index or by name.
//
// Stored format: presence words are the int32 1 or 0; strings an int32 length with the
// terminator, then the bytes (0 for null); every other value in the machine's little-endian
// order. A load that meets a damaged stream logs the entity and the field and fails.
#pragma once

#include "quorblet/entity_physics.h"
#include "quorblet/model_part_owner.h"
#include "quorblet/obj_entity.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class cByteStream;
class cObjEntity;
class cObjManager;

enum eEntityVarType : uint32_t
{
    EV_BYTE = 0,
    EV_CHAR = 1,
    EV_WORD = 2,
    EV_DWORD = 3,
    EV_BOOL8 = 4,
    EV_SHORT = 5,
    EV_INT = 6,
    EV_FLOAT = 7,
    EV_INT64 = 8,
    EV_BOOL32 = 9,
    EV_DOUBLE = 10,
    EV_VECT3 = 11,
    EV_M3X3 = 12,
    EV_M4X4 = 13,
    EV_STRING = 14,
    EV_MODEL = 15,
    EV_OWNED_ENTITY = 16,
    EV_SAFE_PTR = 17,
    EV_SAFE_PTR_ARRAY = 18,
    EV_CALLBACK = 19,
    EV_PHYSICS = 20,
    EV_JOINT = 21,
    EV_STRUCT = 22,
    EV_STRUCT_PTR = 23,
    EV_SHADER = 24,
    EV_SCRIPT_INDEX = 25,
    EV_SCRIPT_OBJECT = 26,
    EV_SCRIPT_FUNCTION = 27,
    EV_TYPE_COUNT = 28,
};

// Flag: `offset` is the address of a variable, not an offset inside the object.
constexpr uint32_t EV_ABSOLUTE = 0x0001;

// One saved member. In memory the offset is as wide as an address; the stream never holds it.
struct tEntityVar
{
    uint32_t type;
    uintptr_t offset;
    uint32_t count;
    // High 16 bits: element size (codes 22, 23); low 16 bits: flags.
    uint32_t sizeAndFlags;
    // Named in the load's failure messages.
    const char* name;

    int ElementSize() const { return int(int16_t(sizeAndFlags >> 16)); }
    bool IsAbsolute() const { return (sizeAndFlags & EV_ABSOLUTE) != 0; }
};

constexpr tEntityVar EntityVar(uint32_t type, size_t offset, uint32_t count, const char* name, int size = 0)
{
    return {type, offset, count, uint32_t(size) << 16, name};
}
// A callback bodies may be given (code 19): saved bodies name it by its place in the callback list.
tEntityVar EntityVarCallback(tPhysCallBack callback, const char* name);

// Code 18: a counted array of entity references.
using tSafePtrArray = std::vector<cSafePtr>;

// Walks a table (count records) and writes or reads the members of object: the entity of the class
// that declares the table (its offsets count from that address; the class derives from
// cObjEntity singly, so the address is also the entity's). 1, or 0 when the stream failed or held
// damaged data (logged with the entity and the field).
int SaveFields(cByteStream& stream, const char* className, void* object, const tEntityVar* table, int count);
int LoadFields(cByteStream& stream, const char* className, void* object, const tEntityVar* table, int count);
// Adds the object, then each code-16 member (recursively, in the order they are written), to the
// list; collects code-19 callback addresses.
void EnumEntitiesA(tEntityList& list, cObjEntity* object, const tEntityVar* table, int count);

// The module-wide state of the one save or load in progress.
void SetLoadSaveObjManager(cObjManager* manager);
// The manager's table entities in slot order, then the entities they own.
void BuildReferenceList();
// The same over a table of slots (null slots skipped). A load lists only the table entities
// (withOwned 0): it numbers each owned entity as it creates it, in the order it was written.
void BuildReferenceList(cObjEntity* const* slots, int count, int withOwned);
// FindEntityReference and AddEntityPtr4Relink (model_part_owner.h) answer from this list while a
// save or load is in progress.
// Hands each queued pointer its entity (null for -1 or a number beyond the list).
void RelinkEntityReferences();
void ClearReferenceList();
// The code-19 callback addresses listed by the last BuildReferenceList.
const std::vector<const void*>& GetCallbackList();
