// The model definition file: header, reserved word, skeleton class id, then chunks up to the end
// chunk (or, embedded in a skin file, up to the end of the enclosing chunk).
#include "quorblet/model_def.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/file_manager.h"
#include "quorblet/model_def_source.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"
#include "quorblet/model_part.h"

#include "model_def_parts.h"
#include "model_file_open.h"
#include "model_skeleton_chunk.h"

#include <cstring>

namespace
{
// Reads a model definition from its file form, writes it back, and resolves a path to the file to
// load. A load by path either goes to the async loader or runs at once through Precache and Load,
// and Load passes the chunk bodies by way of LoadChunks and LoadChunk to the reader for their id.
// The readers fill the definition in place, so a failed load clears it again instead of leaving
// half a model. Saving mirrors this, but the end chunk is written just by the Save that takes a
// path, since an embedded definition ends with its enclosing chunk.
constexpr const char* DEF_TYPE_NAME = "model";
} // namespace

int cModelDef::Load(cModelFileLoad* file)
{
    ClearFileData();
    // An embedded definition has no end chunk of its own: its enclosing chunk's end ends it.
    const bool embedded = file->GetChunkDepth() > 0;
    // Nothing has been read into the definition's chunk data yet, so a bad header can return
    // without the cleanup and log lines at the end.
    if (file->CheckHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, GetName(), DEF_TYPE_NAME, m_nCRC) !=
        MODEL_HEADER_OK)
        return MODEL_DEF_BAD_HEADER;
    uint32_t reserved = 0;
    int result = file->Read(&reserved, 1) == 1 && file->Read(&m_wSkelClassId, 1) == 1
                     ? LoadChunks(file, embedded)
                     : MODEL_DEF_TRUNCATED;
    if (result == MODEL_DEF_OK && !BuildLightTable()) result = MODEL_DEF_DAMAGED;
    // Bones are gathered after the last chunk because chunks are accepted in any order: the
    // skeleton may follow the parts that need it. Without a skeleton the loop does nothing.
    for (int i = 0; result == MODEL_DEF_OK && m_pSkeleton && i < GetPartCount(); ++i)
        m_parts[static_cast<size_t>(i)]->FastGatherBones(this, i);
    // Embedded, the enclosing chunk bounds the definition: running out is damage to the skin file.
    if (result == MODEL_DEF_TRUNCATED && embedded) result = MODEL_DEF_DAMAGED;
    if (result == MODEL_DEF_OK) return MODEL_DEF_OK;
    if (result == MODEL_DEF_TRUNCATED)
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Unexpected end of file in model %s\n", GetName());
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model %s is damaged and was not loaded\n", GetName());
    ClearFileData();
    return result;
}

// Reads chunks until the end chunk or, when embedded, until no bytes remain. The first result
// other than MODEL_DEF_OK stops the loop, and Load then discards what was read so far.
int cModelDef::LoadChunks(cModelFileLoad* file, bool embedded)
{
    for (;;)
    {
        if (embedded && file->GetRemaining() == 0) return MODEL_DEF_OK;
        const uint16_t id = file->BeginChunk();
        // At the top level a chunk that does not fit is the file cut short.
        if (id == MCT_INVALID) return !embedded || file->Eof() ? MODEL_DEF_TRUNCATED : MODEL_DEF_DAMAGED;
        if (id == MCT_END)
        {
            file->EndChunk();
            return MODEL_DEF_OK;
        }
        const int result = LoadChunk(file, id);
        // A body read short inside the file is damage, not the file's end.
        if (result == MODEL_DEF_TRUNCATED && !file->Eof()) return MODEL_DEF_DAMAGED;
        file->EndChunk();
        if (result != MODEL_DEF_OK) return result;
    }
}

