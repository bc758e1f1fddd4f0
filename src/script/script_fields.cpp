// Saved fields of engine objects: the field table walk of ScrSaveFields and ScrLoadFields.
#include "quorblet/script_fields.h"

#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_object.h"
#include "quorblet/script_types.h"

#include <cstring>

namespace
{
// Bytes one element of a plain field takes; 0 for the types written another way or not at all.
int ElementBytes(const tScriptVar& field)
{
    // Plain fields are copied raw, so these sizes hold for both memory and stream. Strings and
    // object references end up at 0 here, because the save and load walks handle them before
    // asking for a size.
    switch (field.type)
    {
    case SCR_FIELD_CHAR:
    case SCR_FIELD_BYTE:
        return 1;
    case SCR_FIELD_SHORT:
        return 2;
    case SCR_FIELD_LONG:
    case SCR_FIELD_DWORD:
    case SCR_FIELD_FLOAT:
    case SCR_FIELD_INT:
        return 4;
    case SCR_FIELD_INT64:
    case SCR_FIELD_DOUBLE:
        return 8;
    case SCR_FIELD_VECT3:
        return 12;
    case SCR_FIELD_M3X3:
        return 36;
    case SCR_FIELD_M4X4:
        return 64;
    case SCR_FIELD_BLOCK:
        return field.elementSize > 0 ? field.elementSize : 0;
    default:
        return 0;
    }
}

// Four SCR_FIELD_VECT3 elements give 12 * 4 = 48 bytes. A count of zero or less gives 0, and both
// walks then pass over the field without touching the stream.
int PlainBytes(const tScriptVar& field)
{
    return field.count > 0 ? ElementBytes(field) * field.count : 0;
}

char* FieldAddress(cBaseClass* object, const tScriptVar& field)
{
    // For an absolute field the offset is itself the full address, and the object plays no part.
    if (field.flags & kScrFieldAbsolute) return reinterpret_cast<char*>(field.offset);
    return reinterpret_cast<char*>(object) + field.offset;
}

// Returns 0, the failure result of the loaders, so a caller can log and leave in one statement.
int Refuse(const char* className, const char* reason)
{
    cDebugSystem::SendToLog(kScriptChannel, "Saved fields of '%s' refused: %s\n", className ? className : "",
                            reason);
    return 0;
}

// The length includes the terminator: "abc" is written as 4 and four bytes, "" as 1 and one byte,
// null as 0 alone. Null and empty text therefore stay distinct after a load.
int SaveString(cByteStream& stream, const char* text)
{
    if (!text) return stream.WriteInt(0);
    const int length = static_cast<int>(std::strlen(text)) + 1;
    return stream.WriteInt(length) && stream.Write(text, length);
}

// The field is assigned only once the whole text has been read and checked, so a refused string
// leaves it unchanged. On success the new block belongs to the field.
int LoadString(cByteStream& stream, const char* className, char*& text)
{
    int32_t length = 0;
    if (!stream.Read(&length, 4)) return Refuse(className, "short string length");
    if (length < 1)
    {
        text = nullptr;
        return 1;
    }
    // The text must be in the stream before room is made for it.
    if (length > stream.GetReadByteSize()) return Refuse(className, "string longer than the save");
    auto* block = static_cast<char*>(cDebugSystem::SafeMalloc(length));
    if (!stream.Read(block, length) || block[length - 1] != '\0')
    {
        cDebugSystem::SafeFree(block);
        return Refuse(className, "string without its end");
    }
    text = block;
    return 1;
}
} // namespace

// No names or types go into the stream, so the order of the table is the format and loading needs
// a matching table. The walk stops at the first failed write.
int ScrSaveFields(cByteStream& stream, const char*, cBaseClass* object, const tScriptVar* fields, int count)
{
    int ok = 1;
    for (int i = 0; ok && i < count; ++i)
    {
        const tScriptVar& field = fields[i];
        char* address = FieldAddress(object, field);
        if (field.type == SCR_FIELD_STRING)
            ok = SaveString(stream, *reinterpret_cast<char**>(address));
        else if (field.type == SCR_FIELD_OBJECT)
        {
            // Handles mean nothing in a later run, so the object's index is saved, or -1 when the
            // handle finds no object.
            const cBaseClass* target = cBaseClass::FromHandle(*reinterpret_cast<tScrHandle*>(address));
            ok = stream.WriteInt(target ? target->GetObjID() : -1);
        }
        else if (const int bytes = PlainBytes(field); bytes > 0)
            ok = stream.Write(address, bytes);
    }
    return ok;
}

// Fields read before a refusal keep their loaded values, and links already queued stay in the
// loader.
int ScrLoadFields(cByteStream& stream, const char* className, cBaseClass* object, const tScriptVar* fields,
                  int count)
{
    for (int i = 0; i < count; ++i)
    {
        const tScriptVar& field = fields[i];
        char* address = FieldAddress(object, field);
        if (field.type == SCR_FIELD_STRING)
        {
            if (!LoadString(stream, className, *reinterpret_cast<char**>(address))) return 0;
        }
        else if (field.type == SCR_FIELD_OBJECT)
        {
            int32_t savedIndex = -1;
            if (!stream.Read(&savedIndex, 4)) return Refuse(className, "short object reference");
            // Null until the load has re-created the object it names.
            *reinterpret_cast<tScrHandle*>(address) = kNullHandle;
            // The link records the owner's handle and an offset instead of a pointer, so the field
            // can be found again later. A null owner marks an absolute address.
            const bool absolute = field.flags & kScrFieldAbsolute;
            cBaseClass::m_loader.push_back(
                tScrFieldLink{absolute ? kNullHandle : object->GetHandle(), field.offset, savedIndex});
        }
        else if (const int bytes = PlainBytes(field); bytes > 0 && !stream.Read(address, bytes))
            return Refuse(className, "short field");
    }
    return 1;
}

// Gives null when the owner no longer exists, so the result must be checked before it is written
// to.
tScrHandle* ScrFieldLinkTarget(const tScrFieldLink& link)
{
    if (link.owner == kNullHandle) return reinterpret_cast<tScrHandle*>(link.offset);
    cBaseClass* owner = cBaseClass::FromHandle(link.owner);
    return owner ? reinterpret_cast<tScrHandle*>(reinterpret_cast<char*>(owner) + link.offset) : nullptr;
}
