// The field table of the test entity class: one record of every field code.
#include "field_entity.h"

namespace test
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Tells SaveFields, LoadFields and EnumEntitiesA where each member of cFieldEntity lies and how to
// treat it. A record holds the field code, the member's byte offset, the element count and the
// name that load errors quote; struct fields add an element size, so struct22 covers two tPair of
// 8 bytes, 16 in all. The callback record gives a function in place of a member. The order here is
// the order in the stream, and the damage tests rely on string14, model15, owned16, ref17 and
// refs18 following one another. The size 12 of struct23 must match what the fixture allocates.
const tEntityVar cFieldEntity::s_fields[kFields] = {
    EntityVar(EV_BYTE, offsetof(cFieldEntity, byte0), 1, "byte0"),
    EntityVar(EV_CHAR, offsetof(cFieldEntity, char1), 1, "char1"),
    EntityVar(EV_WORD, offsetof(cFieldEntity, word2), 1, "word2"),
    EntityVar(EV_DWORD, offsetof(cFieldEntity, dword3), 1, "dword3"),
    EntityVar(EV_BOOL8, offsetof(cFieldEntity, bool4), 1, "bool4"),
    EntityVar(EV_SHORT, offsetof(cFieldEntity, short5), 1, "short5"),
    EntityVar(EV_INT, offsetof(cFieldEntity, int6), 1, "int6"),
    EntityVar(EV_FLOAT, offsetof(cFieldEntity, float7), 1, "float7"),
    EntityVar(EV_INT64, offsetof(cFieldEntity, int64_8), 1, "int64_8"),
    EntityVar(EV_BOOL32, offsetof(cFieldEntity, bool9), 1, "bool9"),
    EntityVar(EV_DOUBLE, offsetof(cFieldEntity, double10), 1, "double10"),
    EntityVar(EV_VECT3, offsetof(cFieldEntity, vect11), 1, "vect11"),
    EntityVar(EV_M3X3, offsetof(cFieldEntity, m3x3_12), 1, "m3x3_12"),
    EntityVar(EV_M4X4, offsetof(cFieldEntity, m4x4_13), 1, "m4x4_13"),
    EntityVar(EV_STRING, offsetof(cFieldEntity, string14), 1, "string14"),
    EntityVar(EV_MODEL, offsetof(cFieldEntity, model15), 1, "model15"),
    EntityVar(EV_OWNED_ENTITY, offsetof(cFieldEntity, owned16), 1, "owned16"),
    EntityVar(EV_SAFE_PTR, offsetof(cFieldEntity, ref17), 2, "ref17"),
    EntityVar(EV_SAFE_PTR_ARRAY, offsetof(cFieldEntity, refs18), 1, "refs18"),
    EntityVarCallback(&FieldCallback, "callback19"),
    EntityVar(EV_PHYSICS, offsetof(cFieldEntity, body20), 1, "body20"),
    EntityVar(EV_JOINT, offsetof(cFieldEntity, joint21), 1, "joint21"),
    EntityVar(EV_STRUCT, offsetof(cFieldEntity, struct22), 2, "struct22", sizeof(tPair)),
    EntityVar(EV_STRUCT_PTR, offsetof(cFieldEntity, struct23), 1, "struct23", 12),
    EntityVar(EV_SHADER, offsetof(cFieldEntity, shader24), 2, "shader24"),
    EntityVar(EV_SCRIPT_INDEX, offsetof(cFieldEntity, script25), 2, "script25"),
    EntityVar(EV_SCRIPT_OBJECT, offsetof(cFieldEntity, script26), 1, "script26"),
    EntityVar(EV_SCRIPT_FUNCTION, offsetof(cFieldEntity, function27), 1, "function27"),
};
#pragma GCC diagnostic pop
} // namespace test