int cModelDef::LoadChunk(cModelFileLoad* file, uint16_t id)
{
    switch (id)
    {
    case MCT_SKELETON:
        return LoadSkeleton(file);
    case MCT_PARTS:
        return LoadModelDefParts(*this, file) ? MODEL_DEF_OK : MODEL_DEF_DAMAGED;
    case MCT_DYNA_SKELETON:
        return LoadDynaSkel(file);
    case MCT_MESH_CLASS:
    {
        char name[MODEL_STRING_MAX + 2];
        if (!file->ReadStaticString(name)) return MODEL_DEF_TRUNCATED;
        if (*name) SetMeshClass(name);
        return MODEL_DEF_OK;
    }
    case MCT_CUSTOM_PROPS:
        return LoadCustomProps(file);
    case MCT_BYTES:
        return ReadByteBlock(file, m_block) ? MODEL_DEF_OK : MODEL_DEF_DAMAGED;
    case MCT_MATRIX:
        return file->Read(&m_mTransform, 1) == 1 ? MODEL_DEF_OK : MODEL_DEF_TRUNCATED;
    // An unknown id counts as success, so LoadChunks closes the chunk and goes on with the next
    // one.
    default:
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Invalid chunk %x in model file %s\n", id, GetName());
        return MODEL_DEF_OK;
    }
}

int cModelDef::LoadSkeleton(cModelFileLoad* file)
{
    // A second skeleton would overwrite the pointer to the first, which nothing else here holds.
    if (m_pSkeleton)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model %s: a second skeleton chunk\n", GetName());
        return MODEL_DEF_DAMAGED;
    }
    bool truncated = false;
    // The truncated flag matters just when no skeleton comes back; it tells a body that ended
    // early from one with bad contents.
    m_pSkeleton = ReadSkeletonChunk(file, truncated);
    if (m_pSkeleton) return MODEL_DEF_OK;
    return truncated ? MODEL_DEF_TRUNCATED : MODEL_DEF_DAMAGED;
}

int cModelDef::LoadCustomProps(cModelFileLoad* file)
{
    uint16_t count = 0;
    // The check below runs before any allocation: a count of 300 needs at least 600 bytes, so with
    // 599 left the chunk is refused.
    if (file->Read(&count, 1) != 1) return MODEL_DEF_TRUNCATED;
    // Each property is two strings of at least their length byte.
    if (2u * count > file->GetRemaining())
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model %s: %u custom properties do not fit their chunk\n",
                                GetName(), count);
        return MODEL_DEF_DAMAGED;
    }
    for (uint16_t i = 0; i < count; ++i)
    {
        auto* prop = new cModelCustomProp;
        // The property is linked before its strings are read, so a failed read leaves it reachable
        // from the list and not leaked. Linking at the head means the list runs in reverse file
        // order.
        prop->next = m_pCustomProps;
        m_pCustomProps = prop;
        ++m_nCustomProps;
        if (!file->ReadString(prop->name) || !file->ReadString(prop->value)) return MODEL_DEF_TRUNCATED;
    }
    return MODEL_DEF_OK;
}

// Writes no end chunk, so the caller must close the definition: with MCT_END in a file of its own,
// or by ending the enclosing chunk. Returns 0 when the ragdoll was left out.
int cModelDef::Save(cModelFileSave* file, const char* name, uint32_t crc) const
{
    file->WriteHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, name, crc);
    file->Write(uint32_t(0));
    file->Write(m_wSkelClassId);
    return SaveChunks(file);
}

// Changes the keys the parts point to, in spite of the const, so calls must come in pairs with the
// same flag.
void cModelDef::ConvertPartKeys(bool swap) const
{
    for (int i = 0; swap && i < GetPartCount(); ++i)
        m_parts[static_cast<size_t>(i)]->ConvertBEndian();
}

