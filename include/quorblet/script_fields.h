// Saved fields of engine objects: a class describes the members it keeps in a saved game with a
// table of tScriptVar, and ScrSaveFields / ScrLoadFields write and read them in table order.
// Object references are saved as the referenced object's index and resolved only once every
// object of the load exists (cBaseClass::m_loader, resolved by cClassManager::Load).
#pragma once

#include "quorblet/script_handle.h"

#include <cstdint>

class cBaseClass;
class cByteStream;

// Field types: what is written for one field of `count` elements.
enum eScrFieldType : int
{
    SCR_FIELD_CHAR = 0,    // count bytes
    SCR_FIELD_BYTE = 1,    // count bytes
    SCR_FIELD_SHORT = 2,   // 2 x count bytes
    SCR_FIELD_LONG = 3,    // 4 x count bytes
    SCR_FIELD_DWORD = 4,   // 4 x count bytes
    SCR_FIELD_FLOAT = 5,   // 4 x count bytes
    SCR_FIELD_INT64 = 6,   // 8 x count bytes
    SCR_FIELD_INT = 7,     // 4 x count bytes
    SCR_FIELD_DOUBLE = 8,  // 8 x count bytes
    SCR_FIELD_VECT3 = 9,   // 12 x count bytes
    SCR_FIELD_M3X3 = 10,   // 36 x count bytes
    SCR_FIELD_M4X4 = 11,   // 64 x count bytes
    SCR_FIELD_STRING = 12, // a char* text: u32 length with its zero (0 for null), then the bytes
    SCR_FIELD_NONE = 13,   // nothing
    SCR_FIELD_BLOCK = 14,  // elementSize x count bytes
    SCR_FIELD_OBJECT = 15, // an object reference (tScrHandle): u32 the object's index, -1 for none
};

// Flag: `offset` is the field's address, not a byte offset in the object.
constexpr uint16_t kScrFieldAbsolute = 1;

// One saved field. Types above 15 are skipped.
struct tScriptVar
{
    int type;
    intptr_t offset; // byte offset in the object, or the address with kScrFieldAbsolute
    int count;
    uint16_t flags;
    int16_t elementSize; // SCR_FIELD_BLOCK only
};

// An object reference read by ScrLoadFields that waits for the end of the load: the field's owner
// (null for a field at an absolute address), the field's offset or address, and the index the
// referenced object had when it was saved.
struct tScrFieldLink
{
    tScrHandle owner;
    intptr_t offset;
    int savedIndex;
};

// Writes the object's fields in table order, offsets counting from `object`; 1, or 0 when a write
// failed. The class name names the object in logs.
int ScrSaveFields(cByteStream& stream, const char* className, cBaseClass* object, const tScriptVar* fields,
                  int count);
// Reads them back. A string is made with cDebugSystem::SafeMalloc (the previous one is left to the
// field's owner); an object reference becomes null now and is queued on cBaseClass::m_loader.
// 0, with the reason logged, for a short stream or a string that is longer than the stream or not
// terminated.
int ScrLoadFields(cByteStream& stream, const char* className, cBaseClass* object, const tScriptVar* fields,
                  int count);
// The reference field a queued link fills; null when its owner is gone.
tScrHandle* ScrFieldLinkTarget(const tScrFieldLink& link);
