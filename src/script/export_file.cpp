// The export table file "Scripts\scripter.exp": every exported class with its variable and
// function keys, then the static keys. All numbers are 32-bit little-endian; names are written
// without their terminating zero, their lengths in the record headers.
#include "quorblet/class_manager.h"

#include "quorblet/cmd_line.h"
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/pak.h"
#include "quorblet/script_object.h"
#include "quorblet/str_hash.h"
#include "script/script_constants.h"

#include <cstring>
#include <string>

namespace
{
// Writes the script export table, and falls back to ExportClassesNoSave when no file is wanted or
// possible. ExportClasses first gives every exported class a number, then WriteTable writes the
// classes in that same order, followed by the static keys. The small writers return false at the
// first failure, and the && chains carry it up to the result of ExportClasses. The chains also fix
// the order of the fields, so moving a term changes the file format.
bool WriteU32(FILE* file, uint32_t value)
{
    // Shifting makes the byte order independent of the machine: 0x01020304 is written as 04 03 02
    // 01.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    return PakFwrite(bytes, 1, 4, file) == 4;
}

bool WriteWords(FILE* file, const uint32_t* words, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (!WriteU32(file, words[i])) return false;
    }
    return true;
}

bool WriteName(FILE* file, const char* name, uint32_t length)
{
    // A length of 0 succeeds without a write, which also covers a null name, since NameLength
    // gives 0 for it.
    return length == 0 || PakFwrite(name, 1, static_cast<int>(length), file) == static_cast<int>(length);
}

uint32_t NameLength(const char* name)
{
    return name ? static_cast<uint32_t>(std::strlen(name)) : 0;
}

int KeyCount(const cList<cExportKey*>* keys)
{
    // A null list counts as empty, so the loops in WriteVariables and WriteFunctions don't
    // dereference it.
    return keys ? keys->Count() : 0;
}

bool WriteVariables(FILE* file, const cList<cExportKey*>* keys)
{
    for (int i = 0; i < KeyCount(keys); ++i)
    {
        if (!cClassManager::ExportVarKey(file, (*keys)[i])) return false;
    }
    return true;
}

bool WriteFunctions(FILE* file, const cList<cExportKey*>* keys)
{
    for (int i = 0; i < KeyCount(keys); ++i)
    {
        if (!cClassManager::ExportFncKey(file, (*keys)[i])) return false;
    }
    return true;
}

// Class id of the base: -1 for a root class and for a base that was not exported.
int BaseClassId(const cStrHash* ids, const cExportInf* information)
{
    const char* base = information->m_baseName;
    // A null base name, the name "none" and a name missing from the ids all end in -1, which the
    // header stores as 0xFFFFFFFF.
    const cHNod* node = base && std::strcmp(base, "none") != 0 ? ids->Get(base) : nullptr;
    return node ? node->value : -1;
}

bool WriteClass(FILE* file, const cStrHash* ids, const char* className, const cExportInf* information)
{
    // The order of these six words is the file format. ExportClass takes the length of the name
    // from header[2], so that word must stay third.
    const uint32_t header[6] = {static_cast<uint32_t>(KeyCount(information->m_functions)),
                                static_cast<uint32_t>(KeyCount(information->m_variables)),
                                NameLength(className),
                                static_cast<uint32_t>(information->m_objectSize),
                                static_cast<uint32_t>(information->m_reserved),
                                static_cast<uint32_t>(BaseClassId(ids, information))};
    return cClassManager::ExportClass(file, header, className, information);
}

bool WriteTable(FILE* file, const cStrHash* ids, int classCount)
{
    // The count leaves out the base class, which is written first as class 0: with three exported
    // classes the word is 3 and four class records follow.
    if (!WriteU32(file, static_cast<uint32_t>(classCount)) ||
        !WriteClass(file, ids, cBaseClass::m_replicator.className, cBaseClass::m_replicator.exportInf))
        return false;
    // The test and the order must match the numbering loop in ExportClasses, otherwise a class's
    // position in the file would differ from the id that derived classes store.
    for (int i = 0; i < cClassManager::GetReplicatorCount(); ++i)
    {
        const cClassReplicator* record = cClassManager::GetReplicator(i);
        if (record && record->exportInf && !WriteClass(file, ids, record->className, record->exportInf))
            return false;
    }
    // The two counts come functions first, but the records come variables first, as in the class
    // records.
    return WriteU32(file, static_cast<uint32_t>(KeyCount(cClassManager::m_stFnc))) &&
           WriteU32(file, static_cast<uint32_t>(KeyCount(cClassManager::m_stVar))) &&
           WriteVariables(file, cClassManager::m_stVar) && WriteFunctions(file, cClassManager::m_stFnc);
}
} // namespace