int cModelDef::SaveChunks(cModelFileSave* file) const
{
    if (m_pSkeleton)
    {
        file->BeginChunk(MCT_SKELETON);
        m_pSkeleton->Save(file);
        file->EndChunk();
    }
    if (m_szMeshClass)
    {
        file->BeginChunk(MCT_MESH_CLASS);
        file->WriteString(m_szMeshClass);
        file->EndChunk();
    }
    // Parts' keys are written in the writer's order and turned back after.
    const bool swapKeys = cModelFileSave::IsBigEndian() && GetPartCount();
    ConvertPartKeys(swapKeys);
    // The bytes go out before the parts because clips resolve their keys against this block while
    // the parts are loaded. Both must be written between the two key conversions.
    file->BeginChunk(MCT_BYTES);
    WriteByteBlock(file, m_block);
    file->EndChunk();
    SaveModelDefParts(*this, file);
    ConvertPartKeys(swapKeys);
    // A refused ragdoll does not stop the save: the remaining chunks are still written, and the 0
    // is handed back at the end.
    const int ragdollSaved = SaveDynaSkel(file);
    // The comparison is bitwise, so a matrix that differs from i4x4 just by a negative zero still
    // gets its chunk.
    if (std::memcmp(&m_mTransform, &i4x4, sizeof(m4x4)) != 0)
    {
        file->BeginChunk(MCT_MATRIX);
        file->Write(m_mTransform);
        file->EndChunk();
    }
    if (m_nCustomProps)
    {
        file->BeginChunk(MCT_CUSTOM_PROPS);
        file->Write(static_cast<uint16_t>(m_nCustomProps));
        for (const cModelCustomProp* prop = m_pCustomProps; prop; prop = prop->next)
        {
            file->WriteString(prop->name);
            file->WriteString(prop->value);
        }
        file->EndChunk();
    }
    return ragdollSaved;
}

int cModelDef::Save(const char* path, const char* name, uint32_t crc)
{
    m_nCRC = crc;
    cModelFileSave* file = cModelFileSaveStd::Create(path);
    if (!file) return 0;
    const int complete = Save(file, name, crc);
    file->BeginChunk(MCT_END);
    // The failure state has to be read before Destroy ends the writer's life. A model saved
    // without its ragdoll also reports 0, although its file exists.
    const int written = complete && !file->HasFailed();
    file->Destroy();
    return written;
}

// The caller keeps ownership of the file, on failure too. The waiting flag is dropped first, so it
// is cleared whatever the outcome.
int cModelDef::Precache(cModelFileLoad* file)
{
    m_bAwaitingFile = false;
    if (!file->IsOk())
    {
        QB_FATAL(MESHMAN_CHANNEL, "Could not open file %s\n", GetName());
        return 0;
    }
    const int result = Load(file);
    if (result == MODEL_DEF_TRUNCATED)
        QB_FATAL(MESHMAN_CHANNEL, "Unexpected end of file in model %s\n", GetName());
    if (result != MODEL_DEF_OK) return 0;
    // PostLoad needs the whole definition read; if it refuses the skeleton, everything loaded is
    // dropped, not just the skeleton.
    if (m_pSkeleton && !m_pSkeleton->PostLoad())
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model %s: its skeleton does not fit its bones\n",
                                GetName());
        ClearFileData();
        return 0;
    }
    return 1;
}

// With an async loader, 1 means that the request was handed over, not that the model is loaded,
// and a missing file is not noticed here.
int cModelDef::Precache(const char* path)
{
    char resolved[MODEL_PATH_SIZE];
    const bool hasPath = ProcessModelPath(path, resolved, sizeof(resolved));
    if (hasPath && m_pAsyncLoader)
    {
        // Set before the call, so that a loader which finishes at once through Precache can clear
        // it; set afterwards, the flag would stay on.
        m_bAwaitingFile = true;
        m_pAsyncLoader(this, resolved, m_pAsyncUserData);
        return 1;
    }
    if (!hasPath || !fileManager || !fileManager->FileExists(resolved))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "WARNING: Model %s not found!\n", path);
        return 0;
    }
    cModelFileLoad* file = OpenModelFile(path, resolved);
    if (!file) return 0;
    const int result = Precache(file);
    file->Destroy();
    return result;
}