int cClassManager::ExportVarKey(FILE* file, const cExportKey* key)
{
    const uint32_t length = NameLength(key->m_name);
    // Five words, then the name, then the list if there is one. A key named "m_owner" without a
    // list takes 20 + 7 = 27 bytes. The fourth word is a constant 0 that keeps its place in the
    // record.
    return WriteU32(file, static_cast<uint32_t>(key->m_type)) && WriteU32(file, length) &&
           WriteU32(file, static_cast<uint32_t>(key->m_index)) && WriteU32(file, 0) &&
           WriteU32(file, static_cast<uint32_t>(key->m_count)) && WriteName(file, key->m_name, length) &&
           (key->m_count <= 0 || WriteWords(file, key->m_list, key->m_count));
}

int cClassManager::ExportFncKey(FILE* file, const cExportKey* key)
{
    const uint32_t length = NameLength(key->m_name);
    // Seven words, the name, then one word for each parameter. A key named "CreateAndAdd" with two
    // parameters takes 28 + 12 + 8 = 48 bytes. With a count of 0 the list isn't read, so it may be
    // null.
    return WriteU32(file, static_cast<uint32_t>(key->m_count)) &&
           WriteU32(file, static_cast<uint32_t>(key->m_type)) && WriteU32(file, length) &&
           WriteU32(file, static_cast<uint32_t>(key->m_flags)) &&
           WriteU32(file, static_cast<uint32_t>(key->m_index)) && WriteU32(file, 0) &&
           WriteU32(file, static_cast<uint32_t>(key->m_latent)) && WriteName(file, key->m_name, length) &&
           WriteWords(file, key->m_list, key->m_count);
}

int cClassManager::ExportClass(FILE* file, const uint32_t header[6], const char* className,
                               const cExportInf* information)
{
    // The name must have at least header[2] bytes, as the length isn't measured again here.
    if (!WriteWords(file, header, 6) || !WriteName(file, className, header[2])) return 0;
    // Without export information the record ends after the name and still counts as written.
    return !information ||
           (WriteVariables(file, information->m_variables) && WriteFunctions(file, information->m_functions));
}

int cClassManager::ExportClasses(const char* fileName)
{
    // Search gives -1 when "-exp" isn't on the command line; the export then goes on without a
    // file.
    if (!command_line || command_line->Search("-exp", 0) == -1) return ExportClassesNoSave(fileName);
    cDebugSystem::SendToLog(kScriptChannel, "Scripter.exp WILL BE exported !\n");
    if (!fileName)
    {
        cDebugSystem::SendToLog(kScriptChannel, "NULL file name for export\n");
        return ExportClassesNoSave(fileName);
    }
    if (!fileManager)
    {
        cDebugSystem::SendToLog(kScriptChannel, "NULL file manager for export\n");
        return ExportClassesNoSave(fileName);
    }
    const std::string path = fileManager->GetFullPath(fileName);
    FILE* file = PakFopen(path.c_str(), "wb");
    if (!file)
    {
        cDebugSystem::SendToLog(kScriptChannel, "Unable to create the export file: %s\n", path.c_str());
        return ExportClassesNoSave(fileName);
    }
    cDebugSystem::SendToLog(kScriptChannel, "Exporting script to: %s\n", path.c_str());
    // Each path through this method makes this call once. The early returns pass its result on,
    // while here the result depends on the file alone.
    ExportClassesNoSave(fileName);

    cStrHash* ids = cStrHash::Create(script::kClassNameBuckets);
    // The base class takes 0, so the others are numbered from 1. All ids must exist before the
    // first record is written, because a class may be registered ahead of its base.
    ids->Add(cBaseClass::m_replicator.className, 0);
    int classCount = 0;
    for (int i = 0; i < GetReplicatorCount(); ++i)
    {
        const cClassReplicator* record = GetReplicator(i);
        // The counter moves only for an exported class: of three records whose second has no
        // export information, the first gets 1 and the third gets 2.
        if (record && record->exportInf) ids->Add(record->className, ++classCount);
    }
    const bool written = WriteTable(file, ids, classCount);
    cStrHash::Destroy(ids);
    // Buffered bytes reach the disk at the close: a full disk shows only there.
    const bool closed = PakFclose(file) == 0;
    // The file has been closed and the ids freed by now even if a write failed; 1 needs both the
    // writes and the close to succeed.
    return written && closed ? 1 : 0;
}
